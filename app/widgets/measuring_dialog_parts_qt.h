// What the automatic and the manual measuring dialog share: the order's unit
// texts, the bold green-on-black look of the number displays and the "Auto"
// label, and the rule that puts the label in place of the stimulus display
// the device sets by itself. Kept apart so both dialogs stay about their
// own controls.
#pragma once

#include <string>

#include "app/device/measuring_order.h"

class QGridLayout;
class QLabel;
class QWidget;

namespace station {

// The order's shown unit texts (Windows-1252), for the unit labels.
struct MeasuringUnits {
  std::string RegelungStromEinheitT;     // current, "A" or "mA"
  std::string RegelungSpannungEinheitT;  // voltage, "V" or "mV"
  std::string RegelungZeitEinheitT;      // pulse duration, "s", "ms" or "µs"
};

// Gives w bold green text on black (the number displays and "Auto").
void MeasuringDisplayStyle(QWidget* w);

// The label "Auto", styled, hidden, named AutoLabel.
QLabel* MakeAutoLabel(QWidget* parent);

// Puts autoLabel into the grid cell (row of strom or spannung, column col)
// of the stimulus display the device sets (StromGeregelt: the voltage,
// SpannungGeregelt: the current), hides that display and shows the label;
// with neither regulated the label stays hidden.
void PlaceAutoLabel(const device::MeasuringOrder& order, QGridLayout& grid, int col, QWidget* strom, int stromRow,
                    QWidget* spannung, int spannungRow, QLabel* autoLabel);

// A label of a Windows-1252 text.
QLabel* MakeMeasuringLabel(const std::string& cp1252, QWidget* parent);

}  // namespace station

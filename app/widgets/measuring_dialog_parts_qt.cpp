// The measuring dialogs' shared look and the "Auto" placement.
#include "app/widgets/measuring_dialog_parts_qt.h"

#include <QGridLayout>
#include <QLabel>
#include <QWidget>

#include "kxlib/ui/qt_text_qt.h"

namespace station {

// Supplies the look and the "Auto" label that number displays share, and swaps that label into the
// grid in place of one stimulus display. The label starts hidden and appears only through the
// placement, which tests the order's two regulation rules.
void MeasuringDisplayStyle(QWidget* w) {
  // A disabled display (a substitute value) keeps the look in a darker green.
  w->setStyleSheet(QStringLiteral("* { color: lime; background-color: black; font-weight: bold; }"
                                  " *:disabled { color: green; }"));
}

QLabel* MakeAutoLabel(QWidget* parent) {
  auto* label = new QLabel(QStringLiteral("Auto"), parent);
  label->setObjectName(QStringLiteral("AutoLabel"));
  label->setAlignment(Qt::AlignCenter);
  MeasuringDisplayStyle(label);
  label->hide();
  return label;
}

void PlaceAutoLabel(const device::MeasuringOrder& order, QGridLayout& grid, int col, QWidget* strom, int stromRow,
                    QWidget* spannung, int spannungRow, QLabel* autoLabel) {
  QWidget* covered = nullptr;
  int row = 0;
  if (device::StromGeregelt(order)) {
    // Regulated current means the voltage results from the load, so the voltage display gives way.
    covered = spannung;
    row = spannungRow;
  }
  // Tested last, so it wins if both rules hold.
  if (device::SpannungGeregelt(order)) {
    covered = strom;
    row = stromRow;
  }
  if (covered == nullptr) return;
  // Nothing here shows a display hidden by an earlier call; the caller resets both first.
  covered->hide();
  grid.addWidget(autoLabel, row, col);
  autoLabel->show();
}

QLabel* MakeMeasuringLabel(const std::string& cp1252, QWidget* parent) { return new QLabel(kx::ToQ(cp1252), parent); }

}  // namespace station

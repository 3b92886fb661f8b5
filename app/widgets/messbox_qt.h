// TMessbox: the group "Messung" both frames show beside their chart frame:
// the current shot's stimulus values, resistances and delay (dsMesswerte)
// with the order's unit texts (dsAuftraege), and the label "Auto" put over
// the stimulus the device sets by itself. The controls follow the data
// module on their own; the owner's refresh calls the two update steps.
#pragma once

#include <QGroupBox>

class QGridLayout;
class QLabel;

namespace station {

class DbLabel;

class TMessbox : public QGroupBox {
  Q_OBJECT

 public:
  // The group over the live data module (empty without one), objectName "Messbox".
  explicit TMessbox(QWidget* parent = nullptr);

  // Caption "Messung : " and the current shot's Messwertnr (nothing behind
  // the blank without a shot).
  void TitelSetzen();
  // Hides AutoLabel, shows both stimulus displays, then puts the label over
  // the one the device sets (the automatic-quantity rule of the order).
  void AutoLabelSetzen();

  // The grid of caption, display and unit per row (rows 0 current, 1 voltage).
  QGridLayout* Grid() const { return grid_; }

  DbLabel* editdefaultwertstrom;          // Zuendstrom
  DbLabel* editdefaultertspannung;        // Zuendspannung
  DbLabel* editdefaultwertzeit;           // Impulsdauer
  DbLabel* editzuenderwiderstand;         // Zuenderwiderstand
  DbLabel* editzuendverzoegerung;         // Zuendverzoegerung
  DbLabel* editzuenderwiderstandnachher;  // Zuenderwiderstandnachher
  DbLabel* RegelungStromEinheitT;
  DbLabel* RegelungSpannungEinheitT;
  DbLabel* RegelungZeitEinheitT;      // beside the pulse duration
  DbLabel* VerzoegerungZeitEinheitT;  // the same text beside the delay
  QLabel* AutoLabel;                  // "Auto", over the quantity the device sets

 private:
  QGridLayout* grid_;
};

}  // namespace station

// TFoHandeingabe: the manual measuring dialog of one shot. The operator
// types the results (three-decimal entries in the program's number format)
// and ticks whether the shot fired; the keys Esc, End and F3 are seen
// before the controls (keyPressEvent plus an event filter on every child),
// so End accepts even inside an entry. The regulated stimulus entry is
// enabled as the order says, but only the four results are handed back.
#pragma once

#include <QDialog>

#include "app/device/measuring_display.h"
#include "app/widgets/measuring_dialog_parts_qt.h"

class QCheckBox;
class QLabel;
class QPushButton;

namespace station {

class DecimalEdit;

class TFoHandeingabe : public QDialog {
  Q_OBJECT

 public:
  // The dialog filled for the shot described by order: stimulus entries
  // from the shot, only the regulated one enabled; results 0, both
  // resistances disabled when the order does not capture the resistance.
  TFoHandeingabe(const device::MeasuringOrder& order, const MeasuringUnits& units, QWidget* parent = nullptr);

  // The values handed back on accept.
  const device::MeasuringResult& Ergebnis() const { return result_; }

  // okbtn or End: takes the typed results and closes with accept; an entry
  // that holds no number shows the conversion error and keeps the dialog.
  void Uebernehmen();

  // The controls, by their names.
  DecimalEdit* editdefaultwertstrom;
  DecimalEdit* editdefaultwertspannung;
  DecimalEdit* editdefaultwertzeit;
  QLabel* AutoLabel;
  DecimalEdit* Editzuenderwiderstand;
  DecimalEdit* Editzuendverzoegerung;
  DecimalEdit* Editzuenderwiderstandnachher;
  QCheckBox* zuendergebnis;
  QPushButton* okbtn;
  QPushButton* escapebtn;

 protected:
  void keyPressEvent(QKeyEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  // The dialog's keys; true when key is one of them.
  bool HandleKey(int key);

  device::MeasuringResult result_;
};

// Runs the manual dialog for the prepared shot; true with result when it
// closed with accept, false on abort.
bool HandeingabeAusfuehren(const device::MeasuringOrder& order, const MeasuringUnits& units,
                           device::MeasuringResult& result);

}  // namespace station

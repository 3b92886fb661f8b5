// TFoAutomessen: the automatic measuring dialog of one shot. A thin view
// over device::MeasuringSequence: it forwards activation, the poll timer,
// the buttons and the keys F2, F3, F4 and Esc (seen before its controls:
// keyPressEvent plus an event filter on every child), shows the sequence's
// MeasuringDisplay, and serves its output port (timer1, the pause, closing).
// The device is the Qt link through QtMeasuringDevice.
#pragma once

#include <QDialog>
#include <memory>

#include "app/device/measuring_sequence.h"
#include "app/qt/measuring_device_qt.h"
#include "app/widgets/measuring_dialog_parts_qt.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace station {

class LedWidget;
class OneShotTimer;

class TFoAutomessen : public QDialog, private device::MeasuringOutput {
  Q_OBJECT

 public:
  // The dialog of the shot described by order, with the order's unit texts
  // and the measuring settings; nothing is sent before the first activation.
  TFoAutomessen(const device::MeasuringOrder& order, const MeasuringUnits& units,
                const device::MeasuringSettings& settings, QWidget* parent = nullptr);
  ~TFoAutomessen() override;

  // The values handed back on accept.
  const device::MeasuringResult& Ergebnis() const { return sequence_->Ergebnis(); }

  // Abort as Esc, the cancel button and the close box do (the sequence may
  // ask first and keep the dialog open).
  void reject() override;

  // The controls, by their names.
  QLineEdit* editdefaultwertstrom;
  QLineEdit* editdefaultertspannung;
  QLineEdit* editdefaultwertzeit;
  QLabel* AutoLabel;
  QPushButton* Btnmessung;
  QLineEdit* Editzuenderwiderstand;
  QPushButton* btnzuendung;
  QLineEdit* Editzuendverzoegerung;
  QPushButton* Btnmessennachher;
  QLineEdit* editzuenderwiderstandnachher;
  QPushButton* okbtn;
  QPushButton* btncancel;
  LedWidget* LedBereit;
  LedWidget* LedKontaktfehler;
  LedWidget* LedMLaeuft;
  LedWidget* LedZLaeuft;
  LedWidget* LedZerkannt;
  QLabel* Hinweis;       // notices of this shot: a firing without reply, a malformed reply, the port not ready
  OneShotTimer* timer1;  // readiness poll, 500 ms

 protected:
  bool event(QEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  // The dialog's keys; true when key is one of them.
  bool HandleKey(int key);
  // MeasuringOutput.
  void Changed() override;
  void StartPoll() override;
  void StopPoll() override;
  void Close(bool accept) override;

  QtMeasuringDevice device_;
  std::unique_ptr<device::MeasuringSequence> sequence_;
};

// Runs the automatic dialog for the prepared shot (settings read now);
// true with result when it closed with accept, false on abort.
bool AutomessenAusfuehren(const device::MeasuringOrder& order, const MeasuringUnits& units,
                          device::MeasuringResult& result);

}  // namespace station

// The traffic window of the device link ("Datenverkehr KTV"): the last 30
// lines sent and received, a command entry whose Enter forwards the typed
// text (the link sends it; the window never touches the port), and the
// lamps Tx, Rx (100 ms per write or read) and aktiv (while the port is open).
// A tool window without title buttons, at most 300 x 600; showing it clears
// the log; a key that reaches the window itself hides it for "m"/"M" and is
// consumed in any case.
#pragma once

#include <QWidget>
#include <string>

class QLineEdit;
class QPlainTextEdit;
class QTimer;

namespace station {

class LedWidget;

class TrafficWindow : public QWidget {
  Q_OBJECT

 public:
  // The window, hidden, with objectName "FoMessgeraet".
  explicit TrafficWindow(QWidget* parent = nullptr);

  // Appends one log line (Windows-1252); the oldest goes beyond 30 lines.
  void AddLine(const std::string& line);
  // Lights Tx for 100 ms.
  void FlashTx();
  // Lights Rx for 100 ms.
  void FlashRx();
  // Lamp aktiv: whether the port is open.
  void SetActive(bool open);

  QPlainTextEdit* Memo1;  // the traffic log
  QLineEdit* dxEdit1;     // the command entry, labelled "Kommando"
  LedWidget* Tx;          // a frame was written
  LedWidget* Rx;          // bytes were read
  LedWidget* aktiv;       // the port is open

 signals:
  // Enter in the command entry, with its text (which stays).
  void commandEntered(const std::string& command);

 protected:
  void showEvent(QShowEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  QTimer* txOff_;
  QTimer* rxOff_;
};

}  // namespace station

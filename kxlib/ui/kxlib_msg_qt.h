// kxlib_msg: the message window. One frameless window FoMsg, created by the
// first message and kept for the run, shows an error or notice in large
// letters under a coloured header, logs it and hides itself after the
// display time (a single-shot Timer1). The program never waits for it.
#pragma once

#include <QLabel>
#include <QTimer>
#include <QWidget>
#include <string>

#include "kxlib/ui/script_control_qt.h"
#include "kxlib/base/ui_hooks.h"

namespace kx {

// The header panel: a vertical gradient in 15 steps with a centred text.
class TGradientPanel : public QWidget {
  Q_OBJECT

 public:
  explicit TGradientPanel(QWidget* parent);
  void SetLook(const QColor& start, const QColor& end, const QString& caption);
  QColor StartColor() const { return start_; }
  QColor EndColor() const { return end_; }
  QString Caption() const { return caption_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QColor start_;
  QColor end_;
  QString caption_;
};

// Scripts hold it as a MessageWindowView (FoMsg), run its handlers and read
// or set it as a form (QtScriptControl).
class TFoMsg : public QWidget, public MessageWindowView, public QtScriptControl {
  Q_OBJECT

 public:
  // The three looks of a message.
  enum class Look { Error, Notice, ProgramEnd };

  TFoMsg();

  // Stops the auto-hide timer and detaches its handler.
  void reset() override;
  // Starts the auto-hide countdown anew with the display time.
  void restart() override;
  // The auto-hide handler.
  void Timer1Timer() override;
  // The close handler: reset; action stays as it is.
  void FormClose(int& action) override;
  void Panel1Click() override {}
  // Places the window: 0 by FehlerAnzeige_X/_Y (both 0: centred), 1 and 2
  // at the left edge FehlerAnzeige_X1/_X2; other types leave it.
  void Positionieren(int positionType);
  // Picture, header and message colour of the look.
  void ApplyLook(Look look);
  // The message text (Windows-1252, line breaks as CR LF).
  void SetMessage(const std::string& text);

  TGradientPanel* Cappanel;
  QLabel* Bild;
  QLabel* MsgLabel;
  QTimer* Timer1;

 protected:
  QWidget* ControlWidget() const override { return const_cast<TFoMsg*>(this); }
  void mousePressEvent(QMouseEvent* event) override;  // FormClick: hides
  void closeEvent(QCloseEvent* event) override;       // FormClose: reset

 private:
  QMetaObject::Connection timerConnection_;
};

// Reads the display time and the four positions from PROGRAMM (written back
// with their defaults when missing). Runs once at start after the settings.
void InitMessageWindow();
// Shows an error (source "ErrInfo"); "<BR>" in any case is a line break.
void fehlermeldung(const std::string& text, int positionType = 0, bool keepVisible = false);
// Shows a notice (source "Info"); stayOnTop keeps this and every later
// message on top and this one visible.
void Info(const std::string& text, bool stayOnTop = false, int positionType = 0);
// Lets a message that was asked to stay hide after the display time.
void Keinfehler();
// Marks the program as ending and shows "Programm wird beendet"; no other
// message is shown after it.
void ProgendeMeldung();
// The message window, or nullptr before the first message.
TFoMsg* FoMsg();
// Replaces the reference to the message window: nullptr sets the current
// one aside (it stays where it is and is freed at the end), a window set
// aside before becomes current again.
void SetFoMsg(TFoMsg* window);
// True for the current window and the ones set aside.
bool FoMsgAlive(const MessageWindowView* window);

}  // namespace kx

// The Qt UI hooks and the log timer. The boxes are plain QMessageBoxes with
// one OK button; the busy cursor is the application's override cursor.
#include "kxlib/ui/ui_hooks_qt.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <QTimer>
#include <memory>

#include "kxlib/base/kx_state.h"
#include "kxlib/ui/kxlib_eingabe_qt.h"
#include "kxlib/ui/kxlib_keyboard_qt.h"
#include "kxlib/log/kxlib_logging.h"
#include "kxlib/ui/kxlib_msg_qt.h"
#include "kxlib/ui/message_parent_qt.h"
#include "kxlib/ui/passwort_qt.h"
#include "kxlib/ui/qt_text_qt.h"
#include "kxlib/ui/windows_qt.h"
#include "report/ui/report_ui_qt.h"

namespace kx {

namespace {
// Connects the library's UI calls to Qt: some are built here from message boxes, the password
// dialog and the cursor stack, while the others forward to the message-window and input-dialog
// routines. The display time and the log timer live in the shared Windows() state, not in QtUi,
// which has no fields of its own.
constexpr int kLogFlushMs = 60000;
}  // namespace

void QtUi::messageBox(BoxKind kind, const std::string& text) {
  QMessageBox box(MessageParent());
  switch (kind) {
    case BoxKind::Confirmation:
      box.setWindowTitle(ToQ("Best\xE4tigung"));
      box.setIcon(QMessageBox::Question);
      break;
    case BoxKind::Information:
      box.setWindowTitle(QStringLiteral("Informationen"));
      box.setIcon(QMessageBox::Information);
      break;
    case BoxKind::Plain:
      box.setWindowTitle(ToQ(State().Path.KXAppName));
      box.setIcon(QMessageBox::NoIcon);
      break;
  }
  box.setText(ToQ(text));
  box.setStandardButtons(QMessageBox::Ok);
  box.exec();
}

void QtUi::notice(const std::string& text) { Meldung(text); }

void QtUi::error(const std::string& text) { fehlermeldung(text); }

void QtUi::processMessages() { QCoreApplication::processEvents(); }

// Override cursors form a stack: two calls with true need two with false before the normal cursor
// returns. The check makes a surplus false do nothing.
void QtUi::busyCursor(bool busy) {
  if (busy)
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
  else if (QGuiApplication::overrideCursor() != nullptr)
    QGuiApplication::restoreOverrideCursor();
}

// nullopt means cancelled, while an accepted empty field gives an empty string, so callers can
// tell the two apart. An empty caption keeps the dialog's own title.
std::optional<std::string> QtUi::askPassword(const std::string& caption) {
  TPasswordDlg dialog(MessageParent());
  if (!caption.empty()) dialog.setWindowTitle(ToQ(caption));
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return dialog.Password();
}

void QtUi::info(const std::string& text) { Info(text); }

void QtUi::keinFehler() { Keinfehler(); }

void QtUi::progendeMeldung() { ProgendeMeldung(); }

int QtUi::displayTime() const { return Windows().AnzeigeZeitFehler; }

void QtUi::setDisplayTime(int ms) { Windows().AnzeigeZeitFehler = ms; }

MessageWindowView* QtUi::messageWindow() { return FoMsg(); }

void QtUi::setMessageWindow(MessageWindowView* window) {
  if (window == nullptr) {
    SetFoMsg(nullptr);
  } else if (FoMsgAlive(window)) {
    SetFoMsg(static_cast<TFoMsg*>(window));
  }
}

bool QtUi::messageWindowAlive(const MessageWindowView* window) const { return FoMsgAlive(window); }

InputDialogView* QtUi::inputDialog() {
  auto* dialog = qobject_cast<TFoEingabe*>(ModalerDialog());
  return dialog == nullptr ? nullptr : &dialog->ScriptView();
}

// Only clearing has an effect; a non-null dialog leaves the current one in place.
void QtUi::setInputDialog(InputDialogView* dialog) {
  if (dialog == nullptr) SetModalerDialog(nullptr);
}

bool QtUi::eingabe(const std::string& prompt, std::string& text, int left, int top, const std::string& port) {
  return Eingabe(prompt, text, left, top, port);
}

bool QtUi::editAuswahl(const std::string& prompt, const std::string& choices, std::string& selected) {
  return EditAuswahl(prompt, choices, selected);
}

double QtUi::wertEingabe(const std::string& prompt, double value, int decimals) {
  return WertEingabe(prompt, value, decimals);
}

double QtUi::wertEingabeFormated(const std::string& prompt, double value, double minimum, double maximum,
                                 int decimals, const std::string& unit) {
  return WertEingabeFormated(prompt, value, minimum, maximum, decimals, unit);
}

// The kx:: is required: unqualified, the name would find this member first and the call would
// recurse without end.
bool QtUi::prompt(const std::string& question) { return kx::prompt(question); }

bool QtUi::deletePrompt(const std::string& question) { return DeletePrompt(question); }

void InstallQtUi() {
  SetUi(std::make_shared<QtUi>());
  InstallKeyboard();
  report::InstallQtReportUi();
}

// The timer is created once and then reused. A call while it is running restarts the full
// interval: 40 s in, it moves the tick from 60 s to 100 s.
void StartLogTimer() {
  QtWindows& w = Windows();
  if (!w.LogTimer) {
    w.LogTimer.reset(new QTimer());
    w.LogTimer->setObjectName(QStringLiteral("FlushTimer"));
    w.LogTimer->setSingleShot(true);
    w.LogTimer->setInterval(kLogFlushMs);
    QTimer* timer = w.LogTimer.get();
    // Restarting by hand begins the next interval only after the tick's work is done, and a false
    // from LogTimerTick leaves the timer stopped until StartLogTimer is called again. As the timer
    // is also the context object, the connection ends with it.
    QObject::connect(timer, &QTimer::timeout, timer, [timer] {
      if (LogTimerTick()) timer->start();
    });
  }
  w.LogTimer->start();
}

}  // namespace kx

// The Qt UI hooks and the log timer. The boxes are plain QMessageBoxes with
// one OK button; the busy cursor is the application's override cursor.
#include "kxlib/ui_hooks_qt.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <QTimer>
#include <memory>

#include "kxlib/kx_state.h"
#include "kxlib/kxlib_eingabe_qt.h"
#include "kxlib/kxlib_keyboard_qt.h"
#include "kxlib/kxlib_logging.h"
#include "kxlib/kxlib_msg_qt.h"
#include "kxlib/passwort_qt.h"
#include "kxlib/qt_text_qt.h"
#include "kxlib/windows_qt.h"

namespace kx {

namespace {
// Shows the library's prompts as modal Qt dialogs and keeps the log's flush timer running.
// InstallQtUi puts a QtUi behind Ui(), so code without Qt reaches these dialogs. The timer lives
// in Windows(); StartLogTimer creates it once and later calls only restart it.
constexpr int kLogFlushMs = 60000;
}  // namespace

void QtUi::messageBox(BoxKind kind, const std::string& text) {
  QMessageBox box;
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

void QtUi::busyCursor(bool busy) {
  // Qt stacks override cursors, so each call with true needs its own call with false; the null
  // check turns a surplus false into a no-op.
  if (busy)
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
  else if (QGuiApplication::overrideCursor() != nullptr)
    QGuiApplication::restoreOverrideCursor();
}

std::optional<std::string> QtUi::askPassword(const std::string& caption) {
  TPasswordDlg dialog;
  if (!caption.empty()) dialog.setWindowTitle(ToQ(caption));
  // Cancelling gives nullopt, which a caller can tell apart from an accepted empty password.
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return dialog.Password();
}

void InstallQtUi() {
  SetUi(std::make_shared<QtUi>());
  InstallKeyboard();
}

void StartLogTimer() {
  QtWindows& w = Windows();
  if (!w.LogTimer) {
    w.LogTimer.reset(new QTimer());
    w.LogTimer->setObjectName(QStringLiteral("FlushTimer"));
    w.LogTimer->setSingleShot(true);
    w.LogTimer->setInterval(kLogFlushMs);
    QTimer* timer = w.LogTimer.get();
    // The timer is also the connection's context object, so the lambda cannot run after the timer
    // is deleted. Being single-shot, it starts the next 60 s only after LogTimerTick has returned
    // true.
    QObject::connect(timer, &QTimer::timeout, timer, [timer] {
      if (LogTimerTick()) timer->start();
    });
  }
  // Also restarts a running timer: called 40 s into a wait, it moves the flush to 100 s.
  w.LogTimer->start();
}

}  // namespace kx

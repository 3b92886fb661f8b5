// The standard error box and its replaceable handler, kept in the library's
// window state (kx::Windows()).
#include "app/qt/standard_error_qt.h"

#include <QApplication>
#include <QMessageBox>
#include <utility>

#include "app/qt/termination_signals_qt.h"
#include "kxlib/ui/message_parent_qt.h"
#include "kxlib/ui/qt_text_qt.h"
#include "kxlib/ui/windows_qt.h"

namespace station {

namespace {

void ShowStandardErrorBox(const std::string& text) {
  QMessageBox::critical(kx::MessageParent(), QGuiApplication::applicationDisplayName(), kx::ToQ(text));
}

}  // namespace

void ShowStandardError(const std::string& text) {
  // A termination signal is ending the program (a script it stopped fails
  // with "Script abgebrochen"): no box may hold the end up.
  if (TerminationSignals::Pending()) return;
  const StandardErrorHandler& handler = kx::Windows().StandardErrorHandler;
  if (handler) {
    handler(text);
  } else {
    ShowStandardErrorBox(text);
  }
}

StandardErrorHandler SetStandardErrorHandler(StandardErrorHandler handler) {
  return std::exchange(kx::Windows().StandardErrorHandler, std::move(handler));
}

}  // namespace station

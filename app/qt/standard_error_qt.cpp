// The standard error box and its handler slot. The slot is a function-local
// static of the GUI thread: one per process, like the QApplication it serves.
#include "app/qt/standard_error_qt.h"

#include <QApplication>
#include <QMessageBox>
#include <utility>

#include "kxlib/ui/qt_text_qt.h"

namespace station {

namespace {

StandardErrorHandler& StandardErrorSlot() {
  static StandardErrorHandler handler;
  return handler;
}

void ShowStandardErrorBox(const std::string& text) {
  QMessageBox::critical(QApplication::activeWindow(), QGuiApplication::applicationDisplayName(), kx::ToQ(text));
}

}  // namespace

void ShowStandardError(const std::string& text) {
  const StandardErrorHandler& handler = StandardErrorSlot();
  if (handler) {
    handler(text);
  } else {
    ShowStandardErrorBox(text);
  }
}

StandardErrorHandler SetStandardErrorHandler(StandardErrorHandler handler) {
  return std::exchange(StandardErrorSlot(), std::move(handler));
}

}  // namespace station

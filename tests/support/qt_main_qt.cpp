// The main of every Qt test executable: one QApplication for all tests
// (CTest runs them with QT_QPA_PLATFORM=offscreen); the library state,
// which holds windows, is dropped before the application goes.
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdio>

#include "kxlib/base/kx_state.h"

namespace {
// The offscreen platform warns about every raise(); nothing to learn there.
void DropPlatformNotes(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  if (text.startsWith(QLatin1String("This plugin does not support"))) return;
  std::fputs((qFormatLogMessage(type, context, text) + QLatin1Char('\n')).toLocal8Bit().constData(), stderr);
}
}  // namespace

int main(int argc, char** argv) {
  // Also offscreen when started by hand, without a display.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  qInstallMessageHandler(DropPlatformNotes);
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  const int result = RUN_ALL_TESTS();
  kx::ResetState();
  return result;
}

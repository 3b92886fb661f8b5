// The main of app_qt_tests: one StationApplication for all tests, so an
// exception in a handler reaches the standard error box as in the program
// (CTest runs them with QT_QPA_PLATFORM=offscreen); the library state,
// which holds windows, is dropped before the application goes. Started
// with --station-probe, the executable is the station probe instead.
#include <gtest/gtest.h>

#include <cstdio>
#include <string_view>

#include "app/qt/station_application_qt.h"
#include "kxlib/base/kx_state.h"
#include "tests/app/support/station_probe_qt_test.h"

namespace {
// The offscreen platform warns about every raise(); nothing to learn there.
void DropStationPlatformNotes(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  if (text.startsWith(QLatin1String("This plugin does not support"))) return;
  std::fputs((qFormatLogMessage(type, context, text) + QLatin1Char('\n')).toLocal8Bit().constData(), stderr);
}
}  // namespace

int main(int argc, char** argv) {
  // Also offscreen when started by hand, without a display.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  qInstallMessageHandler(DropStationPlatformNotes);
  if (argc > 1 && std::string_view(argv[1]) == apptest::kStationProbeFlag) return apptest::RunStationProbe(argc, argv);
  station::StationApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  const int result = RUN_ALL_TESTS();
  kx::ResetState();
  return result;
}

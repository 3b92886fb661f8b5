// station_e2e_driver: the station program driven from inside for the
// end-to-end tests.
//   station_e2e_driver e2e <phase> [station arguments]
// runs StationMain in the current folder (offscreen unless a platform is
// set) with hooks that put the driver's UI hooks and PDF report windows in
// place and start the phase's script when the main window shows (see
// e2e_phases_qt_test.h). Exit code: the program's, 2 for bad usage, 3 when
// a step failed ("fail <why>" on standard output).
#include <QString>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <vector>

#include "app/qt/station_main_qt.h"
#include "kxlib/base/ui_hooks.h"
#include "tests/app/e2e/driver/e2e_hooks_qt_test.h"
#include "tests/app/e2e/driver/e2e_phases_qt_test.h"
#include "tests/app/e2e/driver/e2e_steps_qt_test.h"

namespace {

// The offscreen platform warns about every raise(); nothing to learn there.
void DropDriverPlatformNotes(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  if (text.startsWith(QLatin1String("This plugin does not support"))) return;
  std::fputs((qFormatLogMessage(type, context, text) + QLatin1Char('\n')).toLocal8Bit().constData(), stderr);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || std::string_view(argv[1]) != "e2e") {
    std::fputs("usage: station_e2e_driver e2e <1|2|3|faults|endless> [station arguments]\n", stderr);
    return 2;
  }
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  qInstallMessageHandler(DropDriverPlatformNotes);
  const QString phase = QString::fromLocal8Bit(argv[2]);
  std::vector<char*> stationArgv{argv[0]};
  for (int i = 3; i < argc; ++i) stationArgv.push_back(argv[i]);
  stationArgv.push_back(nullptr);

  station::StationHooks hooks;
  hooks.ReportUi = [] { return std::make_unique<e2e::PdfReportUi>(); };
  hooks.MainWindowShown = [phase](station::TMainform& mainform) {
    kx::SetUi(std::make_shared<e2e::DriverUi>());
    if (!e2e::StartPhase(phase, mainform)) e2e::Fail(QStringLiteral("unknown phase ") + phase);
  };
  return station::StationMain(static_cast<int>(stationArgv.size()) - 1, stationArgv.data(), hooks);
}

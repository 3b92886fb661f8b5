// The station's program start: StationMain runs the start in its fixed
// order (locale, application, library start, engine, script libraries,
// windows), the event loop, and the teardown in reverse. The hooks let a
// test drive the running program from inside; the station passes none.
#pragma once

#include <functional>
#include <memory>

#include "report/report_ui.h"

namespace station {

class TMainform;

// What a caller adds to the start.
struct StationHooks {
  // Called once, when the main window shows, before the first-start
  // password form and the event loop.
  std::function<void(TMainform& mainform)> MainWindowShown;
  // Makes the report windows to use instead of the Qt ones (empty: the Qt ones).
  std::function<std::unique_ptr<report::ReportUi>()> ReportUi;
};

// The program: returns the exit code (0 after the main window closed or
// SIGTERM/SIGINT, 1 or 2 when the start was refused).
int StationMain(int argc, char** argv, const StationHooks& hooks);

}  // namespace station

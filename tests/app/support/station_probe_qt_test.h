// The station probe: app_qt_tests started as `app_qt_tests --station-probe
// ACTION` runs StationMain (as the parameter "ctest", in the current folder)
// with hooks that report the first-start password form on standard output
// and answer it, then end the program as " Ende" does:
//   form <window title>      the form showed, followed by
//   line <text>              its first-start line
//   no form                  nothing modal showed within two seconds
// ACTION "ok" types the passwords "chef" (administration) and "weg"
// (deletion) and presses OK; "cancel" presses Cancel. Texts are UTF-8.
#pragma once

namespace apptest {

// The first argument that selects the probe.
inline constexpr const char* kStationProbeFlag = "--station-probe";

// Runs the probe; argv[2] is the action. Returns the program's exit code.
int RunStationProbe(int argc, char** argv);

}  // namespace apptest

// The scripts of the end-to-end run, one per phase, started when the main
// window shows. Each acts on the real windows by their object names and
// says one line per finished step:
//   "1"       new order (OK refused without a temperature, then "E2E-001",
//             "20 °C", start 5.0, step 0.25, window 1.5 to 2.5 Ω), 12
//             automatic shots, then holds (the test kills the program).
//   "2"       opens E2E-001 from the order list, fires shot 13 and holds
//             after the firing's reply.
//   "3"       opens E2E-001, measures shot 13 again, shots to 20, waits for
//             the results frame's evaluation, "switch" on shot 20, waits for
//             the evaluation again, "löschen" on shot 20, waits for the
//             evaluation of 19 shots, opens the order again and fires shot
//             20 anew, waits for the evaluation, prints, archives the order,
//             " Ende".
//   "faults"  new order "E2E-002" as in "1", 5 shots, " Ende".
//   "endless" new order "E2E-003", 3 shots, then a control script that
//             never ends ("endless" once F2 is pressed); the test stops
//             the program with a signal.
#pragma once

#include <QString>

namespace station {
class TMainform;
}

namespace e2e {

// Starts the script of phase on the shown main window; false for an unknown phase.
bool StartPhase(const QString& phase, station::TMainform& main);

}  // namespace e2e

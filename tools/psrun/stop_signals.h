// How psrun ends a script from outside: SIGTERM and SIGINT, and the alarm of
// --timeout, request the engine's stop from their handlers (a lock-free
// atomic store, safe in a signal handler); the run then ends at its next
// check with its finally parts run, and psrun picks the exit code from
// which of them fired.
#pragma once

#include <atomic>

namespace psrun {

// Installs the handlers; each stores true into stopFlag when it fires. A
// timeout of 0 seconds sets no alarm.
void InstallStopSignals(std::atomic<bool>& stopFlag, unsigned timeoutSeconds);
// Takes the handlers away again (the flag may go out of scope after).
void RemoveStopSignals();
// SIGTERM or SIGINT when one of them arrived, else 0.
int TerminationSignal();
// True when the --timeout alarm fired.
bool TimedOut();

}  // namespace psrun

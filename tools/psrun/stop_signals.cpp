// Signal handlers of psrun; see stop_signals.h. The handlers touch only
// lock-free atomics: the stop flag they were given and what fired.
#include "stop_signals.h"

#include <signal.h>
#include <unistd.h>

namespace psrun {

namespace {

std::atomic<std::atomic<bool>*> g_stopFlag{nullptr};
std::atomic<int> g_signal{0};
std::atomic<bool> g_timedOut{false};

void RequestStop() {
  if (std::atomic<bool>* flag = g_stopFlag.load()) flag->store(true, std::memory_order_relaxed);
}

extern "C" void OnTermination(int sig) {
  g_signal.store(sig);
  RequestStop();
}

extern "C" void OnAlarm(int) {
  g_timedOut.store(true);
  RequestStop();
}

void Handle(int sig, void (*handler)(int)) {
  struct sigaction sa {};
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  sigaction(sig, &sa, nullptr);
}

}  // namespace

void InstallStopSignals(std::atomic<bool>& stopFlag, unsigned timeoutSeconds) {
  g_stopFlag.store(&stopFlag);
  Handle(SIGTERM, OnTermination);
  Handle(SIGINT, OnTermination);
  Handle(SIGALRM, OnAlarm);
  if (timeoutSeconds > 0) alarm(timeoutSeconds);
}

void RemoveStopSignals() {
  alarm(0);
  g_stopFlag.store(nullptr);
}

int TerminationSignal() { return g_signal.load(); }

bool TimedOut() { return g_timedOut.load(); }

}  // namespace psrun

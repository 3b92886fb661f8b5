// The signal handler can reach no object, so the pipe's writing end sits
// in one file-local atomic, set while a TerminationSignals lives; -1 makes
// the handler a no-op. Both ends are non-blocking: a full pipe drops the
// byte (an end is already pending), draining never waits.
#include "app/qt/termination_signals_qt.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <stdexcept>
#include <utility>

namespace station {

namespace {

std::atomic<int> gTerminationPipe{-1};
std::atomic<std::atomic<bool>*> gScriptStop{nullptr};
std::atomic<bool> gPending{false};

extern "C" void OnTerminationSignal(int /*signal*/) {
  const int savedErrno = errno;
  gPending.store(true);
  if (std::atomic<bool>* stop = gScriptStop.load()) stop->store(true, std::memory_order_relaxed);
  const int fd = gTerminationPipe.load();
  if (fd >= 0) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(fd, &byte, 1);
  }
  errno = savedErrno;
}

void SetTerminationHandler(void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  ::sigaction(SIGTERM, &action, nullptr);
  ::sigaction(SIGINT, &action, nullptr);
}

}  // namespace

TerminationSignals::TerminationSignals(std::function<void()> onSignal, std::atomic<bool>* stopFlag)
    : onSignal_(std::move(onSignal)) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) throw std::runtime_error("signal pipe cannot be made");
  readFd_ = fds[0];
  writeFd_ = fds[1];
  notifier_ = std::make_unique<QSocketNotifier>(readFd_, QSocketNotifier::Read);
  connect(notifier_.get(), &QSocketNotifier::activated, this, &TerminationSignals::Drain);
  gTerminationPipe.store(writeFd_);
  gScriptStop.store(stopFlag);
  gPending.store(false);
  SetTerminationHandler(OnTerminationSignal);
}

bool TerminationSignals::Pending() { return gPending.load(); }

TerminationSignals::~TerminationSignals() {
  SetTerminationHandler(SIG_DFL);
  gTerminationPipe.store(-1);
  gScriptStop.store(nullptr);
  notifier_.reset();
  ::close(readFd_);
  ::close(writeFd_);
}

void TerminationSignals::Drain() {
  char bytes[16];
  bool any = false;
  ssize_t n = 0;
  while ((n = ::read(readFd_, bytes, sizeof bytes)) > 0 || (n < 0 && errno == EINTR)) any = any || n > 0;
  if (any && onSignal_) onSignal_();
}

}  // namespace station

// SIGTERM and SIGINT as an event of the event loop: the handler writes one
// byte into a pipe (the only thing a signal handler may safely do), a
// QSocketNotifier on its reading end runs the program's end routine. A
// script holds the event loop while it runs, so the handler also stores
// true into the script engine's stop flag (a lock-free atomic): the script
// ends at its next check and the loop gets its turn.
#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <atomic>
#include <functional>
#include <memory>

namespace station {

class TerminationSignals : public QObject {
  Q_OBJECT

 public:
  // Installs the handlers of SIGTERM and SIGINT; `onSignal` runs in the
  // event loop once per delivered signal; `stopFlag` (may be null) is set
  // by each signal. Only one instance at a time.
  explicit TerminationSignals(std::function<void()> onSignal, std::atomic<bool>* stopFlag = nullptr);
  // A signal arrived while an instance lived.
  static bool Pending();
  // Restores the default handlers and closes the pipe.
  ~TerminationSignals() override;
  TerminationSignals(const TerminationSignals&) = delete;
  TerminationSignals& operator=(const TerminationSignals&) = delete;

 private:
  void Drain();

  std::function<void()> onSignal_;
  int readFd_ = -1;
  int writeFd_ = -1;
  std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace station

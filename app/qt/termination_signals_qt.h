// SIGTERM and SIGINT as an event of the event loop: the handler writes one
// byte into a pipe (the only thing a signal handler may safely do), a
// QSocketNotifier on its reading end runs the program's end routine.
#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <functional>
#include <memory>

namespace station {

class TerminationSignals : public QObject {
  Q_OBJECT

 public:
  // Installs the handlers of SIGTERM and SIGINT; `onSignal` runs in the
  // event loop once per delivered signal. Only one instance at a time.
  explicit TerminationSignals(std::function<void()> onSignal);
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

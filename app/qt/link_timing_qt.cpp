// The QTimer time-out and the nested-event-loop wait.
#include "app/qt/link_timing_qt.h"

namespace station {

QtLinkTimer::QtLinkTimer(QTimer& timer) : timer_(timer) {
  timer_.setSingleShot(true);
  timer_.setTimerType(Qt::PreciseTimer);  // a coarse timer may fire 5 % early
}

void QtLinkTimer::Start(int ms) {
  timer_.setInterval(ms);
  timer_.start();
}

void QtLinkTimer::Stop() { timer_.stop(); }

void QtLinkClock::WaitUntil(const std::function<bool()>& done) {
  if (done()) return;
  QEventLoop loop;
  QEventLoop* const outer = loop_;
  const std::function<bool()>* const outerDone = done_;
  loop_ = &loop;
  done_ = &done;
  loop.exec();
  loop_ = outer;
  done_ = outerDone;
}

void QtLinkClock::Wake() {
  if (loop_ != nullptr && (*done_)()) loop_->quit();
}

}  // namespace station

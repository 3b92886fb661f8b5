// The link's timer and clock in the Qt program: the time-out is the
// single-shot QTimer `timeouttimer`; a wait is a nested QEventLoop that the
// link's owner wakes after every event it forwards (the loop ends once the
// condition holds); delays are kx::Appdelay.
#pragma once

#include <QEventLoop>
#include <QTimer>
#include <functional>

#include "app/device/device_line.h"

namespace station {

class QtLinkTimer : public device::LinkTimer {
 public:
  // Over timer (which must outlive this), made single-shot.
  explicit QtLinkTimer(QTimer& timer);
  void Start(int ms) override;
  void Stop() override;

 private:
  QTimer& timer_;
};

class QtLinkClock : public device::LinkClock {
 public:
  void WaitUntil(const std::function<bool()>& done) override;
  // Ends the running wait when its condition holds now.
  void Wake();

 private:
  QEventLoop* loop_ = nullptr;
  const std::function<bool()>* done_ = nullptr;
};

}  // namespace station

// OneShotTimer: the frames' refresh timer. Timers here are single-shot
// QTimers; the frames' handlers still follow the pattern "do nothing unless
// enabled, then disable", so the timer carries an Enabled flag that stays
// set after it fires until a handler clears it.
#pragma once

#include <QTimer>

namespace station {

class OneShotTimer : public QTimer {
  Q_OBJECT

 public:
  // A single-shot timer of interval ms, disabled.
  explicit OneShotTimer(int interval = 200, QObject* parent = nullptr);

  // True from SetEnabled(true) until SetEnabled(false); firing leaves it set.
  bool Enabled() const { return enabled_; }
  // true: sets the flag and starts the timer unless it is running already;
  // false: clears the flag and stops the timer.
  void SetEnabled(bool enabled);

 private:
  bool enabled_ = false;
};

}  // namespace station

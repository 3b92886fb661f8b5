// OneShotTimer: the flag and the single-shot QTimer kept in step.
#include "app/qt/one_shot_timer_qt.h"

namespace station {

OneShotTimer::OneShotTimer(int interval, QObject* parent) : QTimer(parent) {
  setSingleShot(true);
  setInterval(interval);
}

void OneShotTimer::SetEnabled(bool enabled) {
  enabled_ = enabled;
  if (!enabled)
    stop();
  else if (!isActive())
    start();
}

}  // namespace station

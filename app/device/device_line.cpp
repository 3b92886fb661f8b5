// The default delay of the link's clock: the library's message-processing wait.
#include "app/device/device_line.h"

#include "kxlib/base/delays.h"

namespace station::device {

void LinkClock::Delay(std::uint16_t ms) { kx::Appdelay(ms); }

}  // namespace station::device

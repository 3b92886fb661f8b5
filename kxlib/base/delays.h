// Small routines of KXLIB_INI: waits that keep the user interface alive, the
// local network address and the identity translation hook. The waits run
// pending window messages (kx::Ui().processMessages), so event handlers may
// run inside them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kx {

// Waits t microseconds on the steady clock; processes the pending messages
// at least once (also for t <= 0 or NaN); returns true.
bool Realdelay(double t);
// Waits ms milliseconds with Realdelay; 0 returns at once.
void Appdelay(std::uint16_t ms);
// The last IPv4 address of the host name as dotted decimal; "" when the
// name does not resolve.
std::string GetLocalIP();
// The translation hook: the text unchanged.
std::string translate(std::string_view text);

}  // namespace kx

// Waits on std::chrono::steady_clock (nanosecond ticks: CTimebasemue ticks
// per microsecond). Each round processes messages and then sleeps the rest of
// the wait, at most 1 ms, so the wait does not keep the processor busy.
#include "kxlib/base/delays.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <thread>

#include "kxlib/base/kx_state.h"
#include "kxlib/base/ui_hooks.h"

namespace kx {

bool Realdelay(double t) {
  using Clock = std::chrono::steady_clock;
  const double ticksPerMicrosecond = State().Start.CTimebasemue > 0 ? State().Start.CTimebasemue : 1000.0;
  const auto start = Clock::now();
  for (;;) {
    Ui().processMessages();
    const auto ticks = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start).count();
    const double elapsed = static_cast<double>(ticks) / ticksPerMicrosecond;
    if (!(elapsed <= t)) return true;
    const double rest = std::fmin(t - elapsed, 1000.0);  // microseconds, at most 1 ms
    std::this_thread::sleep_for(std::chrono::microseconds(static_cast<long>(std::ceil(rest))));
  }
}

void Appdelay(std::uint16_t ms) {
  if (ms == 0) return;
  Realdelay(ms * 1000.0);
}

std::string GetLocalIP() {
  char host[64] = {};
  if (::gethostname(host, sizeof host - 1) != 0) return {};
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;  // one entry per address
  addrinfo* list = nullptr;
  if (::getaddrinfo(host, nullptr, &hints, &list) != 0 || list == nullptr) return {};
  std::string result;
  for (const addrinfo* a = list; a != nullptr; a = a->ai_next) {
    if (a->ai_family != AF_INET || a->ai_addr == nullptr) continue;
    char text[INET_ADDRSTRLEN] = {};
    const auto* in = reinterpret_cast<const sockaddr_in*>(a->ai_addr);
    if (::inet_ntop(AF_INET, &in->sin_addr, text, sizeof text) != nullptr) result = text;
  }
  ::freeaddrinfo(list);
  return result;
}

std::string translate(std::string_view text) { return std::string(text); }

}  // namespace kx

// The loopback client over poll and non-blocking reads.
#include "tools/devsim/client.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace devsim {

// Talks to the slave device through one non-blocking descriptor, which the constructor opens and
// puts in raw mode. Since a read or write may return at once with nothing done, the methods pair
// each with poll. The two reading methods fix a steady-clock deadline on entry and work out the
// time left on each pass, so interrupted or empty waits do not extend it.
LoopbackClient::LoopbackClient(const std::string& path)
    : fd_(::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC)) {
  if (fd_.get() < 0) throw std::system_error(errno, std::generic_category(), path);
  termios tio{};
  if (::tcgetattr(fd_.get(), &tio) == 0) {
    ::cfmakeraw(&tio);
    ::tcsetattr(fd_.get(), TCSANOW, &tio);
  }
}

bool LoopbackClient::Send(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd_.get(), bytes.data(), bytes.size());
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
      pollfd p{fd_.get(), POLLOUT, 0};
      ::poll(&p, 1, 100);
      continue;
    }
    if (n <= 0) return false;
    // A write may take just part of the bytes, so the rest goes round again.
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

std::string LoopbackClient::ReadUntil(std::string_view until, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  std::string got;
  while (got.find(until) == std::string::npos) {
    // Rounding up keeps a remainder of 0.4 ms as 1 ms; truncation would make it 0 and end the wait
    // early.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd p{fd_.get(), POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
    char buf[512];
    const ssize_t n = ::read(fd_.get(), buf, sizeof buf);
    if (n > 0) {
      got.append(buf, static_cast<std::size_t>(n));
    } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
      break;
    }
  }
  return got;
}

bool LoopbackClient::WaitForHangUp(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd p{fd_.get(), POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
    // Tested before reading, so a hang-up is reported even if bytes are still waiting.
    if (p.revents & (POLLHUP | POLLERR)) return true;
    char buf[512];
    const ssize_t n = ::read(fd_.get(), buf, sizeof buf);
    // Bytes that arrive are thrown away; end of file or a lasting error counts as a hang-up.
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) return true;
  }
}

}  // namespace devsim

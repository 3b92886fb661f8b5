// The host's side of the line, just enough to check the simulator from the
// same process or program: open the slave raw, write bytes, read with a
// deadline. Used by the self-test and by the simulator's own tests.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "tools/devsim/pty.h"

namespace devsim {

// A client of the slave device.
class LoopbackClient {
 public:
  // Opens path (following a link) in raw mode; throws std::system_error.
  explicit LoopbackClient(const std::string& path);
  // Writes all bytes; false when the line failed.
  bool Send(std::string_view bytes);
  // Reads until what was read holds `until` or the time is up; returns everything read.
  std::string ReadUntil(std::string_view until, std::chrono::milliseconds timeout);
  // Reads until a read fails or reports the line hung up; false when the time is up first.
  bool WaitForHangUp(std::chrono::milliseconds timeout);

 private:
  Fd fd_;
};

}  // namespace devsim

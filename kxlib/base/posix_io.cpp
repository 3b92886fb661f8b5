// Descriptor ownership and whole-buffer I/O loops.
#include "kxlib/base/posix_io.h"

#include <unistd.h>

#include <cerrno>
#include <utility>

namespace kx {

UniqueFd::~UniqueFd() {
  if (fd_ >= 0) ::close(fd_);
}

int UniqueFd::release() { return std::exchange(fd_, -1); }

bool UniqueFd::close() {
  // The member is cleared before closing, so the destructor cannot close the same number again,
  // even after a failure. A repeated call returns true.
  const int fd = std::exchange(fd_, -1);
  return fd < 0 || ::close(fd) == 0;
}

bool ReadAll(int fd, std::string& data) {
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n == 0) return true;
    if (n < 0) {
      if (errno == EINTR) continue;
      // Bytes appended before the error stay in data.
      return false;
    }
    data.append(buffer, static_cast<std::size_t>(n));
  }
}

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // After a short write of 4 out of 10 bytes, the loop goes on with the remaining 6.
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace kx

// Descriptor ownership and whole-buffer read/write loops for the file code
// of every layer. The loops retry on EINTR and short transfers, so a signal
// or a full pipe never cuts a write short.
#pragma once

#include <string>
#include <string_view>

namespace rtl {

// Owns a file descriptor (-1: none) and closes it on scope exit.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept;
  UniqueFd& operator=(UniqueFd&& other) noexcept;
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd();
  int get() const { return fd_; }
  // Gives up ownership without closing.
  int release();
  // Closes now; false when close reports an error.
  bool close();

 private:
  int fd_ = -1;
};

// Reads to end of file, appending to data; false on a read error.
bool ReadAll(int fd, std::string& data);
// Writes all of bytes; false on a write error (errno tells which).
bool WriteAll(int fd, std::string_view bytes);

}  // namespace rtl

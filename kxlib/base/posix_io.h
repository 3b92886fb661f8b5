// Small POSIX helpers shared by the file routines, the settings store and
// the log: a descriptor closed on scope exit and whole-buffer read/write
// loops that retry on EINTR and short transfers.
#pragma once

#include <string>
#include <string_view>

namespace kx {

class UniqueFd {
 public:
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd();
  int get() const { return fd_; }
  // Gives up ownership without closing.
  int release();
  // Closes now; false when close reports an error.
  bool close();

 private:
  int fd_;
};

// Reads to end of file, appending to data; false on a read error.
bool ReadAll(int fd, std::string& data);
// Writes all of bytes; false on a write error.
bool WriteAll(int fd, std::string_view bytes);

}  // namespace kx

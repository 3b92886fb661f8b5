// The guard against a second running copy: an open-file-description lock on
// a per-user lock file. The first copy takes a write lock and turns it into
// a read lock atomically, so the lock exists for as long as any copy runs; a
// copy started with parameters waits for a read lock beside it, and a copy
// without parameters is refused while any copy holds the lock.
//
// Lock file: $XDG_RUNTIME_DIR/<name>.lock, else /tmp/<name>-<uid>.lock,
// opened with O_NOFOLLOW and mode 0600; it must be a regular file of the
// calling user.
#pragma once

#include <string>

#include "rtl/posix_io.h"

namespace kx {

class SingleInstanceLock {
 public:
  enum class Result {
    Running,         // this copy holds the lock
    AlreadyRunning,  // refused: another copy runs and no parameter was given
    OpenFailed,      // the lock file cannot be opened or is not ours
    LockFailed,      // the lock test itself failed
  };

  // The lock file's path for a program name (Windows-1252).
  static std::string LockFileName(const std::string& appName);
  // Opens the lock file and takes the lock as described above.
  Result Acquire(const std::string& appName, bool withParameters);
  // Whether this object holds the lock.
  bool Held() const { return fd_.get() >= 0; }
  // Releases the lock.
  void Release() { fd_.close(); }

 private:
  rtl::UniqueFd fd_;  // the lock file; closing it releases the lock
};

}  // namespace kx

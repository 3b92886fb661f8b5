// Single-instance guard on an OFD lock (F_OFD_SETLK): the lock belongs to
// the open file description, so it is not shared with other descriptors of
// this process and goes away when the descriptor is closed or the process
// ends, however it ends.
#include "kxlib/start/single_instance.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <utility>

#include "rtl/encoding.h"
#include "rtl/strutils.h"

namespace kx {

namespace {

// Sets a whole-file lock of the given type; wait: block until granted.
int SetLock(int fd, short type, bool wait) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = 0;
  lock.l_len = 0;
  for (;;) {
    if (::fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &lock) == 0) return 0;
    if (errno != EINTR) return errno;
  }
}

}  // namespace

std::string SingleInstanceLock::LockFileName(const std::string& appName) {
  const std::string name = rtl::cp1252ToUtf8(appName);
  const char* runtimeDir = std::getenv("XDG_RUNTIME_DIR");
  if (runtimeDir != nullptr && runtimeDir[0] == '/') return std::string(runtimeDir) + "/" + name + ".lock";
  return "/tmp/" + name + "-" + rtl::IntToStr(static_cast<long long>(::geteuid())) + ".lock";
}

SingleInstanceLock::Result SingleInstanceLock::Acquire(const std::string& appName, bool withParameters) {
  Release();
  const std::string path = LockFileName(appName);
  rtl::UniqueFd holder(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  const int fd = holder.get();
  if (fd < 0) return Result::OpenFailed;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) return Result::OpenFailed;

  const int err = SetLock(fd, F_WRLCK, false);
  if (err == 0) {
    // First copy: keep the lock as a shared one (the conversion is atomic).
    if (SetLock(fd, F_RDLCK, false) != 0) return Result::LockFailed;
  } else if (err == EAGAIN || err == EACCES) {
    if (!withParameters) return Result::AlreadyRunning;
    if (SetLock(fd, F_RDLCK, true) != 0) return Result::LockFailed;
  } else {
    return Result::LockFailed;
  }
  fd_ = std::move(holder);
  return Result::Running;
}

}  // namespace kx

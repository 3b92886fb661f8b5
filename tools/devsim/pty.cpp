// Pseudo-terminal opening and the atomic symbolic link.
#include "tools/devsim/pty.h"

#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <vector>

namespace devsim {
namespace {

// Reads errno at the moment of the throw, so call it straight after the failing system call,
// before anything that may overwrite errno.
[[noreturn]] void Fail(const std::string& what) { throw std::system_error(errno, std::generic_category(), what); }

}  // namespace

Fd& Fd::operator=(Fd&& other) noexcept {
  // Without this test a self-move would close the descriptor and then take back -1.
  if (this != &other) {
    reset();
    fd_ = other.release();
  }
  return *this;
}

void Fd::reset() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

Pty Pty::Open() {
  Pty pty;
  pty.master_ = Fd(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
  if (pty.master_.get() < 0) Fail("posix_openpt");
  if (::grantpt(pty.master_.get()) != 0 || ::unlockpt(pty.master_.get()) != 0) Fail("unlockpt");
  char name[128];
  if (::ptsname_r(pty.master_.get(), name, sizeof name) != 0) Fail("ptsname");
  pty.slavePath_ = name;
  pty.keptSlave_ = Fd(::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC));
  if (pty.keptSlave_.get() < 0) Fail(pty.slavePath_);
  termios tio{};
  if (::tcgetattr(pty.keptSlave_.get(), &tio) != 0) Fail("tcgetattr");
  ::cfmakeraw(&tio);
  if (::tcsetattr(pty.keptSlave_.get(), TCSANOW, &tio) != 0) Fail("tcsetattr");
  // Simulator reads and writes the master until the call fails, holding its mutex; a blocking
  // master would stall the polling thread and every caller.
  const int flags = ::fcntl(pty.master_.get(), F_GETFL);
  if (flags < 0 || ::fcntl(pty.master_.get(), F_SETFL, flags | O_NONBLOCK) != 0) Fail("fcntl");
  return pty;
}

void PointLink(const std::string& link, const std::string& target) {
  // The temporary link sits in the same directory as link, so rename() stays on one file system
  // and swaps it in a single step. For link "/tmp/dev" and process 812 it is
  // "/tmp/dev.devsim.812".
  const std::string temp = link + ".devsim." + std::to_string(::getpid());
  ::unlink(temp.c_str());
  if (::symlink(target.c_str(), temp.c_str()) != 0) Fail(link);
  if (::rename(temp.c_str(), link.c_str()) != 0) {
    const int saved = errno;
    ::unlink(temp.c_str());
    errno = saved;
    Fail(link);
  }
}

void RemoveLinkIfOurs(const std::string& link, const std::string& target) {
  // readlink() cuts off silently at the buffer's end. With room beyond target's length, a longer
  // path still comes back longer and compares unequal, instead of passing as its own prefix.
  std::vector<char> buf(target.size() + 2);
  const ssize_t n = ::readlink(link.c_str(), buf.data(), buf.size());
  if (n >= 0 && std::string(buf.data(), static_cast<std::size_t>(n)) == target) ::unlink(link.c_str());
}

}  // namespace devsim

// Atomic whole-file replace. The temporary file is created with O_EXCL
// under a random name rather than mkstemp, so that a new file's mode passes
// through the umask like any other created file.
#include "rtl/file_replace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <exception>
#include <random>
#include <string>

#include "rtl/posix_io.h"
#include "rtl/strutils.h"

namespace rtl {

namespace {

// "<name>.<16 hex digits>.tmp" beside path.
std::filesystem::path TempPathFor(const std::filesystem::path& path, std::mt19937_64& random) {
  std::filesystem::path tmp = path;
  tmp += "." + IntToHex(static_cast<long long>(random()), 16) + ".tmp";
  return tmp;
}

std::mt19937_64 Seeded() {
  std::uint64_t seed = 0;
  try {
    std::random_device rd;
    seed = (static_cast<std::uint64_t>(rd()) << 32) ^ rd();
  } catch (const std::exception&) {
    seed = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  }
  return std::mt19937_64(seed ^ static_cast<std::uint64_t>(::getpid()));
}

// Creates a fresh temporary file beside path; fd < 0 on failure.
UniqueFd CreateTemp(const std::filesystem::path& path, mode_t mode, std::filesystem::path& tmp) {
  std::mt19937_64 random = Seeded();
  for (int attempt = 0; attempt < 100; ++attempt) {
    tmp = TempPathFor(path, random);
    UniqueFd fd(::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode));
    if (fd.get() >= 0 || errno != EEXIST) return fd;
  }
  return UniqueFd();
}

// Gives the temporary file the old file's owner (where permitted) and mode.
bool KeepOwnerAndMode(int fd, const struct stat& old) {
  if (old.st_uid != ::geteuid() || old.st_gid != ::getegid()) {
    // Needs the right to give files away; without it the file stays ours.
    [[maybe_unused]] const int ignored = ::fchown(fd, old.st_uid, old.st_gid);
  }
  // After the chown, which may clear the set-id bits.
  return ::fchmod(fd, old.st_mode & 07777) == 0;
}

}  // namespace

bool ReplaceFileAtomically(const std::filesystem::path& path, std::string_view bytes,
                           mode_t newFileMode, const std::function<void()>& beforeRename) {
  std::filesystem::path tmp;
  UniqueFd fd = CreateTemp(path, newFileMode, tmp);
  if (fd.get() < 0) return false;

  bool ok = true;
  try {
    struct stat old {};
    if (::stat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode)) ok = KeepOwnerAndMode(fd.get(), old);
    ok = ok && WriteAll(fd.get(), bytes) && ::fsync(fd.get()) == 0;
    ok = fd.close() && ok;
    if (ok && beforeRename) beforeRename();
    ok = ok && ::rename(tmp.c_str(), path.c_str()) == 0;
  } catch (...) {
    ::unlink(tmp.c_str());
    throw;
  }
  if (!ok) {
    const int error = errno;
    ::unlink(tmp.c_str());
    errno = error;
    return false;
  }

  // The rename reaches the disk with the folder's entries.
  const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : ".";
  const UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() >= 0) ::fsync(dir.get());
  return true;
}

}  // namespace rtl

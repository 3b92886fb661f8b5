// TPosixFile: open with share-mode locks, pread/pwrite loops, the write-fault
// hook, and the volume's file size limit.
#include "db/storage/container/posix_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>
#include <utility>

#include "db/storage/container/usfs_state.h"

namespace usfs {

namespace {

// Wraps one descriptor so that opening honours share modes and reading and writing use explicit
// offsets. Open checks the marks other holders have set on the bytes below, sets its own and then
// keeps the descriptor, whose closing drops them all. Writes and truncations pass WriteFault
// before they touch the file, so a test hook can count them or break a chosen one. LockByte offers
// timed locks on the same descriptor, and the free function at the end asks the volume for its
// size limit.
constexpr off_t kOpenForRead = kShareBase + 0;
constexpr off_t kOpenForWrite = kShareBase + 1;
constexpr off_t kDenyRead = kShareBase + 2;
constexpr off_t kDenyWrite = kShareBase + 3;
constexpr off_t kGate = kShareBase + 4;

constexpr auto kRetryPause = std::chrono::milliseconds(20);

// Sets or clears a lock on one byte, starting over when a signal interrupts the call, and returns
// 0 or the errno value. The lock belongs to the open file description, so two opens within one
// process conflict just as two processes do.
int Lock(int fd, short type, off_t offset, bool wait) {
  struct flock fl = {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = offset;
  fl.l_len = 1;
  int rc;
  do {
    rc = fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &fl);
  } while (rc != 0 && errno == EINTR);
  return rc == 0 ? 0 : errno;
}

// Whether another open file description holds a lock on the byte.
bool HeldByOthers(int fd, off_t offset) {
  struct flock fl = {};
  // Asking for a write lock finds shared and exclusive holders alike; locks of this same
  // description do not count as conflicts.
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = offset;
  fl.l_len = 1;
  if (fcntl(fd, F_OFD_GETLK, &fl) != 0) return false;
  return fl.l_type != F_UNLCK;
}

// Counts one write; returns an errno value when the hook breaks it.
// growing (asked only then) tells whether the write would grow the file.
template <typename Growing>
int WriteFault(Growing growing) {
  TWriteFaultHook& hook = State().WriteFault;
  ++hook.WriteCount;
  if (State().BeforeWrite) State().BeforeWrite(hook.WriteCount);
  // The count went up above, so with FailAt 3 the first two writes pass, the third breaks and
  // later ones pass again. Zero or less breaks none.
  if (hook.FailAt <= 0 || hook.WriteCount != hook.FailAt) return 0;
  // The process ends here before a byte of this write reaches the file.
  if (hook.Action == TWriteFaultAction::Kill) raise(SIGKILL);
  return growing() ? ENOSPC : EIO;
}

}  // namespace

// The source is left with -1, so a descriptor has one owner and is closed once.
TPosixFile::TPosixFile(TPosixFile&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

TPosixFile& TPosixFile::operator=(TPosixFile&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

TPosixFile::~TPosixFile() { Close(); }

int TPosixFile::Open(const std::string& path, const TPosixOpenMode& mode) {
  Close();
  if (path.find('\0') != std::string::npos) return ENOENT;
  if (mode.Write && State().WriteFault.DenyWriteOpen) return EACCES;
  // An existing file is truncated only after the share check allows it.
  int flags = (mode.Write ? O_RDWR : O_RDONLY) | O_CLOEXEC | (mode.Create ? O_CREAT : 0);
  int fd;
  do {
    fd = ::open(path.c_str(), flags, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return errno;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return EISDIR;
  }

  // The gate needs a write lock, so a reader takes it through a second
  // description opened for writing when it may; else it checks ungated.
  int gateFd = mode.Write ? fd : ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(mode.WaitMs);
  int rc;
  for (;;) {
    // Checking the others and setting the own marks must be one step under the gate. Without it
    // two opens could each find no conflict and both go ahead. This wait has no deadline, as the
    // gate is held just for the few calls below.
    bool gated = gateFd >= 0 && Lock(gateFd, F_WRLCK, kGate, true) == 0;
    // Each mode is checked in both directions. An open for writing fails when someone denies
    // writing, and an open that denies writing fails when someone has the file open for writing.
    bool conflict = HeldByOthers(fd, kDenyRead) || (mode.Write && HeldByOthers(fd, kDenyWrite)) ||
                    (mode.DenyRead && HeldByOthers(fd, kOpenForRead)) ||
                    (mode.DenyWrite && HeldByOthers(fd, kOpenForWrite));
    rc = conflict ? EBUSY : 0;
    // The marks are shared locks, so several holders can set the same byte. If one of them fails,
    // closing fd below drops those already set.
    if (rc == 0) rc = Lock(fd, F_RDLCK, kOpenForRead, false);
    if (rc == 0 && mode.Write) rc = Lock(fd, F_RDLCK, kOpenForWrite, false);
    if (rc == 0 && mode.DenyRead) rc = Lock(fd, F_RDLCK, kDenyRead, false);
    if (rc == 0 && mode.DenyWrite) rc = Lock(fd, F_RDLCK, kDenyWrite, false);
    if (gated) Lock(gateFd, F_UNLCK, kGate, false);
    // Just a share conflict is tried again; other errors end the loop. With WaitMs 0 the deadline
    // has passed already, so there is one try.
    if (!conflict || std::chrono::steady_clock::now() >= deadline) break;
    std::this_thread::sleep_for(kRetryPause);
  }
  // Closing this second descriptor leaves the marks on fd in place, since they belong to fd's own
  // description.
  if (gateFd >= 0 && gateFd != fd) ::close(gateFd);
  if (rc != 0) {
    ::close(fd);
    return rc;
  }
  fd_ = fd;
  if (mode.Create && st.st_size > 0) {
    rc = Truncate(0);
    if (rc != 0) {
      Close();
      return rc;
    }
  }
  posix_fadvise(fd_, 0, 0, POSIX_FADV_RANDOM);
  return 0;
}

void TPosixFile::Close() {
  if (fd_ >= 0) ::close(fd_);  // drops this description's share locks
  fd_ = -1;
}

std::int64_t TPosixFile::ReadAt(void* buffer, std::int64_t count, std::int64_t offset) {
  if (fd_ < 0 || count < 0 || offset < 0) {
    errno = EBADF;
    return -1;
  }
  auto* p = static_cast<char*>(buffer);
  std::int64_t done = 0;
  while (done < count) {
    // One pread call moves slightly less than 2 GiB at most on Linux, so large requests go in
    // steps of up to 1 GiB; 3 GiB takes at least three calls.
    std::int64_t chunk = count - done > (1 << 30) ? (1 << 30) : count - done;
    if (offset > INT64_MAX - done) break;
    ssize_t n = pread(fd_, p + done, static_cast<size_t>(chunk), static_cast<off_t>(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      // Bytes already read win over the error, so the caller sees a short count and not -1.
      return done > 0 ? done : -1;
    }
    if (n == 0) break;
    done += n;
  }
  return done;
}

std::int64_t TPosixFile::WriteAt(const void* buffer, std::int64_t count, std::int64_t offset) {
  if (fd_ < 0 || count < 0 || offset < 0 || offset > INT64_MAX - count) {
    errno = fd_ < 0 ? EBADF : EINVAL;
    return -1;
  }
  // Returns before the hook, so an empty write is not counted.
  if (count == 0) return 0;
  auto growing = [&] {
    const std::int64_t size = Size();
    return size >= 0 && offset + count > size;
  };
  // One call counts as one write, however many pwrite calls the loop below needs.
  if (int fault = WriteFault(growing); fault != 0) {
    errno = fault;
    return -1;
  }
  const auto* p = static_cast<const char*>(buffer);
  std::int64_t done = 0;
  while (done < count) {
    std::int64_t chunk = count - done > (1 << 30) ? (1 << 30) : count - done;
    ssize_t n = pwrite(fd_, p + done, static_cast<size_t>(chunk), static_cast<off_t>(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return done > 0 ? done : -1;
    }
    if (n == 0) break;
    done += n;
  }
  return done;
}

std::int64_t TPosixFile::Size() const {
  struct stat st;
  if (fd_ < 0 || fstat(fd_, &st) != 0) return -1;
  return st.st_size;
}

int TPosixFile::Truncate(std::int64_t size) {
  if (fd_ < 0) return EBADF;
  if (size < 0) return EINVAL;
  auto growing = [&] {
    const std::int64_t old = Size();
    return old >= 0 && size > old;
  };
  if (int fault = WriteFault(growing); fault != 0) {
    errno = fault;
    return fault;
  }
  int rc;
  do {
    rc = ftruncate(fd_, static_cast<off_t>(size));
  } while (rc != 0 && errno == EINTR);
  return rc == 0 ? 0 : errno;
}

int TPosixFile::DataSync() {
  if (fd_ < 0) return EBADF;
  // Counted before the fault test, so a sync that the hook fails counts too.
  ++State().WriteFault.SyncCount;
  if (const int fault = State().WriteFault.SyncError; fault != 0) {
    errno = fault;
    return fault;
  }
  return fdatasync(fd_) == 0 ? 0 : errno;
}

// Polls because the blocking form of the lock call has no timeout. At least one try is made, even
// with waitMs 0.
int TPosixFile::LockByte(std::int64_t offset, bool exclusive, int waitMs) {
  if (fd_ < 0) return EBADF;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
  for (;;) {
    const int rc = Lock(fd_, exclusive ? F_WRLCK : F_RDLCK, static_cast<off_t>(offset), false);
    // These two codes mean that another holder is in the way; any other result, success included,
    // goes back at once.
    if (rc != EAGAIN && rc != EACCES) return rc;
    if (std::chrono::steady_clock::now() >= deadline) return EBUSY;
    std::this_thread::sleep_for(kRetryPause);
  }
}

void TPosixFile::UnlockByte(std::int64_t offset) {
  if (fd_ >= 0) Lock(fd_, F_UNLCK, static_cast<off_t>(offset), false);
}

std::int64_t GetMaxFileSizeForVolume(const std::string& path) {
  constexpr long kMsdosMagic = 0x4d44;  // vfat and msdos
  struct statfs fs;
  bool ok = path.find('\0') == std::string::npos && statfs(path.c_str(), &fs) == 0;
  if (!ok) {
    // A file about to be created: ask its folder.
    auto slash = path.rfind('/');
    // For example, "/a/b.dat" asks "/a", "/b.dat" asks "/" and "b.dat" asks the current folder.
    std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    ok = folder.find('\0') == std::string::npos && statfs(folder.c_str(), &fs) == 0;
  }
  if (!ok) return 0;
  if (static_cast<long>(fs.f_type) == kMsdosMagic) return INT64_C(4294967295);
  return INT64_C(9223372036854775806);
}

}  // namespace usfs

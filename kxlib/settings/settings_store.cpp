// Locked, reloading, atomically replacing writes of the settings file.
#include "kxlib/settings/settings_store.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "kxlib/base/kx_state.h"
#include "kxlib/base/posix_io.h"
#include "rtl/encoding.h"
#include "rtl/exceptions.h"

namespace kx {

namespace {

[[noreturn]] void CreateFailed(const std::filesystem::path& path) {
  throw rtl::EFCreateError("Datei " + rtl::utf8ToCp1252(path.string()) +
                           " kann nicht erstellt werden");
}

// Holds an exclusive flock on "<file>.lock" while it lives.
class FileLock {
 public:
  explicit FileLock(const std::filesystem::path& file) {
    const std::string lockName = file.string() + ".lock";
    UniqueFd fd(::open(lockName.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (fd.get() < 0) CreateFailed(lockName);
    while (::flock(fd.get(), LOCK_EX) != 0) {
      if (errno != EINTR) CreateFailed(lockName);
    }
    fd_ = fd.release();
  }
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  ~FileLock() { ::close(fd_); }  // closing releases the flock

 private:
  int fd_ = -1;
};

}  // namespace

FileIdentity IdentityOf(const std::filesystem::path& path) {
  struct stat st {};
  FileIdentity id;
  if (::stat(path.c_str(), &st) != 0) return id;
  id.exists = true;
  id.device = static_cast<std::uint64_t>(st.st_dev);
  id.inode = static_cast<std::uint64_t>(st.st_ino);
  id.size = static_cast<std::int64_t>(st.st_size);
  id.mtimeSec = static_cast<std::int64_t>(st.st_mtim.tv_sec);
  id.mtimeNsec = static_cast<std::int64_t>(st.st_mtim.tv_nsec);
  return id;
}

void ReplaceFileAtomically(const std::filesystem::path& path, std::string_view bytes) {
  const std::filesystem::path folder =
      path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
  std::string tmpName = (folder / (path.filename().string() + ".XXXXXX")).string();
  std::vector<char> buffer(tmpName.begin(), tmpName.end());
  buffer.push_back('\0');
  UniqueFd fd(::mkostemp(buffer.data(), O_CLOEXEC));
  if (fd.get() < 0) CreateFailed(path);
  tmpName.assign(buffer.data());
  bool renamed = false;
  try {
    struct stat old {};
    if (::stat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode)) {
      ::fchmod(fd.get(), old.st_mode & 07777);
      if (old.st_uid != ::geteuid() || old.st_gid != ::getegid()) {
        // Keeping the owner needs the right to give files away; without it
        // the replacement belongs to us, with the old mode.
        [[maybe_unused]] const int ignored = ::fchown(fd.get(), old.st_uid, old.st_gid);
      }
    } else {
      ::fchmod(fd.get(), 0600);
    }
    if (!WriteAll(fd.get(), bytes) || ::fsync(fd.get()) != 0) CreateFailed(path);
    if (::close(fd.release()) != 0) CreateFailed(path);
    if (const auto& hook = State().Settings.BeforeReplace) hook();
    if (::rename(tmpName.c_str(), path.c_str()) != 0) CreateFailed(path);
    renamed = true;
    UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() >= 0) ::fsync(dir.get());
  } catch (...) {
    if (!renamed) ::unlink(tmpName.c_str());
    throw;
  }
}

SettingsFile::SettingsFile(std::filesystem::path fileName) : fileName_(std::move(fileName)) {
  Load();
}

void SettingsFile::Load() {
  const FileIdentity before = IdentityOf(fileName_);
  IniFile ini(fileName_);
  ini_ = std::move(ini);
  identity_ = before;
  diskText_.reset();
  if (before.exists) diskText_ = ini_.ToText();
}

void SettingsFile::RefreshIfChanged() {
  if (IdentityOf(fileName_) == identity_) return;
  try {
    Load();
  } catch (const rtl::Exception&) {
    // Unreadable for now: keep what we have.
  }
}

bool SettingsFile::Change(const std::function<void(IniFile&)>& change) {
  try {
    FileLock lock(fileName_);
    if (IdentityOf(fileName_) != identity_) Load();
    change(ini_);
    const std::string text = ini_.ToText();
    if (diskText_ && *diskText_ == text) return true;
    ReplaceFileAtomically(fileName_, rtl::cp1252ToUtf8(text));
    identity_ = IdentityOf(fileName_);
    diskText_ = text;
    return true;
  } catch (const rtl::Exception&) {
    return false;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace kx

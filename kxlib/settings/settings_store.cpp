// Locked, reloading, atomically replacing writes of the settings file.
#include "kxlib/settings/settings_store.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <cerrno>
#include <string>

#include "kxlib/base/kx_state.h"
#include "rtl/encoding.h"
#include "rtl/exceptions.h"
#include "rtl/file_replace.h"
#include "rtl/posix_io.h"

namespace kx {

namespace {

[[noreturn]] void CreateFailed(const std::filesystem::path& path) {
  throw rtl::EFCreateError("Datei " + rtl::utf8ToCp1252(path.string()) +
                           " kann nicht erstellt werden");
}

// Holds an exclusive flock on "<file>.lock" while it lives.
class FileLock {
 public:
  // The lock sits on a separate file because every write replaces the settings file by a rename: a
  // lock on the settings file itself would stay with the old inode and no longer hold off the next
  // writer.
  explicit FileLock(const std::filesystem::path& file) {
    const std::string lockName = file.string() + ".lock";
    fd_ = rtl::UniqueFd(::open(lockName.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (fd_.get() < 0) CreateFailed(lockName);
    // A signal may interrupt the wait, so EINTR tries again; other errors give up.
    while (::flock(fd_.get(), LOCK_EX) != 0) {
      if (errno != EINTR) CreateFailed(lockName);
    }
  }

 private:
  rtl::UniqueFd fd_;  // closing releases the flock
};

}  // namespace

// A failed stat gives the default identity with exists false, so two looks at an absent file
// compare equal.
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
  if (!rtl::ReplaceFileAtomically(path, bytes, 0600, State().Settings.BeforeReplace)) CreateFailed(path);
}

SettingsFile::SettingsFile(std::filesystem::path fileName) : fileName_(std::move(fileName)) {
  Load();
}

void SettingsFile::Load() {
  // Taken before reading: if the file changes during the read, the stored identity is the older
  // one and the next comparison reloads.
  const FileIdentity before = IdentityOf(fileName_);
  // Read into a local object first, so a throwing read leaves ini_, identity_ and diskText_ as
  // they were.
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
    // An absent file has no diskText_, so even an empty object is written then.
    if (diskText_ && *diskText_ == text) return true;
    // If this throws, ini_ keeps the change while diskText_ stays old, so the next Change or Sync
    // sees a difference and writes again.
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

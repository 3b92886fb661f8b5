// The settings file on disk and its in-memory object, shared safely between
// processes: every change runs under an exclusive flock on "<file>.lock",
// reloads the object when the file was replaced or changed since it was read
// (device, inode, size, mtime), applies the one change and replaces the file
// atomically (temporary file in the same folder, fsync, rename, fsync of the
// folder), keeping mode and owner; a new file gets mode 0600.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "kxlib/settings/ini_file.h"

namespace kx {

// What tells two versions of a file apart without reading it.
struct FileIdentity {
  bool exists = false;
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::int64_t size = 0;
  std::int64_t mtimeSec = 0;
  std::int64_t mtimeNsec = 0;
  bool operator==(const FileIdentity&) const = default;
};
FileIdentity IdentityOf(const std::filesystem::path& path);

// Replaces path by bytes atomically (see above). rtl::EFCreateError on
// failure, the old file then unchanged. Runs kx::State().Settings.BeforeReplace
// (a test seam) just before the rename.
void ReplaceFileAtomically(const std::filesystem::path& path, std::string_view bytes);

class SettingsFile {
 public:
  // Reads the file (absent: empty object); rtl::EFOpenError when unreadable.
  explicit SettingsFile(std::filesystem::path fileName);

  const IniFile& Ini() const { return ini_; }
  const std::filesystem::path& FileName() const { return fileName_; }
  // Reloads when the file on disk is no longer the one read (errors ignored).
  void RefreshIfChanged();
  // Under the lock: reload when changed, apply change, write the file when its
  // text differs from what is on disk. True when the disk then holds the object.
  bool Change(const std::function<void(IniFile&)>& change);
  // Change without a change: writes what the disk lacks.
  bool Sync() { return Change([](IniFile&) {}); }

 private:
  void Load();
  std::filesystem::path fileName_;
  IniFile ini_;
  FileIdentity identity_;                // of the file as last read or written
  std::optional<std::string> diskText_;  // its text then; nullopt: absent
};

}  // namespace kx

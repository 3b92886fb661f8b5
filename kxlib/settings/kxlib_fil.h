// KXLIB_FIL: the two file routines of the settings update merge, and the
// path helpers every file name passes (native form, look-up ignoring case). The delete
// retries with escalating means and tells the user about each failure; it
// reaches the file system through FileOps so that tests can make a delete
// fail (a process running as root may delete anything). File names are
// Windows-1252 texts with "$" aliases; "\" counts as "/".
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace kx {

// File attributes as the routines show them (POSIX mode bits mapped).
inline constexpr std::uint32_t kAttrReadOnly = 0x01;   // no owner write permission
inline constexpr std::uint32_t kAttrHidden = 0x02;     // name begins with "."
inline constexpr std::uint32_t kAttrSystem = 0x04;     // never set here
inline constexpr std::uint32_t kAttrDirectory = 0x10;

// The file operations DeleteFileMitRetries uses; paths are native (UTF-8).
class FileOps {
 public:
  virtual ~FileOps() = default;
  // Deletes one file; true on success.
  virtual bool remove(const std::string& path) = 0;
  // The attributes above; 0 when the file cannot be examined.
  virtual std::uint32_t attributes(const std::string& path) = 0;
  // Clearing read-only (bits 0..2 cleared) gives the owner write permission.
  virtual bool setAttributes(const std::string& path, std::uint32_t attributes) = 0;
};

// The real file system.
class PosixFileOps : public FileOps {
 public:
  bool remove(const std::string& path) override;
  std::uint32_t attributes(const std::string& path) override;
  bool setAttributes(const std::string& path, std::uint32_t attributes) override;
};

// The operations in use (kept in kx::State(); the real ones after a reset).
FileOps& Files();
// Installs operations; nullptr goes back to the real ones.
void SetFiles(std::shared_ptr<FileOps> ops);

// A Windows-1252 file name as a native path: rtl::ToSlashes, then UTF-8.
std::string NativePath(std::string_view fileName);
// The look-up of every named file (scripts, reports, databases): name in
// folder as written when it exists, else the folder's first entry whose
// name equals it ignoring ASCII case (entries read as UTF-8 when valid,
// else byte for byte). folder + "/" + the name as found (no second "/"
// after a folder ending in one; "" folder: the current folder, and the
// result is the name alone); "" when no regular file matches.
std::string FindFileIgnoringCase(std::string_view folder, std::string_view name);

// Deletes one file: delete; notice, clear read-only/hidden/system, delete;
// notice, delete once more; notice. True when one of the deletes succeeded.
bool DeleteFileMitRetries(std::string_view FileName);
// Copies Source to Target, expanding an SZDD file; any other file is copied
// unchanged. False when Source cannot be read, Target cannot be written, or
// an SZDD file expands to fewer bytes than its header announces.
bool CopyFileLZ(std::string_view Source, std::string_view Target);

}  // namespace kx

// TDiskFile, TDiskPlainFileSystem and TTemporaryPlainFileSystem over POSIX.
#include "db/storage/files/disk_file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <memory>
#include <vector>

#include "db/storage/container/system_reason.h"
#include "db/storage/container/usfs_names.h"
#include "db/storage/container/usfs_state.h"
#include "rtl/encoding.h"
#include "rtl/exceptions.h"

namespace db {

namespace {

// Implements table files in a disk folder over usfs::TPosixFile, with names converted between
// Windows-1252 and UTF-8 at the disk boundary. A file system resolves a name to a disk path, makes
// a TDiskFile, opens it and adopts it; from then on FindOpenFile knows it by name. TDiskFile keeps
// its own position and passes it to each read and write. The plain file system frees a file on
// CloseFile, while the temporary one keeps it open for reuse and relies on the Temporary flag to
// have Close unlink it. Renames and replacements sync contents and folder only when SyncWrites is
// on.
std::string ToDisk(std::string_view name) { return rtl::cp1252ToUtf8(name); }

std::string FromDisk(std::string_view name) {
  // A name that is not valid UTF-8 is taken byte for byte, so it can still be compared and listed.
  return rtl::isValidUtf8(name) ? rtl::utf8ToCp1252(name) : std::string(name);
}

// Turns "data\db" into "data/db/". An empty name stays empty, and the folder calls below then use
// ".".
std::string FolderOf(std::string name) {
  std::replace(name.begin(), name.end(), '\\', '/');
  if (!name.empty() && name.back() != '/') name += '/';
  return name;
}

bool Exists(const std::string& diskPath) {
  struct stat st;
  // lstat does not follow links, so a dangling symbolic link also counts as an existing name.
  return lstat(diskPath.c_str(), &st) == 0;
}

// rename that never replaces an existing target.
bool RenameNoReplace(const std::string& from, const std::string& to) {
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  // Only these two errors mean that the flag or the call is unsupported. Any other, such as EEXIST
  // for a taken target, is final.
  if (errno != EINVAL && errno != ENOSYS) return false;
  // File systems without the flag: link and unlink never replace either.
  if (link(from.c_str(), to.c_str()) != 0) return false;
  unlink(from.c_str());
  return true;
}

bool SyncPath(const std::string& diskPath) {
  usfs::TPosixFile f;
  return f.Open(diskPath, {}) == 0 && f.DataSync() == 0;
}

// Errors after which an open for writing is tried again for reading only.
bool WriteRefused(int error) { return error == EACCES || error == EROFS || error == EPERM || error == EBUSY; }

std::string Quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

}  // namespace

// --- TDiskFile ---

TDiskFile::TDiskFile(TDiskPlainFileSystem& fileSystem, bool exclusive, bool readOnly, std::string fileName)
    : TAbstractFile(fileSystem, exclusive, readOnly, std::move(fileName)), folder_(fileSystem.Folder()) {}

TDiskFile::~TDiskFile() {
  try {
    // Close rethrows a failed flush, and an exception must not leave a destructor.
    Close();
  } catch (...) {
  }
}

void TDiskFile::SetExclusive(bool value) {
  if (value == Exclusive()) return;
  // Stored before the reopening, because Open builds its share mode from Exclusive(). A file that
  // is not open just keeps the flag for its next Open.
  StoreExclusive(value);
  ReopenKeeping();
}

void TDiskFile::SetReadOnly(bool value) {
  if (value == ReadOnly()) return;
  StoreReadOnly(value);
  ReopenKeeping();
}

void TDiskFile::ReopenKeeping() {
  if (!IsOpen()) return;
  // A temporary file must survive its own reopening.
  const bool temporary = Temporary();
  // Close unlinks a file whose Temporary flag is set, so the flag is off during the reopening and
  // restored on both ways out.
  SetTemporary(false);
  try {
    Reopen();
  } catch (...) {
    SetTemporary(temporary);
    throw;
  }
  SetTemporary(temporary);
}

void TDiskFile::SetSize(std::int64_t size) {
  // A negative size gives EINVAL and a closed file EBADF. Seek also moves the position, so after
  // SetSize(100) the file is 100 bytes long and the position is 100, wherever it was before.
  const int rc = size < 0 ? EINVAL : Seek(size, 0) < 0 ? EBADF : file_.Truncate(position_);
  if (rc != 0)
    throw rtl::EInOutError("Cannot set the size of file " + Quoted(folder_ + FileName()) + ": " + std::strerror(rc));
}

std::int64_t TDiskFile::GetSize() { return IsOpen() ? file_.Size() : -1; }

void TDiskFile::Close() {
  if (!IsOpen()) return;
  // Closed also when the sync fails; the failure is raised after.
  std::exception_ptr failure;
  try {
    Flush();
  } catch (...) {
    failure = std::current_exception();
  }
  file_.Close();
  // Uses diskPath_, which MoveTo keeps current, so a renamed temporary file is removed under its
  // new name.
  if (Temporary()) unlink(diskPath_.c_str());
  if (failure) std::rethrow_exception(failure);
}

void TDiskFile::Flush() {
  if (!IsOpen() || !FileSystem().SyncWrites()) return;
  const auto fail = [&](int error) {
    throw rtl::EWriteError(
        usfs::WithSystemReason("Cannot flush file " + Quoted(folder_ + FileName()) + " to disk", error));
  };
  if (const int rc = file_.DataSync(); rc != 0) fail(rc);
  // A file made by this open is found after a power loss only once its
  // folder entry is on disk too.
  if (created_) {
    if (const int rc = static_cast<TDiskPlainFileSystem&>(FileSystem()).SyncFolder(); rc != 0) fail(rc);
    // Cleared only after the folder sync succeeded, so a failed one is tried again by the next
    // flush.
    created_ = false;
  }
}

void TDiskFile::Open(bool create) {
  const std::string fullName = folder_ + FileName();
  const auto fail = [&]() -> void {
    if (create) throw rtl::EFCreateError("Cannot create file " + Quoted(fullName));
    throw rtl::EFOpenError("Cannot open file " + Quoted(fullName));
  };
  file_.Close();
  position_ = 0;
  // Checked before any path is built, so a name that is not plain never reaches the disk.
  if (!IsPlainFileName(FileName())) fail();
  diskPath_ = static_cast<TDiskPlainFileSystem&>(FileSystem()).DiskPathOf(FileName());
  usfs::TPosixOpenMode mode;
  mode.Write = !ReadOnly();
  mode.DenyRead = mode.DenyWrite = Exclusive();
  mode.Create = create;
  const int rc = file_.Open(diskPath_, mode);
  if (rc == 0) {
    created_ = create;
    return;
  }
  // The second attempt is only for an existing file that was to be written. Creating, or opening
  // for reading only, fails at once.
  if (create || ReadOnly() || !WriteRefused(rc)) fail();
  // Lets the caller learn from ReadOnly() that writing was refused; it is set back below if
  // reading fails as well.
  StoreReadOnly(true);
  mode.Write = false;
  if (file_.Open(diskPath_, mode) == 0) return;
  StoreReadOnly(false);
  fail();
}

std::int64_t TDiskFile::Read(void* buffer, std::int64_t count) {
  if (!IsOpen() || count < 0) return -1;
  const std::int64_t n = file_.ReadAt(buffer, count, position_);
  // Moves by the bytes really read: a request for 100 that yields 40 advances by 40, and an end of
  // file or an error leaves the position alone.
  if (n > 0) position_ += n;
  return n;
}

std::int64_t TDiskFile::Seek(std::int64_t offset, int origin) {
  if (!IsOpen()) return -1;
  std::int64_t base = 0;
  if (origin == 1) base = position_;
  else if (origin == 2) base = file_.Size();
  else if (origin != 0) return -1;
  // Refuses a sum above INT64_MAX before it is formed. A negative offset cannot overflow because
  // base is at least 0 here. Targets past the end of the file are allowed.
  if (base < 0 || (offset > 0 && base > INT64_MAX - offset)) return -1;
  const std::int64_t target = base + offset;
  if (target < 0) return -1;
  position_ = target;
  return position_;
}

std::int64_t TDiskFile::Write(const void* buffer, std::int64_t count) {
  if (!IsOpen() || count < 0) return -1;
  // A write of no bytes cuts or extends the file to the position: at position 300 a file of 1000
  // bytes becomes 300 bytes long.
  if (count == 0) return file_.Truncate(position_) == 0 ? 0 : -1;
  const std::int64_t n = file_.WriteAt(buffer, count, position_);
  if (n > 0) position_ += n;
  return n;
}

bool TDiskFile::MoveTo(const std::string& newName, bool replace) {
  auto& fs = static_cast<TDiskPlainFileSystem&>(FileSystem());
  if (!IsPlainFileName(newName) || !IsOpen()) return false;
  const TAbstractFile* other = fs.FindOpenFile(newName);
  // Without replace, a name held by another open file is refused before the disk is touched.
  if (other != nullptr && other != this && !replace) return false;
  std::string target = fs.DiskPathOf(newName);
  const bool sameFile = target == diskPath_;
  // DiskPathOf ignores case, so moving "Data.tmp" to "DATA.TMP" finds the file itself. The path is
  // built again from the new name to carry the new case.
  if (sameFile) target = rtl::cp1252ToUtf8(fs.Folder() + newName);  // a change of case only
  if (replace && !sameFile) {
    if (rename(diskPath_.c_str(), target.c_str()) != 0) return false;
  } else if (!RenameNoReplace(diskPath_, target)) {
    return false;
  }
  // The descriptor stays valid across the rename, but Close unlinks by path and so needs the new
  // one.
  diskPath_ = target;
  SetFileName(newName);
  return true;
}

// --- TDiskPlainFileSystem ---

TDiskPlainFileSystem::TDiskPlainFileSystem(std::string folderName, TFileStoreMode storeMode)
    : TAbstractPlainFileSystem(folderName, storeMode), folder_(FolderOf(std::move(folderName))) {}

// The files are freed here, not left to the base destructor, because closing one can call
// SyncFolder, which needs folder_ still alive.
TDiskPlainFileSystem::~TDiskPlainFileSystem() { FreeAllFiles(); }

std::string TDiskPlainFileSystem::DiskPathOf(std::string_view fileName) const {
  const std::string folder = ToDisk(folder_);
  std::string given = folder + ToDisk(fileName);
  // An exact match wins over entries that differ in case. Otherwise a request for "orders.dat"
  // finds "ORDERS.DAT" through the scan below.
  if (Exists(given)) return given;
  std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(folder.empty() ? "." : folder.c_str()), closedir);
  if (!dir) return given;
  while (const dirent* e = readdir(dir.get())) {
    // Returns the entry's own bytes, not a converted name, so the path also works for names that
    // are not valid UTF-8.
    if (usfs::SameName(FromDisk(e->d_name), fileName)) return folder + e->d_name;
  }
  return given;
}

bool TDiskPlainFileSystem::IsRegularFile(const std::string& diskPath) {
  struct stat st;
  // stat follows links, unlike Exists: a link to a regular file passes, a dangling one does not.
  return stat(diskPath.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool TDiskPlainFileSystem::IsOpenAnywhere(const std::string& diskPath) {
  usfs::TPosixFile probe;
  usfs::TPosixOpenMode mode;
  mode.DenyRead = mode.DenyWrite = true;
  // Asks for an open that denies others both reading and writing, which collides with any current
  // holder. Errors other than EBUSY, such as a missing file, count as not open.
  return probe.Open(diskPath, mode) == EBUSY;
}

int TDiskPlainFileSystem::SyncFolder() const {
  const std::string folder = ToDisk(folder_);
  const int fd = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  ++usfs::State().WriteFault.SyncCount;
  // A SyncError that is set stands in for the result of fsync; the attempt has been counted by
  // then.
  if (const int fault = usfs::State().WriteFault.SyncError; fault != 0) {
    close(fd);
    return fault;
  }
  // errno is read before close, which could overwrite it.
  const int rc = fsync(fd) == 0 ? 0 : errno;
  close(fd);
  return rc;
}

TFileRef TDiskPlainFileSystem::OpenNew(const std::string& fileName, bool create, bool readOnly, bool exclusive,
                                       bool temporary) {
  auto file = std::make_unique<TDiskFile>(*this, exclusive, readOnly, fileName);
  // The flag is set before Open, yet a failed open removes nothing, because Close returns early
  // for a file that is not open. Adopt comes last, so only files that opened are registered.
  file->SetTemporary(temporary);
  file->Open(create);
  return Adopt(std::move(file));
}

TFileRef TDiskPlainFileSystem::OpenFile(const std::string& fileName, bool create, bool readOnly, bool exclusive) {
  if (FindOpenFile(fileName) != nullptr)
    throw rtl::EFOpenError("TDiskPlainFileSystem.OpenFile - File " + Quoted(folder_ + fileName) +
                           " is already open.");
  return OpenNew(fileName, create, readOnly, exclusive, false);
}

void TDiskPlainFileSystem::CloseFile(TAbstractFile& file) { FreeFile(file); }

bool TDiskPlainFileSystem::DeleteFile(const std::string& fileName) {
  if (!IsPlainFileName(fileName) || FindOpenFile(fileName) != nullptr) return false;
  const std::string path = DiskPathOf(fileName);
  // POSIX would unlink a file that is in use, so holders outside this file system have to be
  // looked for explicitly.
  if (!IsRegularFile(path) || IsOpenAnywhere(path)) return false;
  return unlink(path.c_str()) == 0;
}

bool TDiskPlainFileSystem::RenameFile(const std::string& oldName, const std::string& newName) {
  if (!IsPlainFileName(oldName) || !IsPlainFileName(newName)) return false;
  if (FindOpenFile(oldName) != nullptr || FindOpenFile(newName) != nullptr) return false;
  const std::string from = DiskPathOf(oldName);
  if (!IsRegularFile(from) || IsOpenAnywhere(from)) return false;
  std::string to = DiskPathOf(newName);
  if (to == from) to = ToDisk(folder_ + newName);  // a change of case only
  // An existing target makes this return false, so newName needs no check of its own.
  return RenameNoReplace(from, to);
}

bool TDiskPlainFileSystem::FileExists(const std::string& fileName) {
  return IsPlainFileName(fileName) && IsRegularFile(DiskPathOf(fileName));
}

void TDiskPlainFileSystem::GetFileNames(const std::string& extension, rtl::TStringList& list) {
  list.Clear();
  const std::string folder = ToDisk(folder_);
  std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(folder.empty() ? "." : folder.c_str()), closedir);
  if (!dir) return;
  std::vector<std::string> names;
  while (const dirent* e = readdir(dir.get())) {
    const std::string name = FromDisk(e->d_name);
    // The length test keeps the subtraction below from wrapping: a name of 2 characters with an
    // extension of 4 would give a huge start index.
    if (name.size() < extension.size() || name == "." || name == "..") continue;
    if (!usfs::SameName(std::string_view(name).substr(name.size() - extension.size()), extension)) continue;
    if (!IsRegularFile(folder + e->d_name)) continue;
    const auto dot = name.rfind('.');
    // Only the part after the last dot goes: "a.b.dat" is listed as "a.b".
    names.push_back(dot == std::string::npos ? name : name.substr(0, dot));
  }
  // readdir promises no order, so the list is sorted by the container's name comparison.
  std::sort(names.begin(), names.end(), [](const auto& a, const auto& b) { return usfs::CompareNames(a, b) < 0; });
  for (auto& n : names) list.Add(std::move(n));
}

bool TDiskPlainFileSystem::ReplaceFile(const std::string& tempName, const std::string& name) {
  if (!IsPlainFileName(tempName) || !IsPlainFileName(name)) return false;
  if (FindOpenFile(tempName) != nullptr || FindOpenFile(name) != nullptr) return false;
  const std::string from = DiskPathOf(tempName);
  const std::string to = DiskPathOf(name);
  // Equal paths mean that both names reach the same entry, for example when they differ only in
  // case.
  if (from == to || !IsRegularFile(from) || IsOpenAnywhere(from)) return false;
  if (Exists(to) && (!IsRegularFile(to) || IsOpenAnywhere(to))) return false;
  // The contents must be on disk before the rename, or a power loss could leave the final name on
  // data never written.
  if (SyncWrites() && !SyncPath(from)) return false;
  if (rename(from.c_str(), to.c_str()) != 0) return false;
  // The replacement is already in place here, so the result of this sync does not change the
  // answer.
  if (SyncWrites()) SyncFolder();
  return true;
}

// --- TTemporaryPlainFileSystem ---

TTemporaryPlainFileSystem::TTemporaryPlainFileSystem(std::string folderName, TFileStoreMode storeMode)
    : TDiskPlainFileSystem(std::move(folderName), storeMode) {}

TTemporaryPlainFileSystem::~TTemporaryPlainFileSystem() { FreeAllFiles(); }

TFileRef TTemporaryPlainFileSystem::OpenFile(const std::string& fileName, bool create, bool readOnly,
                                             bool exclusive) {
  if (TAbstractFile* open = FindOpenFile(fileName)) {
    if (create) open->SetSize(0);
    open->SetPosition(0);
    return Share(*open);
  }
  return OpenNew(fileName, create, readOnly, exclusive, true);
}

void TTemporaryPlainFileSystem::CloseFile(TAbstractFile&) {}

bool TTemporaryPlainFileSystem::DeleteFile(const std::string& fileName) {
  if (TAbstractFile* open = FindOpenFile(fileName)) {
    FreeFile(*open);  // closing removes it from the disk
    return true;
  }
  return TDiskPlainFileSystem::DeleteFile(fileName);
}

bool TTemporaryPlainFileSystem::RenameFile(const std::string& oldName, const std::string& newName) {
  if (TAbstractFile* open = FindOpenFile(oldName)) {
    // A name already on disk is refused unless it is the old name in another case, which MoveTo
    // handles.
    if (Exists(DiskPathOf(newName)) && !usfs::SameName(oldName, newName)) return false;
    return static_cast<TDiskFile*>(open)->MoveTo(newName, false);
  }
  return TDiskPlainFileSystem::RenameFile(oldName, newName);
}

bool TTemporaryPlainFileSystem::ReplaceFile(const std::string& tempName, const std::string& name) {
  TAbstractFile* source = FindOpenFile(tempName);
  if (source == nullptr) return TDiskPlainFileSystem::ReplaceFile(tempName, name);
  if (!IsPlainFileName(name) || usfs::SameName(tempName, name)) return false;
  // Looked up before the move, since afterwards the source carries this name too.
  TAbstractFile* target = FindOpenFile(name);
  if (SyncWrites()) source->Flush();
  // The rename unlinks the target's old contents; closing it must not
  // remove the name that now holds the new ones.
  if (target != nullptr) target->SetTemporary(false);
  if (!static_cast<TDiskFile*>(source)->MoveTo(name, true)) {
    // The target keeps its name after a failed move, so it must again be removed on closing.
    if (target != nullptr) target->SetTemporary(true);
    return false;
  }
  if (target != nullptr) FreeFile(*target);
  if (SyncWrites()) SyncFolder();
  return true;
}

}  // namespace db

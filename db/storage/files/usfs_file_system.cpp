// TUSFSFile and TUSFSPlainFileSystem over TUSingleFileSystem.
#include "db/storage/files/usfs_file_system.h"

#include <algorithm>
#include <climits>
#include <exception>
#include <vector>

#include <cerrno>

#include "db/storage/container/directory.h"
#include "db/storage/container/system_reason.h"
#include "db/storage/container/usfs_names.h"
#include "db/storage/container/usfs_state.h"
#include "rtl/encoding.h"
#include "rtl/exceptions.h"

namespace db {

namespace {

// Access and sharing are separate bits joined by Open: read-write is 0x12 when exclusive and 0x42
// when shared.
constexpr std::uint16_t kModeRead = 0;
constexpr std::uint16_t kModeReadWrite = 2;
constexpr std::uint16_t kModeExclusive = 0x10;
constexpr std::uint16_t kModeDenyNone = 0x40;
constexpr std::int32_t kAnyAttr = 0x3F;
constexpr std::int64_t kChunk = 1 << 30;  // largest count one container call takes

}  // namespace

TUSFSFile::TUSFSFile(usfs::TUSingleFileSystem& container, bool exclusive, bool readOnly, std::string fileName,
                     TUSFSPlainFileSystem& fileSystem)
    : TAbstractFile(fileSystem, exclusive, readOnly, std::move(fileName)), container_(&container) {}

// Close can rethrow a failed sync, and an exception leaving a destructor ends the program. After
// FreeFile has closed the file this call does nothing.
TUSFSFile::~TUSFSFile() {
  try {
    Close();
  } catch (...) {
  }
}

void TUSFSFile::SetExclusive(bool value) {
  if (value == Exclusive()) return;
  // Stored before Reopen because Open builds the share bits from it; the container learns of them
  // only at FileOpen.
  StoreExclusive(value);
  if (IsOpen()) Reopen();
}

// A change reaches an open file by reopening it. Asking for write access may still end with
// ReadOnly() true, because Open falls back to reading when the container refuses.
void TUSFSFile::SetReadOnly(bool value) {
  if (value == ReadOnly()) return;
  StoreReadOnly(value);
  if (IsOpen()) Reopen();
}

void TUSFSFile::SetSize(std::int64_t size) {
  if (!IsOpen() || size < 0 || container_->FileSetSize(handle_, size) != size)
    throw rtl::EInOutError("Cannot set the size of file \"" + prefix_ + FileName() + "\"");
}

void TUSFSFile::Close() {
  if (!IsOpen()) return;
  // Closed also when the sync fails; the failure is raised after.
  std::exception_ptr failure;
  try {
    Flush();
  } catch (...) {
    failure = std::current_exception();
  }
  container_->FileClose(handle_);
  // Reset before the rethrow, so IsOpen() is false for whoever catches the failure and a second
  // Close returns at once.
  handle_ = -1;
  if (failure) std::rethrow_exception(failure);
}

// Flushes the whole container, not just this file's data.
void TUSFSFile::Flush() {
  errno = 0;
  if (!container_->Flush())
    throw rtl::EWriteError(usfs::WithSystemReason("Cannot flush file \"" + prefix_ + FileName() + "\" to disk", errno));
}

// Creating uses the fixed create mode, so the exclusive and read-only flags affect only the
// opening of an existing file. On failure fail() throws, so no path returns without a valid
// handle.
void TUSFSFile::Open(bool create) {
  const std::string path = prefix_ + FileName();
  const auto fail = [&]() -> void {
    if (create) throw rtl::EFCreateError("Cannot create file \"" + path + "\"");
    throw rtl::EFOpenError("Cannot open file \"" + path + "\"");
  };
  // An old handle must be closed first, as the assignment below would lose it.
  if (IsOpen()) Close();
  if (!IsPlainFileName(FileName())) fail();
  const std::uint16_t share = Exclusive() ? kModeExclusive : kModeDenyNone;
  const std::uint16_t mode = create ? usfs::kCreateMode : static_cast<std::uint16_t>((ReadOnly() ? kModeRead : kModeReadWrite) | share);
  handle_ = container_->FileOpen(path, mode);
  if (handle_ >= 0) return;
  if (create || ReadOnly()) fail();
  // Writing refused (a read-only container): open for reading, as a
  // write-protected disk file is; ReadOnly tells the caller.
  StoreReadOnly(true);
  handle_ = container_->FileOpen(path, kModeRead | share);
  if (handle_ >= 0) return;
  // Puts back the requested access, so a failed open does not leave the object marked read-only.
  StoreReadOnly(false);
  fail();
}

// The container counts in int, so a large request is split: 2.5 GiB becomes two calls of 1 GiB and
// one of half. The first call that moves nothing ends the loop, and the short count makes
// ReadBuffer raise.
std::int64_t TUSFSFile::Read(void* buffer, std::int64_t count) {
  if (!IsOpen() || count < 0) return -1;
  auto* p = static_cast<std::uint8_t*>(buffer);
  std::int64_t done = 0;
  while (done < count) {
    const int n = container_->FileRead(handle_, p + done, static_cast<int>(std::min(count - done, kChunk)));
    if (n <= 0) break;
    done += n;
  }
  return done;
}

// Every origin is turned into an absolute position so the target can be checked before the final
// move. In a 100-byte file, offset -150 from the end gives 100 - 150 = -50 and is refused with -1.
std::int64_t TUSFSFile::Seek(std::int64_t offset, int origin) {
  if (!IsOpen() || origin < 0 || origin > 2) return -1;
  const std::int64_t current = container_->FileSeek(handle_, 1, 0);
  const std::int64_t base = origin == 0 ? 0 : origin == 1 ? current : container_->FileSeek(handle_, 2, 0);
  // The limit is tested by subtraction because the sum itself could overflow.
  if ((offset > 0 && base > INT64_MAX - offset) || base + offset < 0) {
    // Finding the end for origin 2 has already moved the container's position, so a refused seek
    // must put it back.
    container_->FileSeek(handle_, 0, current);
    return -1;
  }
  return container_->FileSeek(handle_, 0, base + offset);
}

std::int64_t TUSFSFile::Write(const void* buffer, std::int64_t count) {
  if (!IsOpen() || count < 0) return -1;
  const auto* p = static_cast<const std::uint8_t*>(buffer);
  std::int64_t done = 0;
  while (done < count) {
    const int n = container_->FileWrite(handle_, p + done, static_cast<int>(std::min(count - done, kChunk)));
    if (n <= 0) break;
    done += n;
  }
  return done;
}

TUSFSPlainFileSystem::TUSFSPlainFileSystem(const std::string& fileName, bool createNew, bool inMemory, bool readOnly,
                                           usfs::TDatabaseFileMode fileMode, TFileStoreMode storeMode,
                                           const std::string& password)
    : TAbstractPlainFileSystem(fileName, storeMode), readOnly_(readOnly), inMemory_(inMemory) {
  // createNew takes precedence over readOnly.
  const std::uint16_t mode = createNew ? usfs::kCreateMode : readOnly ? kUsfsModeReadShared : kUsfsModeWriteDenyWrite;
  const usfs::TPageGeometry g = usfs::GeometryOf(fileMode);
  usfs::State().CurrentExtentPageCount = g.ExtentPageCount;
  // Only the container gets the name as UTF-8; Name() keeps the bytes as passed in.
  container_ = std::make_unique<usfs::TUSingleFileSystem>(rtl::cp1252ToUtf8(fileName), mode, inMemory, password, "",
                                                          "", g.PageSize, g.ExtentPageCount, -1);
  // The container may turn out read-only although writing was asked for, so its answer is merged
  // in.
  readOnly_ = readOnly_ || container_->ReadOnly();
}

// Closing a file calls into container_, so the files must go while it still exists; the base
// destructor runs after it is destroyed.
TUSFSPlainFileSystem::~TUSFSPlainFileSystem() { FreeAllFiles(); }

// One file object per name, compared with case folded. Open runs before Adopt, so a failed open
// throws without leaving an entry in the list. A name that is not plain also fails in Open.
TFileRef TUSFSPlainFileSystem::OpenFile(const std::string& fileName, bool create, bool readOnly, bool exclusive) {
  if (FindOpenFile(fileName) != nullptr)
    throw rtl::EFOpenError("TUSFSPlainFileSystem.OpenFile - File \"" + fileName + "\" is already open.");
  auto file = std::make_unique<TUSFSFile>(*container_, exclusive, readOnly, fileName, *this);
  file->Open(create);
  return Adopt(std::move(file));
}

void TUSFSPlainFileSystem::CloseFile(TAbstractFile& file) { FreeFile(file); }

bool TUSFSPlainFileSystem::DeleteFile(const std::string& fileName) {
  return IsPlainFileName(fileName) && container_->DeleteFile(fileName);
}

bool TUSFSPlainFileSystem::RenameFile(const std::string& oldName, const std::string& newName) {
  if (!IsPlainFileName(oldName) || !IsPlainFileName(newName)) return false;
  // An existing target blocks the rename unless it is the same name under the case fold, which
  // lets "data" become "DATA".
  if (container_->FileExists(newName) && !usfs::SameName(oldName, newName)) return false;
  return container_->RenameFile(oldName, newName);
}

bool TUSFSPlainFileSystem::FileExists(const std::string& fileName) {
  return IsPlainFileName(fileName) && container_->FileExists(fileName);
}

// The extension is given with its dot, as ".dat" makes the pattern "\*.dat". Only the last dot
// cuts, so "a.b.dat" is listed as "a.b".
void TUSFSPlainFileSystem::GetFileNames(const std::string& extension, rtl::TStringList& list) {
  list.Clear();
  std::vector<std::string> names;
  usfs::TSearchRec rec;
  for (int rc = container_->FindFirst("\\*" + extension, kAnyAttr, rec); rc == 0; rc = container_->FindNext(rec)) {
    if ((rec.Attr & usfs::kDirectoryAttr) != 0) continue;
    const auto dot = rec.Name.rfind('.');
    std::string name = dot == std::string::npos ? rec.Name : rec.Name.substr(0, dot);
    // Names that differ only in case or in the dropped extension count as one, and the first
    // spelling found is kept.
    if (std::none_of(names.begin(), names.end(), [&](const auto& n) { return usfs::SameName(n, name); }))
      names.push_back(std::move(name));
  }
  container_->FindClose(rec);
  for (auto& n : names) list.Add(std::move(n));
}

bool TUSFSPlainFileSystem::ReplaceFile(const std::string& tempName, const std::string& name) {
  if (!IsPlainFileName(tempName) || !IsPlainFileName(name)) return false;
  // Either file being open refuses the swap, since its object would still hold a handle to the old
  // contents.
  if (FindOpenFile(tempName) != nullptr || FindOpenFile(name) != nullptr) return false;
  const bool done = container_->FileExists(name) ? container_->ReplaceFile(tempName, name)
                                                 : container_->RenameFile(tempName, name);
  if (done) container_->Flush();
  return done;
}

void TUSFSPlainFileSystem::SetSyncWrites(bool value) {
  TAbstractPlainFileSystem::SetSyncWrites(value);
  // The page manager has its own flag; setting only the base one would change what SyncWrites()
  // reports but not what the container does.
  container_->PageManager().SyncWrites = value;
}

}  // namespace db

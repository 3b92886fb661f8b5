// TMemoryFile and TMemoryPlainFileSystem.
#include "db/storage/files/memory_file_system.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "db/storage/container/usfs_names.h"
#include "rtl/exceptions.h"

namespace db {

namespace {

// Keeps table files as byte vectors inside the objects a file system has registered. A file exists
// for as long as its object is registered, whether or not a user has closed it through the file
// system, so look-up, deletion and renaming all work on FindOpenFile alone. OpenFile either shares
// the registered object, rewound to the start, or creates and adopts a new one. TMemoryFile treats
// an empty stream_ as closed, and its reads, writes and seeks then return -1.
std::string_view ExtensionOf(std::string_view name) {
  const auto dot = name.rfind('.');
  // The dot belongs to the extension: "orders.idx" gives ".idx", and a name without a dot gives an
  // empty view.
  return dot == std::string_view::npos ? std::string_view() : name.substr(dot);
}

}  // namespace

void TMemoryFile::SetSize(std::int64_t size) {
  if (!stream_ || size < 0) throw rtl::EInOutError("Cannot set the size of file \"" + FileName() + "\"");
  stream_->resize(static_cast<std::size_t>(size));
  // Shrinking pulls the position back, so 500 becomes 100 for a size of 100. Growing adds zero
  // bytes and leaves the position alone.
  position_ = std::min(position_, size);
}

void TMemoryFile::Open(bool create) {
  if (!create) throw rtl::EFOpenError("TMemoryFile.Open - File cannot be open, only creation is available.");
  // Always starts with a new empty buffer, dropping any earlier contents.
  stream_.emplace();
  position_ = 0;
}

std::int64_t TMemoryFile::Read(void* buffer, std::int64_t count) {
  if (!stream_ || count < 0) return -1;
  const auto size = static_cast<std::int64_t>(stream_->size());
  // The position may lie past the end after a Seek. With 100 bytes, position 150 reads 0, and
  // position 90 with count 50 reads 10.
  const std::int64_t n = position_ >= size ? 0 : std::min(count, size - position_);
  if (n > 0) std::memcpy(buffer, stream_->data() + position_, static_cast<std::size_t>(n));
  position_ += n;
  return n;
}

std::int64_t TMemoryFile::Seek(std::int64_t offset, int origin) {
  if (!stream_) return -1;
  std::int64_t base = 0;
  if (origin == 1) base = position_;
  else if (origin == 2) base = static_cast<std::int64_t>(stream_->size());
  else if (origin != 0) return -1;
  // Tested before adding, as signed overflow is undefined. A negative offset cannot overflow
  // because base is never negative.
  if (offset > 0 && base > INT64_MAX - offset) return -1;
  if (base + offset < 0) return -1;
  position_ = base + offset;
  return position_;
}

std::int64_t TMemoryFile::Write(const void* buffer, std::int64_t count) {
  if (!stream_ || count < 0) return -1;
  if (count == 0) return 0;
  if (position_ > INT64_MAX - count) return -1;
  const std::int64_t end = position_ + count;
  // A gap before the position is filled with zeros: size 10, position 20 and count 5 give 25
  // bytes, with 10 to 19 zero. The data pointer is taken only afterwards, since resize may move
  // the buffer.
  if (end > static_cast<std::int64_t>(stream_->size())) stream_->resize(static_cast<std::size_t>(end));
  std::memcpy(stream_->data() + position_, buffer, static_cast<std::size_t>(count));
  position_ = end;
  return count;
}

void TMemoryFile::MoveContentsTo(TMemoryFile& other) {
  other.stream_ = std::move(stream_);
  other.position_ = 0;
  // A moved-from optional still holds a value, so without the reset this file would go on
  // reporting itself as open.
  stream_.reset();
  position_ = 0;
}

TMemoryPlainFileSystem::TMemoryPlainFileSystem(std::string name, TFileStoreMode storeMode)
    : TAbstractPlainFileSystem(std::move(name), storeMode) {}

TMemoryPlainFileSystem::~TMemoryPlainFileSystem() { FreeAllFiles(); }

TFileRef TMemoryPlainFileSystem::OpenFile(const std::string& fileName, bool create, bool readOnly, bool exclusive) {
  if (!IsPlainFileName(fileName)) {
    if (create) throw rtl::EFCreateError("Cannot create file \"" + fileName + "\"");
    throw rtl::EFOpenError("Cannot open file \"" + fileName + "\"");
  }
  if (TAbstractFile* open = FindOpenFile(fileName)) {
    if (!open->IsOpen()) open->Open(true);  // closed by a holder: its data are gone
    if (create) open->SetSize(0);
    open->SetPosition(0);
    open->SetReadOnly(readOnly);
    return Share(*open);
  }
  auto file = std::make_unique<TMemoryFile>(*this, exclusive, readOnly, fileName);
  // Throws for a missing file when create is false. Adopt is then not reached, so no empty entry
  // is left behind.
  file->Open(create);
  return Adopt(std::move(file));
}

void TMemoryPlainFileSystem::CloseFile(TAbstractFile&) {}

bool TMemoryPlainFileSystem::DeleteFile(const std::string& fileName) {
  TAbstractFile* file = IsPlainFileName(fileName) ? FindOpenFile(fileName) : nullptr;
  if (file == nullptr) return false;
  FreeFile(*file);
  return true;
}

bool TMemoryPlainFileSystem::RenameFile(const std::string& oldName, const std::string& newName) {
  if (!IsPlainFileName(oldName) || !IsPlainFileName(newName)) return false;
  TAbstractFile* file = FindOpenFile(oldName);
  if (file == nullptr) return false;
  const TAbstractFile* other = FindOpenFile(newName);
  // Finding the file itself is allowed, which permits a change of case only.
  if (other != nullptr && other != file) return false;
  file->SetFileName(newName);
  return true;
}

bool TMemoryPlainFileSystem::FileExists(const std::string& fileName) {
  return IsPlainFileName(fileName) && FindOpenFile(fileName) != nullptr;
}

void TMemoryPlainFileSystem::GetFileNames(const std::string& extension, rtl::TStringList& list) {
  list.Clear();
  std::vector<std::string> names;
  ForEachFile([&](const TAbstractFile& f) {
    // The whole extension is compared, ignoring case, and the names are listed in the order
    // ForEachFile visits them, without sorting.
    if (usfs::SameName(ExtensionOf(f.FileName()), extension)) names.push_back(f.FileName());
  });
  for (auto& n : names) list.Add(std::move(n));
}

bool TMemoryPlainFileSystem::ReplaceFile(const std::string& tempName, const std::string& name) {
  if (!IsPlainFileName(tempName) || !IsPlainFileName(name) || usfs::SameName(tempName, name)) return false;
  auto* source = static_cast<TMemoryFile*>(FindOpenFile(tempName));
  if (source == nullptr) return false;
  auto* target = static_cast<TMemoryFile*>(FindOpenFile(name));
  if (target == nullptr) {
    source->SetFileName(name);
    return true;
  }
  // The target object stays registered and takes over the contents, so references to it see the
  // new data; the emptied source is then freed.
  source->MoveContentsTo(*target);
  FreeFile(*source);
  return true;
}

}  // namespace db

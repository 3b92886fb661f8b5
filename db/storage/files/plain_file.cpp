// TAbstractFile's shared operations and the file list of
// TAbstractPlainFileSystem.
#include "db/storage/files/plain_file.h"

#include <algorithm>
#include <cerrno>
#include <exception>
#include <vector>

#include "db/storage/container/usfs_names.h"
#include "db/storage/container/system_reason.h"
#include "db/storage/engine_state.h"
#include "rtl/exceptions.h"

namespace db {

// The ".." test looks anywhere in the name, so "a..b" is refused as well as "../x". Characters are
// compared as unsigned bytes; where char is signed, an accented letter would otherwise count as
// negative and fall below 0x20.
bool IsPlainFileName(std::string_view name) {
  if (name.empty() || name == "." || name.find("..") != std::string_view::npos) return false;
  return std::none_of(name.begin(), name.end(), [](char c) {
    const auto b = static_cast<unsigned char>(c);
    return b < 0x20 || b == 0x7F || c == '/' || c == '\\';
  });
}

TAbstractFile::TAbstractFile(TAbstractPlainFileSystem& fileSystem, bool exclusive, bool readOnly,
                             std::string fileName)
    : fileName_(std::move(fileName)), exclusive_(exclusive), readOnly_(readOnly), fileSystem_(&fileSystem) {}

TAbstractFile::~TAbstractFile() = default;

std::int64_t TAbstractFile::GetSize() {
  const std::int64_t position = Seek(0, 1);
  const std::int64_t size = Seek(0, 2);
  Seek(position, 0);
  return size;
}

void TAbstractFile::ReadBuffer(void* buffer, std::int64_t count) {
  if (count != 0 && Read(buffer, count) != count) throw rtl::EReadError("TAbstractFile.ReadBuffer - Stream read error");
}

void TAbstractFile::WriteBuffer(const void* buffer, std::int64_t count) {
  if (count == 0) return;
  // Cleared first so that an error left by an earlier call is not given as the reason for this
  // short write.
  errno = 0;
  if (Write(buffer, count) != count)
    throw rtl::EWriteError(usfs::WithSystemReason("TAbstractFile.WriteBuffer - Stream write error", errno));
}

// With a count, copying starts at the source's current position; the target is written from its
// own position and is not cut afterwards. 150000 bytes go through as 61440, 61440 and 27120. A
// source that ends early raises EReadError with the earlier chunks already written.
std::int64_t TAbstractFile::CopyFrom(TAbstractFile& source, std::int64_t count) {
  if (count == 0) {
    source.SetPosition(0);
    count = source.GetSize();
  }
  std::vector<std::uint8_t> buffer(static_cast<std::size_t>(std::clamp<std::int64_t>(count, 0, kCopyBufferSize)));
  for (std::int64_t left = count; left > 0;) {
    const std::int64_t n = std::min<std::int64_t>(left, kCopyBufferSize);
    source.ReadBuffer(buffer.data(), n);
    WriteBuffer(buffer.data(), n);
    left -= n;
  }
  return count;
}

void TAbstractFile::Reopen() {
  // Read before Close, since the position belongs to the open handle. An exception from Close or
  // Open leaves it unrestored.
  const std::int64_t position = GetPosition();
  Close();
  Open(false);
  SetPosition(position);
}

TAbstractPlainFileSystem::TAbstractPlainFileSystem(std::string name, TFileStoreMode storeMode)
    : name_(std::move(name)), storeMode_(storeMode) {}

// Derived members are already gone here, so a class whose files need them to close must have
// emptied the list in its own destructor.
TAbstractPlainFileSystem::~TAbstractPlainFileSystem() { FreeAllFiles(); }

TAbstractFile* TAbstractPlainFileSystem::FindOpenFile(std::string_view fileName) const {
  for (const auto& f : openFiles_)
    if (usfs::SameName(f->FileName(), fileName)) return f.get();
  return nullptr;
}

void TAbstractPlainFileSystem::FreeFile(TAbstractFile& file) {
  auto it = std::find_if(openFiles_.begin(), openFiles_.end(), [&](const auto& f) { return f.get() == &file; });
  if (it == openFiles_.end()) return;
  // Taken out before erase, which would otherwise destroy the object, and unlisted before Close,
  // so a Close that throws still leaves the entry removed and the object freed. FreeAllFiles
  // relies on this to end its loop.
  std::unique_ptr<TAbstractFile> owned = std::move(*it);
  openFiles_.erase(it);
  owned->Close();
}

TFileRef TAbstractPlainFileSystem::Adopt(std::unique_ptr<TAbstractFile> file) {
  TAbstractFile* raw = file.get();
  openFiles_.push_back(std::move(file));
  return Share(*raw);
}

// shared_from_this needs a shared_ptr owner, so no handle can be made inside a file system's
// constructor.
TFileRef TAbstractPlainFileSystem::Share(TAbstractFile& file) { return TFileRef(shared_from_this(), &file); }

void TAbstractPlainFileSystem::FreeAllFiles() {
  while (!openFiles_.empty()) {
    try {
      FreeFile(*openFiles_.front());
    } catch (const std::exception& e) {
      NotifyError(e.what());  // runs in destructors: nobody to raise to
    }
  }
}

std::vector<std::uint8_t> ReadWholeFile(TAbstractFile& file) {
  const std::int64_t size = file.GetSize();
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(std::max<std::int64_t>(size, 0)));
  file.SetPosition(0);
  if (!bytes.empty()) file.ReadBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
  return bytes;
}

}  // namespace db

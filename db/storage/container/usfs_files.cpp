// Physical part files and the logical multi-part container stream.
#include "db/storage/container/usfs_files.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string_view>

#include "db/storage/container/system_reason.h"
#include "db/storage/container/usfs_state.h"
#include "rtl/exceptions.h"
#include "rtl/strutils.h"

namespace usfs {

namespace {

constexpr int kCopyBufferSize = 61440;
constexpr int kScanChunk = 65535;
constexpr std::size_t kSignatureLength = 8;
// Part header layout as used below: the signature in bytes 0 to 7, the part size limit as a 64-bit
// integer in bytes 8 to 15, then the name of the next part from byte 16.
constexpr std::size_t kNextNameOffset = 16;
constexpr std::size_t kNextNameSize = 261;

// Assembles the value from the highest byte down, so the stored order is little-endian whatever
// the host uses: bytes 00 10 followed by six zeros give 4096.
std::int64_t LoadInt64(const std::uint8_t* p) {
  std::uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = v << 8 | p[i];
  return static_cast<std::int64_t>(v);
}

void StoreInt64(std::uint8_t* p, std::int64_t value) {
  auto v = static_cast<std::uint64_t>(value);
  for (int i = 0; i < 8; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// New position for Seek, or -1 for a negative or overflowing target.
std::int64_t SeekTarget(std::int64_t base, std::int64_t offset) {
  std::int64_t target;
  if (__builtin_add_overflow(base, offset, &target) || target < 0) return -1;
  return target;
}

bool FileExists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

// The name ends at the first zero byte or after 261 bytes, so a field without a terminator is not
// read past its end. An empty result marks the last part of a chain.
std::string NextName(const std::uint8_t* header) {
  const char* p = reinterpret_cast<const char*>(header + kNextNameOffset);
  return std::string(p, strnlen(p, kNextNameSize));
}

bool HasPartSignature(const std::uint8_t* header) {
  return std::memcmp(header, kPartSignature, kSignatureLength) == 0;
}

}  // namespace

// Accepts a name only if it cannot lead out of the container's folder, because OpenPartFiles and
// DeleteAllPartFiles append names read from headers to that folder. Both slashes, the colon and
// control bytes are refused.
bool IsBarePartName(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return false;
  return std::none_of(name.begin(), name.end(), [](char c) {
    // Plain char may be signed; without the cast, bytes from 128 up would compare as negative and
    // be refused as control characters.
    auto u = static_cast<unsigned char>(c);
    return c == '/' || c == '\\' || c == ':' || u < 32 || u == 127;
  });
}

std::string ExtractFileName(const std::string& path) {
  auto slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// ---- TUSFSAbstractFile ----------------------------------------------------

TUSFSAbstractFile::TUSFSAbstractFile(std::string fileName, bool exclusive, bool readOnly)
    : fileName_(std::move(fileName)), exclusive_(exclusive), readOnly_(readOnly) {}

// Measures by seeking to the end and then puts the caller's position back. TUSFSDiskFile and
// TUSFSMemoryFile answer directly instead.
std::int64_t TUSFSAbstractFile::GetSize() {
  std::int64_t pos = Seek(0, 1);
  std::int64_t size = Seek(0, 2);
  Seek(pos, 0);
  return size;
}

// All or nothing for the caller: a short read raises just like a failed one, though the bytes
// already read stay in the buffer and the position has moved.
void TUSFSAbstractFile::ReadBuffer(void* buffer, int count) {
  if (count != 0 && Read(buffer, count) != count)
    throw rtl::EReadError("TUSFSAbstractFile.ReadBuffer - Stream read error");
}

void TUSFSAbstractFile::WriteBuffer(const void* buffer, int count) {
  if (count == 0) return;
  // Cleared first so that a short write which sets no errno is not reported with the reason of
  // some earlier failure.
  errno = 0;
  if (Write(buffer, count) != count)
    throw rtl::EWriteError(WithSystemReason("TUSFSAbstractFile.WriteBuffer - Stream write error", errno));
}

// A count of 0 means the whole source from its start; any other positive count copies from the
// source's current position. Data goes to this file's current position. Returns the number of
// bytes copied, and raises if either side falls short.
std::int64_t TUSFSAbstractFile::CopyFrom(TUSFSAbstractFile& source, std::int64_t count) {
  if (count == 0) {
    source.SetPosition(0);
    count = source.GetSize();
  }
  // Also covers a source whose GetSize reports -1, such as a memory file that is not open.
  if (count <= 0) return 0;
  std::vector<std::uint8_t> buffer(static_cast<std::size_t>(std::min<std::int64_t>(count, kCopyBufferSize)));
  for (std::int64_t left = count; left > 0;) {
    int n = static_cast<int>(std::min<std::int64_t>(left, kCopyBufferSize));
    source.ReadBuffer(buffer.data(), n);
    WriteBuffer(buffer.data(), n);
    left -= n;
  }
  return count;
}

// Applies changed open flags to an open file. The position has to be saved before Close, since
// closing and opening a disk file both set it to 0.
void TUSFSAbstractFile::Reopen() {
  std::int64_t pos = GetPosition();
  Close();
  Open(false);
  SetPosition(pos);
}

// Default for files without locking: 0 means the lock was obtained, so callers need no special
// case for memory parts.
int TUSFSAbstractFile::LockByte(std::int64_t, bool, int) { return 0; }

void TUSFSAbstractFile::UnlockByte(std::int64_t) {}

// ---- TUSFSDiskFile --------------------------------------------------------

TUSFSDiskFile::TUSFSDiskFile(std::string fileName, bool exclusive, bool readOnly)
    : TUSFSAbstractFile(std::move(fileName), exclusive, readOnly) {}

TUSFSDiskFile::~TUSFSDiskFile() { Close(); }

void TUSFSDiskFile::SetExclusive(bool value) {
  if (value == Exclusive()) return;
  // The new flag must be stored before Reopen, because Open derives its mode from the stored
  // flags.
  TUSFSAbstractFile::SetExclusive(value);
  if (IsOpen()) Reopen();
}

void TUSFSDiskFile::SetReadOnly(bool value) {
  if (value == ReadOnly()) return;
  TUSFSAbstractFile::SetReadOnly(value);
  if (IsOpen()) Reopen();
}

// Opens with sharing rules taken from the flags: a writer denies other writers even when not
// exclusive, an exclusive open denies readers too, and a plain reader denies nothing. Failure
// returns false and leaves the system code in openError_.
bool TUSFSDiskFile::Open(bool create) {
  TPosixOpenMode mode;
  mode.Write = !ReadOnly();
  mode.DenyRead = Exclusive();
  mode.DenyWrite = Exclusive() || mode.Write;
  mode.Create = create;
  // Waiting applies just to writers of an existing file; creation and read-only opens do not wait.
  if (mode.Write && !create) mode.WaitMs = State().WriterWaitMs;
  position_ = 0;
  openError_ = file_.Open(FileName(), mode);
  return openError_ == 0;
}

int TUSFSDiskFile::LockByte(std::int64_t offset, bool exclusive, int waitMs) {
  return file_.LockByte(offset, exclusive, waitMs);
}

void TUSFSDiskFile::UnlockByte(std::int64_t offset) { file_.UnlockByte(offset); }

void TUSFSDiskFile::Close() {
  file_.Close();
  position_ = 0;
}

bool TUSFSDiskFile::Flush() { return file_.DataSync() == 0; }

void TUSFSDiskFile::SetSize(std::int64_t newSize) {
  if (int rc = file_.Truncate(newSize); rc != 0)
    throw rtl::EInOutError("TUSFSDiskFile.SetSize - System error. Code: " + rtl::IntToStr(rc) + ".");
  // Resizing moves the position to the new end, and TUSFSMemoryFile does the same, so callers that
  // need the old position must restore it.
  position_ = newSize;
}

std::int64_t TUSFSDiskFile::GetSize() { return file_.Size(); }

// Reads at position_, which advances by the bytes actually obtained. Returns fewer than count at
// the end of the file and -1 on an error, which leaves the position alone.
int TUSFSDiskFile::Read(void* buffer, int count) {
  if (count <= 0) return 0;
  std::int64_t n = file_.ReadAt(buffer, count, position_);
  if (n < 0) return -1;
  position_ += n;
  return static_cast<int>(n);
}

// Origin 1 counts from the current position, 2 from the end, anything else from the start. A
// target past the end is allowed; a negative one returns -1 and keeps the position.
std::int64_t TUSFSDiskFile::Seek(std::int64_t offset, int origin) {
  std::int64_t base = origin == 1 ? position_ : origin == 2 ? file_.Size() : 0;
  if (base < 0) return -1;
  std::int64_t target = SeekTarget(base, offset);
  if (target >= 0) position_ = target;
  return target;
}

int TUSFSDiskFile::Write(const void* buffer, int count) {
  if (count < 0) return 0;
  // A write of zero bytes cuts the file at the current position. WriteBuffer returns before
  // reaching this, so only a direct Write call can truncate.
  if (count == 0) {
    if (file_.Truncate(position_) != 0) return -1;
    return 0;
  }
  std::int64_t n = file_.WriteAt(buffer, count, position_);
  if (n < 0) return -1;
  position_ += n;
  return static_cast<int>(n);
}

// ---- TUSFSMemoryFile ------------------------------------------------------

bool TUSFSMemoryFile::Open(bool create) {
  if (!create)
    throw rtl::EFOpenError("TUSFSMemoryFile.Open - File cannot be open, only creation is available.");
  try {
    // Starts with a new empty vector, so any content from an earlier Open is discarded.
    stream_ = std::make_unique<std::vector<std::uint8_t>>();
  } catch (const std::bad_alloc&) {
    return false;
  }
  position_ = 0;
  return true;
}

// Frees the content. TUSFSHugeFile therefore keeps its memory parts alive instead of closing them
// when the container closes.
void TUSFSMemoryFile::Close() {
  stream_.reset();
  position_ = 0;
}

void TUSFSMemoryFile::SetSize(std::int64_t newSize) {
  if (!stream_ || newSize < 0) throw rtl::EStreamError("TUSFSMemoryFile.SetSize - Invalid stream size");
  try {
    if (static_cast<std::uint64_t>(newSize) > stream_->max_size()) throw std::bad_alloc();
    stream_->resize(static_cast<std::size_t>(newSize));
  } catch (const std::exception&) {
    throw rtl::EStreamError("Out of memory while expanding memory stream");
  }
  position_ = newSize;
}

// -1 tells a closed stream from an open, empty one; Seek from the end relies on it to fail.
std::int64_t TUSFSMemoryFile::GetSize() { return stream_ ? static_cast<std::int64_t>(stream_->size()) : -1; }

int TUSFSMemoryFile::Read(void* buffer, int count) {
  if (!stream_) return -1;
  auto size = static_cast<std::int64_t>(stream_->size());
  if (count <= 0 || position_ >= size) return 0;
  int n = static_cast<int>(std::min<std::int64_t>(count, size - position_));
  std::memcpy(buffer, stream_->data() + position_, static_cast<std::size_t>(n));
  position_ += n;
  return n;
}

std::int64_t TUSFSMemoryFile::Seek(std::int64_t offset, int origin) {
  std::int64_t base = origin == 1 ? position_ : origin == 2 ? GetSize() : 0;
  if (base < 0) return -1;
  std::int64_t target = SeekTarget(base, offset);
  if (target >= 0) position_ = target;
  return target;
}

// Overflow and lack of memory return 0 rather than raise, with position and content unchanged;
// WriteBuffer turns that into an exception.
int TUSFSMemoryFile::Write(const void* buffer, int count) {
  if (!stream_) return -1;
  if (count <= 0) return 0;
  std::int64_t end;
  if (__builtin_add_overflow(position_, static_cast<std::int64_t>(count), &end)) return 0;
  try {
    if (static_cast<std::uint64_t>(end) > stream_->max_size()) return 0;
    // Grows only when the write ends past the current size. If the position lay beyond the end,
    // the gap is filled with zeros by resize.
    if (end > static_cast<std::int64_t>(stream_->size())) stream_->resize(static_cast<std::size_t>(end));
  } catch (const std::exception&) {
    return 0;
  }
  std::memcpy(stream_->data() + position_, buffer, static_cast<std::size_t>(count));
  position_ = end;
  return count;
}

// ---- TUSFSHugeFile --------------------------------------------------------

TUSFSHugeFile::TUSFSHugeFile(std::string fileName, bool readOnly, bool exclusive, bool inMemory,
                             std::int64_t maxPartSize)
    : fileName_(std::move(fileName)), readOnly_(readOnly), exclusive_(exclusive), inMemory_(inMemory) {
  // -1 asks for the largest file the volume allows; if that is unknown, 2^31 - 1 bytes is used.
  // The limit matters for new containers, since opening an existing one replaces it with the value
  // from the first header.
  if (maxPartSize == -1) {
    maxPartSize = GetMaxFileSizeForVolume(fileName_);
    if (maxPartSize <= 0) maxPartSize = 2147483647;
  }
  if (maxPartSize < kMinPartSize)
    throw rtl::Exception("File part size is too small. Minimal part size is " + rtl::IntToStr(kMinPartSize));
  maxPartSize_ = maxPartSize;
}

TUSFSHugeFile::~TUSFSHugeFile() {
  // Close keeps the parts of a memory container for a later reopen; dropping the flag here makes
  // it release them.
  inMemory_ = false;
  Close();
}

// Keeps the trailing slash so a part name can be appended directly: "data/x.db" gives "data/", and
// a bare name gives an empty string.
std::string TUSFSHugeFile::Folder() const {
  auto slash = fileName_.rfind('/');
  return slash == std::string::npos ? std::string() : fileName_.substr(0, slash + 1);
}

std::unique_ptr<TUSFSAbstractFile> TUSFSHugeFile::MakePart(const std::string& path) const {
  if (inMemory_) return std::make_unique<TUSFSMemoryFile>(path, exclusive_, readOnly_);
  return std::make_unique<TUSFSDiskFile>(path, exclusive_, readOnly_);
}

// Maps a logical position to a part, the offset in its file and the room left there. Bytes before
// the container use up space in part 0. With p = 1000 and startOffset_ = 100, position 850 gives x
// = 950: part 0, room 50. Position 950 gives x = 1050: part 1, offset 50, room 950.
TUSFSHugeFile::TLocation TUSFSHugeFile::LocatePosition(std::int64_t pos) const {
  const std::int64_t p = PartDataSize();
  TLocation loc{};
  std::int64_t x;
  if (__builtin_add_overflow(pos, startOffset_, &x)) {
    loc.part = INT64_MAX;  // beyond every part
    return loc;
  }
  loc.part = x / p;
  if (loc.part == 0) {
    loc.offset = pos;
    loc.fileOffset = startOffset_ + kPartHeaderSize + pos;
    loc.room = p - startOffset_ - pos;
  } else {
    loc.offset = x - loc.part * p;
    loc.fileOffset = kPartHeaderSize + loc.offset;
    loc.room = p - loc.offset;
  }
  return loc;
}

// The buffer is zeroed first, so the name ends in a zero byte when shorter than its field, and
// unused header bytes have a fixed value. Longer names are cut to kMaxNextPartName.
std::vector<std::uint8_t> TUSFSHugeFile::BuildPartHeader(const std::string& nextName) const {
  std::vector<std::uint8_t> header(static_cast<std::size_t>(kPartHeaderSize), 0);
  std::memcpy(header.data(), kPartSignature, kSignatureLength);
  StoreInt64(header.data() + 8, maxPartSize_);
  std::size_t n = std::min<std::size_t>(nextName.size(), kMaxNextPartName);
  std::memcpy(header.data() + kNextNameOffset, nextName.data(), n);
  return header;
}

void TUSFSHugeFile::WritePartHeader(int index, const std::string& nextName) {
  TUSFSAbstractFile& part = *parts_[static_cast<std::size_t>(index)];
  std::int64_t pos = part.GetPosition();
  // Only the first part can have foreign bytes ahead of its header; in the others the header is at
  // offset 0.
  part.SetPosition(index == 0 ? startOffset_ : 0);
  auto header = BuildPartHeader(nextName);
  part.WriteBuffer(header.data(), static_cast<int>(header.size()));
  part.SetPosition(pos);
}

// Creates the next part and links it into the chain. The first part takes the container's own
// name; later ones append a number, starting with the part's index and skipping files that exist.
// With one part "x.db" and a file "x.db1" already there, the new part is "x.db2".
bool TUSFSHugeFile::AddPartFile() {
  std::size_t n = parts_.size();
  std::string path = fileName_;
  if (n > 0) {
    for (std::size_t k = n;; ++k) {
      path = fileName_ + rtl::IntToStr(static_cast<long long>(k));
      if (inMemory_ || !FileExists(path)) break;
    }
  }
  auto part = MakePart(path);
  if (!part->Open(true)) {
    openError_ = part->OpenError();
    return false;
  }
  parts_.push_back(std::move(part));
  try {
    // The new part gets a valid header before its predecessor names it, so the chain never points
    // to a part without one.
    WritePartHeader(static_cast<int>(n), "");
    if (n > 0) WritePartHeader(static_cast<int>(n - 1), ExtractFileName(path));
  } catch (const rtl::Exception&) {
    // A part the chain does not name is no part: drop it again.
    parts_.pop_back();
    if (!inMemory_) unlink(path.c_str());
    return false;
  }
  return true;
}

void TUSFSHugeFile::DeleteLastPartFile() {
  if (parts_.size() <= 1) throw rtl::Exception("TUSFSHugeFile.DeleteLastPartFile - No parts to delete.");
  // Copied before pop_back destroys the part object that holds the name. The file is closed by
  // then, and the new last part is rewritten with an empty next name to end the chain.
  std::string path = parts_.back()->FileName();
  parts_.pop_back();
  if (!inMemory_) unlink(path.c_str());
  WritePartHeader(static_cast<int>(parts_.size() - 1), "");
}

// Finds a container that sits behind other data in the file. A hit counts only if the part
// signature is followed, one header length later, by the container signature, so a chance match in
// the leading data is passed over. Without a hit startOffset_ stays 0 and the caller's header
// check decides.
void TUSFSHugeFile::FindStartOffset(TUSFSAbstractFile& file) {
  startOffset_ = 0;
  const std::int64_t size = file.GetSize();
  const std::string_view signature(kPartSignature, kSignatureLength);
  std::vector<char> buffer(kScanChunk);
  std::string window;  // the last 7 bytes of the previous chunk, then this chunk
  for (std::int64_t pos = 0; pos < size;) {
    file.SetPosition(pos);
    int n = file.Read(buffer.data(), kScanChunk);
    if (n <= 0) break;
    // File offset of the window's first byte. A signature at 65530 is split 5 and 3 bytes between
    // two chunks; the second window starts at 65535 - 7 = 65528, the hit is at index 2, and t is
    // 65530 again.
    std::int64_t windowStart = pos - static_cast<std::int64_t>(window.size());
    window.append(buffer.data(), static_cast<std::size_t>(n));
    for (std::size_t hit = window.find(signature); hit != std::string::npos; hit = window.find(signature, hit + 1)) {
      std::int64_t t = windowStart + static_cast<std::int64_t>(hit);
      if (size - t < kPartHeaderSize + static_cast<std::int64_t>(kSignatureLength)) continue;
      char next[kSignatureLength];
      file.SetPosition(t + kPartHeaderSize);
      if (file.Read(next, kSignatureLength) == static_cast<int>(kSignatureLength) &&
          std::memcmp(next, kContainerSignature, kSignatureLength) == 0) {
        startOffset_ = t;
        file.SetPosition(0);
        return;
      }
    }
    // Seven bytes are enough to complete a split signature and too few to hold a whole one, so no
    // hit is found twice.
    window.erase(0, window.size() - std::min<std::size_t>(window.size(), kSignatureLength - 1));
    pos += n;
  }
  file.SetPosition(0);
}

// Follows the chain from the first file through the names in the headers. On false, the parts
// accepted so far stay in parts_, which lets InternalOpen work with an incomplete chain if the
// caller permits it.
bool TUSFSHugeFile::OpenPartFiles(const std::string& fileName) {
  const std::string folder = Folder();
  std::vector<std::string> seen{ExtractFileName(fileName)};
  std::string path = fileName;
  for (;;) {
    auto part = MakePart(path);
    bool opened = false;
    if (inMemory_) {
      // For a memory container each disk file is opened just long enough to be copied; it closes
      // at the end of this block and later changes stay in memory.
      TUSFSDiskFile disk(path, exclusive_, readOnly_);
      if (!disk.Open(false)) {
        openError_ = disk.OpenError();
      } else if (disk.LockByte(kUpdateLock, false, State().WriterWaitMs) != 0) {
        openError_ = EBUSY;  // the copy would catch a change half made
      } else {
        try {
          opened = part->Open(true);
          if (opened) {
            part->CopyFrom(disk, 0);
            part->SetPosition(0);
          }
        } catch (const rtl::Exception&) {
          opened = false;
        }
      }
    } else {
      opened = part->Open(false);
      if (!opened) openError_ = part->OpenError();
    }
    if (!opened) return false;
    parts_.push_back(std::move(part));
    const bool first = parts_.size() == 1;
    TUSFSAbstractFile& current = *parts_.back();
    if (first) FindStartOffset(current);
    const std::int64_t headerAt = first ? startOffset_ : 0;
    current.SetPosition(headerAt);
    std::uint8_t header[kPartHeaderSize] = {};
    current.Read(header, static_cast<int>(kPartHeaderSize));
    const std::int64_t fileSize = current.GetSize();
    bool valid = HasPartSignature(header) && fileSize - headerAt >= kPartHeaderSize;
    if (valid && first) {
      // The stored limit decides the layout; an absurd one is a damaged header.
      std::int64_t stored = LoadInt64(header + 8);
      // Leaves at least one data byte in the first part behind the leading bytes and the header;
      // the position arithmetic in LocatePosition depends on it.
      valid = stored >= kMinPartSize && startOffset_ < stored - kPartHeaderSize;
      if (valid) maxPartSize_ = stored;
    }
    if (!valid) {
      parts_.pop_back();
      return false;
    }
    const std::string next = NextName(header);
    if (next.empty()) return true;
    if (fileSize < maxPartSize_) return false;  // a short part cannot have a successor
    // Compared without regard to case, so a chain that returns to an earlier name ends here
    // instead of looping forever.
    bool known = std::any_of(seen.begin(), seen.end(), [&](const std::string& s) { return rtl::SameText(s, next); });
    if (!IsBarePartName(next) || known) return false;
    seen.push_back(next);
    path = folder + next;
  }
}

// Removes the chain file by file. The first file goes even without a part signature, since it is
// about to be replaced; a later file without one is left alone and ends the walk.
bool TUSFSHugeFile::DeleteAllPartFiles() {
  if (inMemory_) {
    parts_.clear();
    size_ = 0;
    return true;
  }
  const std::string folder = Folder();
  std::vector<std::string> seen{ExtractFileName(fileName_)};
  std::string path = fileName_;
  for (bool first = true;; first = false) {
    // An exclusive open stands for the platform's refusal to delete a file
    // that somebody holds open.
    TUSFSDiskFile file(path, true, true);
    if (!file.Open(false)) return false;
    std::uint8_t header[kPartHeaderSize] = {};
    // The header must be read before the unlink, because it holds the only link to the next file.
    file.SetPosition(first ? startOffset_ : 0);
    file.Read(header, static_cast<int>(kPartHeaderSize));
    file.Close();
    const bool isPart = HasPartSignature(header);
    if (!first && !isPart) return true;
    if (unlink(path.c_str()) != 0) return false;
    if (!isPart) return true;
    const std::string next = NextName(header);
    bool known = std::any_of(seen.begin(), seen.end(), [&](const std::string& s) { return rtl::SameText(s, next); });
    if (next.empty() || !IsBarePartName(next) || known) return true;
    seen.push_back(next);
    path = folder + next;
  }
}

bool TUSFSHugeFile::Open(bool create, bool acceptIncompleteChain) { return InternalOpen(create, acceptIncompleteChain); }

bool TUSFSHugeFile::InternalOpen(bool create, bool acceptIncompleteChain) {
  if (isOpen_) throw rtl::Exception("TUSFSHugeFile.InternalOpen - File is already open.");
  // Close left the parts of a memory container in place, so reopening just rewinds. Creating over
  // such parts raises below instead.
  if (inMemory_ && !parts_.empty() && !create) {
    position_ = 0;
    isOpen_ = true;
    return true;
  }
  if (!parts_.empty()) throw rtl::Exception("TUSFSHugeFile.InternalOpen - File was not closed.");
  bool ok;
  openError_ = 0;
  if (create) {
    startOffset_ = 0;
    // The result is not needed: it is also false when there is no old file. startOffset_ has to be
    // 0 by now, as the first header is looked up there.
    DeleteAllPartFiles();
    ok = AddPartFile();
    size_ = 0;
  } else {
    bool chainOk = OpenPartFiles(fileName_);
    ok = (chainOk || acceptIncompleteChain) && !parts_.empty();
    if (ok) {
      // Data size is what the parts hold without their headers and the leading bytes; bytes beyond
      // the part limit do not count. With limit 10000, 100 leading bytes and files of 10000 and
      // 3000, it is 12900 minus two headers.
      std::int64_t size = -startOffset_;
      for (auto& part : parts_) size += std::min(part->GetSize(), maxPartSize_) - kPartHeaderSize;
      size_ = std::max<std::int64_t>(size, 0);
    }
  }
  if (!ok) parts_.clear();
  position_ = 0;
  isOpen_ = ok;
  return ok;
}

// One byte in the first part stands for the whole container, however many parts it has. A closed
// or memory container reports 0, as if locked.
int TUSFSHugeFile::LockUpdates(bool exclusive, int waitMs) {
  return isOpen_ && !inMemory_ && !parts_.empty() ? parts_.front()->LockByte(kUpdateLock, exclusive, waitMs) : 0;
}

void TUSFSHugeFile::UnlockUpdates() {
  if (isOpen_ && !inMemory_ && !parts_.empty()) parts_.front()->UnlockByte(kUpdateLock);
}

void TUSFSHugeFile::Close() {
  if (!inMemory_) {
    parts_.clear();
    size_ = 0;
  }
  position_ = 0;
  isOpen_ = false;
}

bool TUSFSHugeFile::Flush() {
  bool result = true;
  for (auto& part : parts_) {
    if (!part->Flush()) result = false;  // every part is synced; any failure is reported
  }
  return result;
}

// Raises on a negative target where the part files return -1. Positions past the end are accepted:
// Write then extends the container, while Read raises.
std::int64_t TUSFSHugeFile::Seek(std::int64_t offset, int origin) {
  if (origin == 0 && offset < 0) throw rtl::Exception("TUSFSHugeFile.Seek - Offset < 0 from file beginning.");
  std::int64_t base = origin == 1 ? position_ : origin == 2 ? size_ : 0;
  std::int64_t target = SeekTarget(base, offset);
  if (target < 0) throw rtl::Exception("TUSFSHugeFile.Seek - Offset < 0 from file beginning.");
  position_ = target;
  return position_;
}

void TUSFSHugeFile::SetSize(std::int64_t newSize) {
  if (newSize < 0 || parts_.empty()) throw rtl::EStreamError("TUSFSHugeFile.SetSize - Invalid stream size");
  if (newSize > size_) {
    TLocation loc = LocatePosition(newSize);
    while (static_cast<std::int64_t>(parts_.size()) - 1 < loc.part) {
      // Each part must be filled to its limit before the next is added, because OpenPartFiles
      // rejects a short part that has a successor.
      parts_.back()->SetSize(maxPartSize_);
      if (!AddPartFile())
        throw rtl::FCreateError(fileName_ + rtl::IntToStr(static_cast<long long>(parts_.size())));
    }
    parts_[static_cast<std::size_t>(loc.part)]->SetSize(loc.fileOffset);
  } else if (newSize < size_) {
    TLocation loc = LocatePosition(newSize);
    while (static_cast<std::int64_t>(parts_.size()) > loc.part + 1) DeleteLastPartFile();
    // A size exactly on a part boundary maps to offset 0 of the following part, so that part
    // remains with just its header.
    parts_[static_cast<std::size_t>(loc.part)]->SetSize(loc.fileOffset);
  }
  size_ = newSize;
  // Write checks this position after extending a gap, so it must end up at the new size.
  position_ = newSize;
}

// Returns fewer bytes than asked at the logical end or when a part falls short; position_ then
// covers just the bytes delivered. Starting exactly at the end gives 0.
int TUSFSHugeFile::Read(void* buffer, int count) {
  if (position_ > size_) throw rtl::EReadError("TUSFSHugeFile.Read - Stream read error.");
  auto* p = static_cast<std::uint8_t*>(buffer);
  int done = 0;
  while (done < count && position_ < size_) {
    TLocation loc = LocatePosition(position_);
    if (loc.part >= static_cast<std::int64_t>(parts_.size())) break;
    // Limited by the part, the request and the logical size, so one pass never crosses a part
    // boundary. Being at most count, it also fits an int.
    std::int64_t want = std::min({loc.room, static_cast<std::int64_t>(count - done), size_ - position_});
    TUSFSAbstractFile& part = *parts_[static_cast<std::size_t>(loc.part)];
    if (part.Seek(loc.fileOffset, 0) != loc.fileOffset) break;
    int n = part.Read(p + done, static_cast<int>(want));
    if (n <= 0) break;
    done += n;
    position_ += n;
    if (n < want) break;
  }
  return done;
}

// Writes across parts and adds them on demand. With p = 1000, no leading bytes and position 950,
// 100 bytes become 50 at the end of part 0 and 50 at the start of a new part 1. A return below
// count means the rest was not stored.
int TUSFSHugeFile::Write(const void* buffer, int count) {
  if (count <= 0 || position_ > INT64_MAX - count) return 0;
  if (position_ > size_) {
    std::int64_t target = position_;
    try {
      SetSize(target);
    } catch (const rtl::Exception&) {
      // SetSize may have failed after changing parts; the caller's position is restored so that a
      // retry aims at the same place.
      position_ = target;
      return 0;
    }
    if (position_ != target) return 0;
  }
  const auto* p = static_cast<const std::uint8_t*>(buffer);
  int done = 0;
  while (done < count) {
    TLocation loc = LocatePosition(position_);
    // The position has just reached the end of the last part, so the next one is created only when
    // there are bytes for it.
    if (loc.part == static_cast<std::int64_t>(parts_.size())) {
      if (!AddPartFile()) break;
    } else if (loc.part > static_cast<std::int64_t>(parts_.size())) {
      break;
    }
    std::int64_t want = std::min(loc.room, static_cast<std::int64_t>(count - done));
    TUSFSAbstractFile& part = *parts_[static_cast<std::size_t>(loc.part)];
    if (part.Seek(loc.fileOffset, 0) != loc.fileOffset) break;
    int n = part.Write(p + done, static_cast<int>(want));
    if (n <= 0) break;
    done += n;
    position_ += n;
    // Updated after each piece, so the size is right even if a later part fails; overwriting
    // existing data leaves it unchanged.
    size_ = std::max(size_, position_);
    if (n < want) break;
  }
  return done;
}

void TUSFSHugeFile::ReadBuffer(void* buffer, int count) {
  if (count != 0 && Read(buffer, count) != count) throw rtl::EReadError("TUSFSHugeFile.ReadBuffer - Stream read error");
}

void TUSFSHugeFile::WriteBuffer(const void* buffer, int count) {
  if (count == 0) return;
  errno = 0;
  if (Write(buffer, count) != count)
    throw rtl::EWriteError(WithSystemReason("TUSFSHugeFile.WriteBuffer - Stream write error", errno));
}

}  // namespace usfs

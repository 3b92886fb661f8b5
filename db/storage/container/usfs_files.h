// The container's files. TUSFSAbstractFile is one physical file: on disk
// (TUSFSDiskFile) or in memory (TUSFSMemoryFile). TUSFSHugeFile is the
// logical byte stream the pages live in; it may span several part files and
// may begin inside a larger host file.
//
// Part file layout: every part starts with a 280-byte part header (for
// part 0 at StartOffset, behind a host prefix), little-endian:
//    0   8  signature "DNMVHFSS"
//    8   8  int64 MaxPartSize of the whole chain (part header included)
//   16 261  file name (no folder) of the next part, zero-terminated; empty in the last
//  277   3  reserved, zeros
// With P = MaxPartSize - 280 and S = StartOffset, logical byte X lies in part
// k = (X + S) div P: in part 0 at file offset S + 280 + X, in part k > 0 at
// 280 + (X + S - k * P). No part file grows beyond MaxPartSize.
// Next-part names come from the file, so only bare names not met before in
// the chain are followed; anything else ends the chain as a broken one.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "db/storage/container/posix_file.h"

namespace usfs {

inline constexpr std::int64_t kPartHeaderSize = 280;              // signature, size, next name, reserved
inline constexpr std::int64_t kMinPartSize = kPartHeaderSize + 100;  // 380
inline constexpr char kPartSignature[] = "DNMVHFSS";              // 8 bytes, no terminator
inline constexpr char kContainerSignature[] = "DNSFSSGN";         // first bytes of the file header
inline constexpr int kMaxNextPartName = 259;                      // characters kept of a next-part name

// One physical file.
class TUSFSAbstractFile {
 public:
  // Name and open flags only; Open opens.
  TUSFSAbstractFile(std::string fileName, bool exclusive, bool readOnly);
  virtual ~TUSFSAbstractFile() = default;
  TUSFSAbstractFile(const TUSFSAbstractFile&) = delete;
  TUSFSAbstractFile& operator=(const TUSFSAbstractFile&) = delete;

  // Path, and the open flags: exclusive denies others reading and writing.
  const std::string& FileName() const { return fileName_; }
  bool Exclusive() const { return exclusive_; }
  bool ReadOnly() const { return readOnly_; }

  // Change the open flags; a disk file that is open is opened again with them.
  virtual void SetExclusive(bool value) { exclusive_ = value; }
  virtual void SetReadOnly(bool value) { readOnly_ = value; }
  // Seek(pos, 0) and Seek(0, 1).
  virtual void SetPosition(std::int64_t pos) { Seek(pos, 0); }
  virtual std::int64_t GetPosition() { return Seek(0, 1); }
  // Cuts or extends the file; the position moves to newSize. Raises on failure.
  virtual void SetSize(std::int64_t newSize) = 0;
  // Size in bytes, -1 when unknown (here: by seeking to the end and back).
  virtual std::int64_t GetSize();
  // Closes the file; the position goes back to 0.
  virtual void Close() = 0;
  // Puts the written data on disk; false when that failed.
  virtual bool Flush() = 0;
  // Opens with the open flags, creating (or emptying) the file when create
  // is set; position 0. False when the file cannot be opened.
  virtual bool Open(bool create) = 0;
  // Bytes read, or -1 when the system refused.
  virtual int Read(void* buffer, int count) = 0;
  // Origin 0 from the start, 1 from the position, 2 from the end; the new
  // position, or -1 (position unchanged) for a negative target.
  virtual std::int64_t Seek(std::int64_t offset, int origin) = 0;
  // Bytes written; a count of 0 truncates the file at the position.
  virtual int Write(const void* buffer, int count) = 0;

  // Read / Write of exactly count bytes; rtl::EReadError / EWriteError when fewer move.
  void ReadBuffer(void* buffer, int count);
  void WriteBuffer(const void* buffer, int count);
  // Copies count bytes from source's position on; count 0 copies the whole
  // source from its start. The bytes copied (0 for count < 0); raises when short.
  std::int64_t CopyFrom(TUSFSAbstractFile& source, std::int64_t count);
  // Closes and opens the file again (never creating), keeping the position.
  void Reopen();
  // TPosixFile::LockByte and UnlockByte; a file in memory has nothing to lock.
  virtual int LockByte(std::int64_t offset, bool exclusive, int waitMs);
  virtual void UnlockByte(std::int64_t offset);
  // The errno value of the last failed Open, 0 when none is known.
  virtual int OpenError() const { return 0; }

 private:
  std::string fileName_;
  bool exclusive_;
  bool readOnly_;
};

// A file on disk with the share modes of TPosixFile. Opened for writing, it
// denies others writing (one writer per file) and waits
// State().WriterWaitMs for a writer there is to close.
class TUSFSDiskFile : public TUSFSAbstractFile {
 public:
  TUSFSDiskFile(std::string fileName, bool exclusive, bool readOnly);
  ~TUSFSDiskFile() override;

  bool IsOpen() const { return file_.IsOpen(); }

  void SetExclusive(bool value) override;
  void SetReadOnly(bool value) override;
  void SetSize(std::int64_t newSize) override;
  std::int64_t GetSize() override;
  void Close() override;
  bool Flush() override;
  bool Open(bool create) override;
  int Read(void* buffer, int count) override;
  std::int64_t Seek(std::int64_t offset, int origin) override;
  int Write(const void* buffer, int count) override;
  int LockByte(std::int64_t offset, bool exclusive, int waitMs) override;
  void UnlockByte(std::int64_t offset) override;
  int OpenError() const override { return openError_; }

 private:
  TPosixFile file_;
  std::int64_t position_ = 0;
  int openError_ = 0;
};

// A file in memory. It can only be created (Open(false) raises), and its
// bytes go when it is closed. Read, Write and GetSize give -1 while it is not open; Write(.., 0)
// does not truncate, and a write that finds no memory gives 0.
class TUSFSMemoryFile : public TUSFSAbstractFile {
 public:
  using TUSFSAbstractFile::TUSFSAbstractFile;

  bool IsOpen() const { return stream_ != nullptr; }

  void SetSize(std::int64_t newSize) override;
  std::int64_t GetSize() override;
  void Close() override;
  bool Flush() override { return true; }
  bool Open(bool create) override;
  int Read(void* buffer, int count) override;
  std::int64_t Seek(std::int64_t offset, int origin) override;
  int Write(const void* buffer, int count) override;

 private:
  std::unique_ptr<std::vector<std::uint8_t>> stream_;
  std::int64_t position_ = 0;
};

// The logical container stream over its part files.
class TUSFSHugeFile {
 public:
  // maxPartSize -1 asks the volume (2^31 - 1 when it cannot say); below 380
  // raises. Opening may replace it with the size stored in part 0.
  TUSFSHugeFile(std::string fileName, bool readOnly, bool exclusive, bool inMemory, std::int64_t maxPartSize);
  ~TUSFSHugeFile();
  TUSFSHugeFile(const TUSFSHugeFile&) = delete;
  TUSFSHugeFile& operator=(const TUSFSHugeFile&) = delete;

  // create: deletes the chain there is and starts an empty part 0. Else
  // follows the chain from FileName, finding StartOffset; a broken chain
  // fails unless acceptIncompleteChain keeps the parts found. In memory the
  // disk parts are copied in, and a closed stream reopens with its parts.
  // False when nothing could be opened; raises when already open.
  bool Open(bool create, bool acceptIncompleteChain);
  // Drops the parts (in memory they stay for a reopen); position 0.
  void Close();
  // Flushes every part; false when any part failed.
  bool Flush();
  // Bytes of the logical stream.
  std::int64_t GetSize() const { return size_; }
  // The update lock (kUpdateLock) on part 0: 0, or EBUSY after waitMs;
  // nothing to lock (0) when not open or in memory.
  int LockUpdates(bool exclusive, int waitMs);
  void UnlockUpdates();
  // The errno value of the part that failed the last Open, 0 when unknown.
  int OpenError() const { return openError_; }
  // Cuts or extends the stream, deleting or adding part files; the position
  // moves to newSize. Raises for newSize < 0, when not open, or when a part
  // cannot be added.
  void SetSize(std::int64_t newSize);
  std::int64_t GetPosition() const { return position_; }
  void SetPosition(std::int64_t pos) { Seek(pos, 0); }
  // Origin 0 start, 1 position, 2 end; the target may lie past the end, a
  // negative one raises. The new position.
  std::int64_t Seek(std::int64_t offset, int origin);
  // Bytes read up to the end of the stream; raises when the position lies past it.
  int Read(void* buffer, int count);
  // Bytes written at the position, growing the stream (from a position past
  // the end too) and adding parts; fewer, or 0, when a part fails.
  int Write(const void* buffer, int count);
  // Read / Write of exactly count bytes; rtl::EReadError / EWriteError when fewer move.
  void ReadBuffer(void* buffer, int count);
  void WriteBuffer(const void* buffer, int count);

  // The name of part 0 and the flags the parts are opened with.
  const std::string& FileName() const { return fileName_; }
  bool ReadOnly() const { return readOnly_; }
  bool Exclusive() const { return exclusive_; }
  bool InMemory() const { return inMemory_; }
  bool IsOpen() const { return isOpen_; }
  // Largest part file, its part header included; P, the data bytes of a part;
  // S, where part 0's header begins in its (host) file.
  std::int64_t MaxPartSize() const { return maxPartSize_; }
  std::int64_t PartDataSize() const { return maxPartSize_ - kPartHeaderSize; }
  std::int64_t StartOffset() const { return startOffset_; }
  // Part files open, and part `index` (std::out_of_range outside them).
  int PartCount() const { return static_cast<int>(parts_.size()); }
  TUSFSAbstractFile& Part(int index) { return *parts_.at(static_cast<std::size_t>(index)); }
  // Where the byte at logical position pos lies in its part file.
  std::int64_t PartFileOffset(std::int64_t pos) const { return LocatePosition(pos).fileOffset; }
  // Bytes from logical position pos to the end of its part's data.
  std::int64_t PartRoom(std::int64_t pos) const { return LocatePosition(pos).room; }

 private:
  struct TLocation {
    std::int64_t part;        // part index
    std::int64_t offset;      // data offset inside the part (X for part 0)
    std::int64_t fileOffset;  // byte offset in the part file
    std::int64_t room;        // data bytes left in the part from here
  };

  bool InternalOpen(bool create, bool acceptIncompleteChain);
  TLocation LocatePosition(std::int64_t pos) const;
  std::unique_ptr<TUSFSAbstractFile> MakePart(const std::string& path) const;
  bool AddPartFile();
  void DeleteLastPartFile();
  bool OpenPartFiles(const std::string& fileName);
  bool DeleteAllPartFiles();
  void FindStartOffset(TUSFSAbstractFile& file);
  std::vector<std::uint8_t> BuildPartHeader(const std::string& nextName) const;
  void WritePartHeader(int index, const std::string& nextName);
  std::string Folder() const;

  std::string fileName_;
  bool readOnly_;
  bool exclusive_;
  bool inMemory_;
  std::int64_t position_ = 0;
  std::int64_t size_ = 0;
  std::int64_t maxPartSize_;
  std::vector<std::unique_ptr<TUSFSAbstractFile>> parts_;
  bool isOpen_ = false;
  std::int64_t startOffset_ = 0;
  int openError_ = 0;
};

// Whether a next-part name taken from a file may be used: a bare name, not
// "", "." or "..", without "/", "\", ":" or control characters.
bool IsBarePartName(const std::string& name);
// The file name without its folder: the part after the last "/" or "\".
std::string ExtractFileName(const std::string& path);

}  // namespace usfs

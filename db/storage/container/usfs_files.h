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
  TUSFSAbstractFile(std::string fileName, bool exclusive, bool readOnly);
  virtual ~TUSFSAbstractFile() = default;
  TUSFSAbstractFile(const TUSFSAbstractFile&) = delete;
  TUSFSAbstractFile& operator=(const TUSFSAbstractFile&) = delete;

  const std::string& FileName() const { return fileName_; }
  bool Exclusive() const { return exclusive_; }
  bool ReadOnly() const { return readOnly_; }

  virtual void SetExclusive(bool value) { exclusive_ = value; }
  virtual void SetReadOnly(bool value) { readOnly_ = value; }
  virtual void SetPosition(std::int64_t pos) { Seek(pos, 0); }
  virtual std::int64_t GetPosition() { return Seek(0, 1); }
  virtual void SetSize(std::int64_t newSize) = 0;
  virtual std::int64_t GetSize();
  virtual void Close() = 0;
  virtual bool Flush() = 0;
  virtual bool Open(bool create) = 0;
  // Bytes read, or -1 when the system refused.
  virtual int Read(void* buffer, int count) = 0;
  // Origin 0 from the start, 1 from the position, 2 from the end; the new
  // position, or -1 (position unchanged) for a negative target.
  virtual std::int64_t Seek(std::int64_t offset, int origin) = 0;
  // Bytes written; a count of 0 truncates the file at the position.
  virtual int Write(const void* buffer, int count) = 0;

  void ReadBuffer(void* buffer, int count);
  void WriteBuffer(const void* buffer, int count);
  std::int64_t CopyFrom(TUSFSAbstractFile& source, std::int64_t count);
  void Reopen();

 private:
  std::string fileName_;
  bool exclusive_;
  bool readOnly_;
};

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

 private:
  TPosixFile file_;
  std::int64_t position_ = 0;
};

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
  // maxPartSize -1 asks the volume; below 380 raises.
  TUSFSHugeFile(std::string fileName, bool readOnly, bool exclusive, bool inMemory, std::int64_t maxPartSize);
  ~TUSFSHugeFile();
  TUSFSHugeFile(const TUSFSHugeFile&) = delete;
  TUSFSHugeFile& operator=(const TUSFSHugeFile&) = delete;

  bool Open(bool create, bool acceptIncompleteChain);
  void Close();
  bool Flush();
  std::int64_t GetSize() const { return size_; }
  void SetSize(std::int64_t newSize);
  std::int64_t GetPosition() const { return position_; }
  void SetPosition(std::int64_t pos) { Seek(pos, 0); }
  std::int64_t Seek(std::int64_t offset, int origin);
  int Read(void* buffer, int count);
  int Write(const void* buffer, int count);
  void ReadBuffer(void* buffer, int count);
  void WriteBuffer(const void* buffer, int count);

  const std::string& FileName() const { return fileName_; }
  bool ReadOnly() const { return readOnly_; }
  bool Exclusive() const { return exclusive_; }
  bool InMemory() const { return inMemory_; }
  bool IsOpen() const { return isOpen_; }
  std::int64_t MaxPartSize() const { return maxPartSize_; }
  std::int64_t PartDataSize() const { return maxPartSize_ - kPartHeaderSize; }
  std::int64_t StartOffset() const { return startOffset_; }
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
};

// Whether a next-part name taken from a file may be used: a bare name.
bool IsBarePartName(const std::string& name);
// The file name without its folder.
std::string ExtractFileName(const std::string& path);

}  // namespace usfs

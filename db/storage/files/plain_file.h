// The engine's file and file-system abstraction: TAbstractFile (one open
// table file) and TAbstractPlainFileSystem (where a database keeps its
// table files: a folder, a temporary folder, memory or a single-file
// container). The table storage reaches the operating system only through
// these two classes.
//
// Ownership: a file system owns the file objects in OpenFiles. OpenFile
// hands out a shared_ptr that shares ownership of the file system itself
// (aliasing), so a file in use keeps its file system alive even after the
// registry let go of it; the file system and its files die with the last
// holder; file systems are therefore always made with std::make_shared.
// A handle to a file that CloseFile or DeleteFile freed must not be used.
// Positions, sizes and counts are 64-bit.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "rtl/string_list.h"

namespace db {

class TAbstractPlainFileSystem;

// Where a database keeps its table files (0 = "the database's own" at callers).
using TFileStoreMode = std::uint8_t;
inline constexpr TFileStoreMode fsmDisk = 1;
inline constexpr TFileStoreMode fsmSingleFile = 2;
inline constexpr TFileStoreMode fsmMemory = 3;
inline constexpr TFileStoreMode fsmTemporary = 4;

// Size of the one buffer CopyFrom moves data through.
inline constexpr std::int64_t kCopyBufferSize = 61440;

// Whether a name taken from data may be used as a file name: not empty, no
// "/", "\", "..", NUL or control characters.
bool IsPlainFileName(std::string_view name);

class TAbstractFile {
 public:
  TAbstractFile(TAbstractPlainFileSystem& fileSystem, bool exclusive, bool readOnly, std::string fileName);
  virtual ~TAbstractFile();
  TAbstractFile(const TAbstractFile&) = delete;
  TAbstractFile& operator=(const TAbstractFile&) = delete;

  virtual void SetExclusive(bool value) { exclusive_ = value; }
  virtual void SetPosition(std::int64_t position) { Seek(position, 0); }
  virtual std::int64_t GetPosition() { return Seek(0, 1); }
  virtual void SetReadOnly(bool value) { readOnly_ = value; }
  virtual void SetSize(std::int64_t size) = 0;
  // Size; the position is left where it was.
  virtual std::int64_t GetSize();
  virtual void SetTemporary(bool value) { temporary_ = value; }
  virtual void Close() = 0;
  // Puts what was written on disk when the file system syncs writes; a
  // failed sync raises EWriteError with the system's reason.
  virtual void Flush() = 0;
  virtual void Open(bool create) = 0;
  virtual bool IsOpen() const = 0;
  // Bytes read (short at the end), -1 on a failed call.
  virtual std::int64_t Read(void* buffer, std::int64_t count) = 0;
  // Origin 0 from the start, 1 from the position, 2 from the end; the new
  // position, or -1 on a failed call.
  virtual std::int64_t Seek(std::int64_t offset, int origin) = 0;
  // Bytes written, -1 on a failed call.
  virtual std::int64_t Write(const void* buffer, std::int64_t count) = 0;

  // Exactly count bytes or "... Stream read/write error".
  void ReadBuffer(void* buffer, std::int64_t count);
  void WriteBuffer(const void* buffer, std::int64_t count);
  // Copies count bytes (0 = the whole source from its start) through one
  // buffer of at most kCopyBufferSize bytes; returns the count.
  std::int64_t CopyFrom(TAbstractFile& source, std::int64_t count);
  // Close and open again (not creating) at the same position.
  void Reopen();

  const std::string& FileName() const { return fileName_; }
  void SetFileName(std::string name) { fileName_ = std::move(name); }
  bool Exclusive() const { return exclusive_; }
  bool ReadOnly() const { return readOnly_; }
  bool Temporary() const { return temporary_; }
  TAbstractPlainFileSystem& FileSystem() const { return *fileSystem_; }

 protected:
  void StoreReadOnly(bool value) { readOnly_ = value; }
  void StoreExclusive(bool value) { exclusive_ = value; }

 private:
  std::string fileName_;
  bool exclusive_;
  bool readOnly_;
  bool temporary_ = false;
  TAbstractPlainFileSystem* fileSystem_;
};

using TFileRef = std::shared_ptr<TAbstractFile>;

class TAbstractPlainFileSystem : public std::enable_shared_from_this<TAbstractPlainFileSystem> {
 public:
  TAbstractPlainFileSystem(std::string name, TFileStoreMode storeMode);
  virtual ~TAbstractPlainFileSystem();
  TAbstractPlainFileSystem(const TAbstractPlainFileSystem&) = delete;
  TAbstractPlainFileSystem& operator=(const TAbstractPlainFileSystem&) = delete;

  // An open file in OpenFiles. Names that are not plain behave as missing.
  virtual TFileRef OpenFile(const std::string& fileName, bool create, bool readOnly, bool exclusive) = 0;
  virtual void CloseFile(TAbstractFile& file) = 0;
  virtual bool DeleteFile(const std::string& fileName) = 0;
  virtual bool RenameFile(const std::string& oldName, const std::string& newName) = 0;
  virtual bool FileExists(const std::string& fileName) = 0;
  // Replaces the contents of list.
  virtual void GetFileNames(const std::string& extension, rtl::TStringList& list) = 0;
  // Gives name the contents of tempName (both closed) in one step that a
  // crash leaves old or new; tempName disappears. Creates name when missing.
  virtual bool ReplaceFile(const std::string& tempName, const std::string& name) = 0;

  // The first open file of that name (fixed case fold), else null.
  TAbstractFile* FindOpenFile(std::string_view fileName) const;
  // Frees a file object: closes it and drops it from OpenFiles.
  void FreeFile(TAbstractFile& file);
  std::size_t OpenFileCount() const { return openFiles_.size(); }
  // Calls f for every file object, in OpenFiles order.
  template <class F>
  void ForEachFile(F&& f) const {
    for (const auto& file : openFiles_) f(static_cast<const TAbstractFile&>(*file));
  }

  const std::string& Name() const { return name_; }
  TFileStoreMode StoreMode() const { return storeMode_; }
  bool SyncWrites() const { return syncWrites_; }
  // Whether Flush and ReplaceFile sync data to the disk (set by the database manager).
  virtual void SetSyncWrites(bool value) { syncWrites_ = value; }

 protected:
  // Takes ownership and returns the aliasing handle.
  TFileRef Adopt(std::unique_ptr<TAbstractFile> file);
  // Handle of a file already owned.
  TFileRef Share(TAbstractFile& file);
  // Frees every file object (derived destructors call it while their own
  // members still live).
  void FreeAllFiles();

 private:
  std::vector<std::unique_ptr<TAbstractFile>> openFiles_;
  std::string name_;
  TFileStoreMode storeMode_;
  bool syncWrites_ = true;
};

// Every byte of the file, read from position 0.
std::vector<std::uint8_t> ReadWholeFile(TAbstractFile& file);

}  // namespace db

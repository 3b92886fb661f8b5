// Table files inside a single-file container: TUSFSFile (one container
// handle) and TUSFSPlainFileSystem, which owns the container. The file
// system outlives its files (see plain_file.h), so the files reach the
// container through a plain pointer.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "db/storage/container/file_mode.h"
#include "db/storage/container/single_file_system.h"
#include "db/storage/files/plain_file.h"

namespace db {

class TUSFSPlainFileSystem;

class TUSFSFile : public TAbstractFile {
 public:
  TUSFSFile(usfs::TUSingleFileSystem& container, bool exclusive, bool readOnly, std::string fileName,
            TUSFSPlainFileSystem& fileSystem);
  ~TUSFSFile() override;

  void SetExclusive(bool value) override;
  void SetReadOnly(bool value) override;
  // Raises when the container refuses the size.
  void SetSize(std::int64_t size) override;
  void Close() override;
  void Flush() override;
  void Open(bool create) override;
  bool IsOpen() const override { return handle_ >= 0; }
  std::int64_t Read(void* buffer, std::int64_t count) override;
  std::int64_t Seek(std::int64_t offset, int origin) override;
  std::int64_t Write(const void* buffer, std::int64_t count) override;

  int Handle() const { return handle_; }
  const std::string& Prefix() const { return prefix_; }

 private:
  usfs::TUSingleFileSystem* container_;
  int handle_ = -1;
  std::string prefix_;
};

// Container open modes.
inline constexpr std::uint16_t kUsfsModeReadShared = 0x40;     // read-only, others may do anything
inline constexpr std::uint16_t kUsfsModeWriteDenyWrite = 0x22; // read-write, others may only read

class TUSFSPlainFileSystem : public TAbstractPlainFileSystem {
 public:
  // Opens or (createNew) creates the container; its exceptions pass on.
  TUSFSPlainFileSystem(const std::string& fileName, bool createNew, bool inMemory, bool readOnly,
                       usfs::TDatabaseFileMode fileMode, TFileStoreMode storeMode, const std::string& password);
  ~TUSFSPlainFileSystem() override;

  TFileRef OpenFile(const std::string& fileName, bool create, bool readOnly, bool exclusive) override;
  void CloseFile(TAbstractFile& file) override;
  bool DeleteFile(const std::string& fileName) override;
  bool RenameFile(const std::string& oldName, const std::string& newName) override;
  bool FileExists(const std::string& fileName) override;
  // Names without extension, each once; folders are left out.
  void GetFileNames(const std::string& extension, rtl::TStringList& list) override;
  bool ReplaceFile(const std::string& tempName, const std::string& name) override;
  void SetSyncWrites(bool value) override;

  bool ReadOnly() const { return readOnly_; }
  bool InMemory() const { return inMemory_; }
  usfs::TUSingleFileSystem& Container() { return *container_; }

 private:
  bool readOnly_;
  bool inMemory_;
  std::unique_ptr<usfs::TUSingleFileSystem> container_;
};

}  // namespace db

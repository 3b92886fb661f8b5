// Table files held in memory: TMemoryFile (a growable byte buffer with a
// position, gone when closed) and TMemoryPlainFileSystem, whose files are
// the objects it keeps open; closing a file there keeps its data until it
// is deleted or the file system goes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "db/storage/files/plain_file.h"

namespace db {

class TMemoryFile : public TAbstractFile {
 public:
  using TAbstractFile::TAbstractFile;
  ~TMemoryFile() override = default;

  void SetSize(std::int64_t size) override;
  void Close() override { stream_.reset(); }
  void Flush() override {}
  // Only creation: without create "TMemoryFile.Open - ...".
  void Open(bool create) override;
  bool IsOpen() const override { return stream_.has_value(); }
  std::int64_t Read(void* buffer, std::int64_t count) override;
  std::int64_t Seek(std::int64_t offset, int origin) override;
  std::int64_t Write(const void* buffer, std::int64_t count) override;

  // Hands the contents over to other (used by ReplaceFile).
  void MoveContentsTo(TMemoryFile& other);

 private:
  std::optional<std::vector<std::uint8_t>> stream_;
  std::int64_t position_ = 0;
};

class TMemoryPlainFileSystem : public TAbstractPlainFileSystem {
 public:
  explicit TMemoryPlainFileSystem(std::string name, TFileStoreMode storeMode = fsmMemory);
  ~TMemoryPlainFileSystem() override;

  // An existing file is reused: cut to 0 with create, at position 0, with
  // its ReadOnly set to readOnly.
  TFileRef OpenFile(const std::string& fileName, bool create, bool readOnly, bool exclusive) override;
  // Does nothing: the data stay.
  void CloseFile(TAbstractFile& file) override;
  bool DeleteFile(const std::string& fileName) override;
  // False when newName names another file.
  bool RenameFile(const std::string& oldName, const std::string& newName) override;
  bool FileExists(const std::string& fileName) override;
  // Whole names (extension included) of the files with that extension.
  void GetFileNames(const std::string& extension, rtl::TStringList& list) override;
  bool ReplaceFile(const std::string& tempName, const std::string& name) override;
};

}  // namespace db

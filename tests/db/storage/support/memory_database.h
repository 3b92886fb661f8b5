// A database whose every store selector is one memory file system: enough
// for opening tables from byte images (fuzz target, damage tests).
#pragma once

#include <memory>
#include <string>

#include "db/storage/files/database_files.h"

namespace db::testing {

// Every store selector is the one memory store.
class TMemoryDatabase : public IDatabaseFiles {
 public:
  explicit TMemoryDatabase(std::shared_ptr<TAbstractPlainFileSystem> fs) : fs_(std::move(fs)) {}

  TFileRef OpenFile(const std::string& fileName, TFileStoreMode, const TOpenFileFlags& flags) override {
    return fs_->OpenFile(fileName, flags.Create, flags.ReadOnly, flags.Exclusive);
  }
  void CloseFile(TAbstractFile& file) override { fs_->CloseFile(file); }
  bool FileExists(const std::string& fileName, TFileStoreMode) override { return fs_->FileExists(fileName); }
  bool DeleteFile(const std::string& fileName, TFileStoreMode) override { return fs_->DeleteFile(fileName); }
  bool RenameFile(const std::string& oldName, const std::string& newName, TFileStoreMode) override {
    return fs_->RenameFile(oldName, newName);
  }
  bool ReplaceFile(const std::string& tempName, const std::string& fileName, TFileStoreMode) override {
    return fs_->ReplaceFile(tempName, fileName);
  }
  void SaveFileFromMemory(const std::string&) override {}

 private:
  std::shared_ptr<TAbstractPlainFileSystem> fs_;
};

}  // namespace db::testing

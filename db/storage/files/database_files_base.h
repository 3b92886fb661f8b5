// TDatabaseFilesBase: the file operations of IDatabaseFiles over the file
// system of a store selector, written once for the database manager of the
// database components and for the test database. A derived class only
// decides which file system serves a selector (GetFileSystem); opening,
// the memory store's copy rule, renaming, replacing, deleting and saving a
// memory file back all go through here, so the two cannot drift apart.
#pragma once

#include <memory>
#include <string>

#include "db/storage/files/database_files.h"
#include "db/storage/files/plain_file.h"

namespace db {

class TDatabaseFilesBase : public IDatabaseFiles {
 public:
  // The file system of a store selector; null when the store has none.
  virtual std::shared_ptr<TAbstractPlainFileSystem> GetFileSystem(TFileStoreMode storeMode) = 0;

  // A store without file system raises "Cannot create file" (Create) or
  // "Cannot open file". A memory file not yet there is copied from the own
  // store; where the memory store is the own store there is nothing to copy
  // from and the open raises "Cannot open file". A failed copy leaves no file.
  TFileRef OpenFile(const std::string& fileName, TFileStoreMode storeMode, const TOpenFileFlags& flags) override;
  void CloseFile(TAbstractFile& file) override;
  // The next four give false when the store has no file system.
  bool FileExists(const std::string& fileName, TFileStoreMode storeMode) override;
  bool DeleteFile(const std::string& fileName, TFileStoreMode storeMode) override;
  bool RenameFile(const std::string& oldName, const std::string& newName, TFileStoreMode storeMode) override;
  bool ReplaceFile(const std::string& tempName, const std::string& fileName, TFileStoreMode storeMode) override;
  // Does nothing when the memory store is the own store or lacks the file;
  // the copy is flushed and both files are closed.
  void SaveFileFromMemory(const std::string& fileName) override;

 protected:
  // Store mode behind a selector: 0 is ownStore; memory is ownStore too for
  // a single-file database held in memory (inMemory); others stand for themselves.
  static TFileStoreMode SelectedStoreMode(TFileStoreMode storeMode, TFileStoreMode ownStore, bool inMemory);
};

}  // namespace db

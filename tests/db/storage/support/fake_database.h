// A database manager for tests and benchmarks: IDatabaseFiles over the file
// systems that a TPFSManager hands out, with the store selectors of a real
// database (0 = its own store, 3 = memory, 4 = its temporary folder) and
// the memory store's copy rule (a missing memory file opened without
// Create starts as a copy of the own store's file).
#pragma once

#include <memory>
#include <string>

#include "db/storage/container/page_file.h"
#include "db/storage/files/database_files.h"
#include "db/storage/files/pfs_manager.h"

namespace db::testing {

struct TFakeDatabaseConfig {
  TFileStoreMode OwnStore = fsmDisk;  // 1 to 4
  std::string Location;               // folder, container file or memory name
  std::string TempFolder;             // folder of store selector 4
  std::string Password;               // of a single-file database
  bool InMemory = false;              // a single-file database held in memory
};

class TFakeDatabase : public IDatabaseFiles {
 public:
  TFakeDatabase(TPFSManager& registry, TFakeDatabaseConfig config);

  TFileRef OpenFile(const std::string& fileName, TFileStoreMode storeMode, const TOpenFileFlags& flags) override;
  void CloseFile(TAbstractFile& file) override;
  bool FileExists(const std::string& fileName, TFileStoreMode storeMode) override;
  bool DeleteFile(const std::string& fileName, TFileStoreMode storeMode) override;
  bool RenameFile(const std::string& oldName, const std::string& newName, TFileStoreMode storeMode) override;
  bool ReplaceFile(const std::string& tempName, const std::string& fileName, TFileStoreMode storeMode) override;
  void SaveFileFromMemory(const std::string& fileName) override;
  bool SyncWrites() const override { return syncWrites_; }
  void SetSyncWrites(bool value) { syncWrites_ = value; }

  // The file system of a store selector; null when the store has none.
  std::shared_ptr<TAbstractPlainFileSystem> FileSystemOf(TFileStoreMode storeMode);
  // ReadOnly as the registry reported it for the single-file store.
  bool ReadOnly() const { return readOnly_; }

 private:
  // Store mode and registry name of a selector.
  TFileStoreMode ModeOf(TFileStoreMode storeMode) const;
  const std::string& NameOf(TFileStoreMode mode) const;

  TPFSManager& registry_;
  TFakeDatabaseConfig config_;
  bool readOnly_ = false;
  bool syncWrites_ = true;
};

}  // namespace db::testing

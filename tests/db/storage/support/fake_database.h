// A database manager for tests and benchmarks: the shared IDatabaseFiles
// operations (TDatabaseFilesBase) over the file systems that a TPFSManager
// hands out, with the store selectors of a real database (0 = its own
// store, 3 = memory, 4 = its temporary folder). Only the choice of file
// system and the configuration are its own.
#pragma once

#include <memory>
#include <string>

#include "db/storage/container/page_file.h"
#include "db/storage/files/database_files_base.h"
#include "db/storage/files/pfs_manager.h"

namespace db::testing {

struct TFakeDatabaseConfig {
  TFileStoreMode OwnStore = fsmDisk;  // 1 to 4
  std::string Location;               // folder, container file or memory name
  std::string TempFolder;             // folder of store selector 4
  std::string Password;               // of a single-file database
  bool InMemory = false;              // a single-file database held in memory
};

class TFakeDatabase : public TDatabaseFilesBase {
 public:
  TFakeDatabase(TPFSManager& registry, TFakeDatabaseConfig config);

  // The registry's file system of a store selector; null when the store has none.
  std::shared_ptr<TAbstractPlainFileSystem> GetFileSystem(TFileStoreMode storeMode) override;
  bool SyncWrites() const override { return syncWrites_; }
  void SetSyncWrites(bool value) { syncWrites_ = value; }

  // ReadOnly as the registry reported it for the single-file store.
  bool ReadOnly() const { return readOnly_; }

 private:
  // Registry name of a store mode.
  const std::string& NameOf(TFileStoreMode mode) const;

  TPFSManager& registry_;
  TFakeDatabaseConfig config_;
  bool readOnly_ = false;
  bool syncWrites_ = true;
};

}  // namespace db::testing

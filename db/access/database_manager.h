// TUlvoDatabaseManager: one per physical database (a folder, a single-file
// container or "MEMORY"), shared by every database component and dataset
// that names it, freed with its last user. It decides the file store of
// the database, opens the container through the storage's registry and
// gives the table storage its files (IDatabaseFiles) by store selector:
// 0 the own store, 3 memory (the own store for an in-memory single file),
// 4 the temporary folder (the database's folder, else the system's).
//
// Path is resolved once (slashes, a name found ignoring case, the canonical
// path), so two spellings of one file share a manager and two files whose
// names differ only in case do not.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "db/storage/container/file_mode.h"
#include "db/storage/files/database_files_base.h"
#include "db/storage/files/plain_file.h"

namespace db {

class TUlvoDatabase;
class TUlvoSessionManager;
class IUlvoDatasetClient;

class TUlvoDatabaseManager final : public TDatabaseFilesBase {
 public:
  // Made for the database that needs it; records its session's handle.
  explicit TUlvoDatabaseManager(TUlvoDatabase& database);
  // Releases the container.
  ~TUlvoDatabaseManager() override;
  TUlvoDatabaseManager(const TUlvoDatabaseManager&) = delete;
  TUlvoDatabaseManager& operator=(const TUlvoDatabaseManager&) = delete;

  void ConnectDatabase(TUlvoDatabase& database);
  // The database leaves; a manager left without users is freed.
  void DisconnectDatabase(TUlvoDatabase& database);
  void RegisterDataset(IUlvoDatasetClient& dataset);
  // The dataset leaves (made inactive when still active); a manager left
  // without users is freed.
  void UnregisterDataset(IUlvoDatasetClient& dataset);

  // The file system of a store selector; null when it cannot be had.
  std::shared_ptr<TAbstractPlainFileSystem> GetFileSystem(TFileStoreMode mode) override;
  // A single-file database not in memory: open or release its container.
  void OpenFileSystem();
  void CloseFileSystem();
  // Creates the container of a single-file database.
  void CreateDatabase();
  bool DatabaseExists();
  // The password of the first non-temporary connected database of this path.
  std::string GetPassword() const;
  // Whether the manager serves a key (resolved path, or "MEMORY" and
  // aliases ignoring case).
  bool ServesKey(std::string_view key) const;

  // The file operations of IDatabaseFiles come from TDatabaseFilesBase.
  bool SyncWrites() const override { return syncWrites_; }

  bool ReadOnly() const { return readOnly_; }
  bool InMemory() const { return inMemory_; }
  usfs::TDatabaseFileMode FileMode() const { return fileMode_; }
  TUlvoSessionManager* SessionHandle() const { return sessionHandle_; }
  bool SingleFile() const { return singleFile_; }
  const std::string& Path() const { return path_; }
  TFileStoreMode StoreMode() const { return storeMode_; }
  std::int32_t DatabaseCount() const { return static_cast<std::int32_t>(databases_.size()); }
  std::int32_t DatasetCount() const { return static_cast<std::int32_t>(datasets_.size()); }
  TUlvoDatabase* Databases(std::int32_t index) const { return databases_.at(static_cast<std::size_t>(index)); }

 private:
  // Frees the manager when no database and no dataset uses it any more.
  void FreeIfUnused();
  // Finishes the maintenance steps (restructure, rename) a stop cut short.
  void FinishMaintenanceSteps();

  std::vector<TUlvoDatabase*> databases_;
  std::vector<IUlvoDatasetClient*> datasets_;
  bool readOnly_ = false;
  bool inMemory_ = false;
  usfs::TDatabaseFileMode fileMode_ = usfs::TDatabaseFileMode::dfmNormal;
  TUlvoSessionManager* sessionHandle_ = nullptr;
  bool singleFile_ = false;
  std::string path_;
  TFileStoreMode storeMode_ = fsmDisk;
  bool syncWrites_ = true;
};

}  // namespace db

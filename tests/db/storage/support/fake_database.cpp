// TFakeDatabase: store selection over the registry; the file operations
// are TDatabaseFilesBase's.
#include "db/storage/support/fake_database.h"

namespace db::testing {

// Turns a store selector into a concrete store mode and a registry name, then asks the registry
// for that file system and gives it this database's current sync-write setting on each request.
TFakeDatabase::TFakeDatabase(TPFSManager& registry, TFakeDatabaseConfig config)
    : registry_(registry), config_(std::move(config)) {}

const std::string& TFakeDatabase::NameOf(TFileStoreMode mode) const {
  // A database whose own store is already fsmTemporary uses Location, and TempFolder is left
  // unused.
  return mode == fsmTemporary && config_.OwnStore != fsmTemporary ? config_.TempFolder : config_.Location;
}

std::shared_ptr<TAbstractPlainFileSystem> TFakeDatabase::GetFileSystem(TFileStoreMode storeMode) {
  const TFileStoreMode mode = SelectedStoreMode(storeMode, config_.OwnStore, config_.InMemory);
  bool readOnly = readOnly_;
  auto fs = registry_.GetPFSHandle(NameOf(mode), config_.Password, usfs::TDatabaseFileMode::dfmNormal,
                                   config_.InMemory, readOnly, mode);
  // Other stores leave the last single-file answer untouched.
  if (mode == fsmSingleFile) readOnly_ = readOnly;
  if (fs) fs->SetSyncWrites(syncWrites_);
  return fs;
}

}  // namespace db::testing

// TUlvoDatabaseManager: the database components and datasets it serves and
// its file stores (the file operations on them are TDatabaseFilesBase's).
#include "db/access/database_manager.h"

#include <algorithm>
#include <filesystem>
#include <mutex>

#include "db/access/access_state.h"
#include "db/access/database.h"
#include "db/access/dataset_client.h"
#include "db/access/engine_routines.h"
#include "db/access/registries.h"
#include "db/access/session.h"
#include "db/storage/engine_state.h"
#include "db/storage/files/pfs_manager.h"
#include "db/storage/table/table_swap.h"
#include "rtl/encoding.h"
#include "rtl/exceptions.h"
#include "rtl/string_list.h"
#include "rtl/strutils.h"

namespace db {

namespace {
// Asks through an error code, so a missing or unreadable path gives a type that callers compare
// with the one they want instead of an exception. Links are followed: a link to a folder counts as
// a directory.
std::filesystem::file_type DiskType(const std::string& path) {
  if (path.empty()) return std::filesystem::file_type::not_found;
  std::error_code ec;
  return std::filesystem::status(rtl::cp1252ToUtf8(path), ec).type();
}

// False only for an existing regular file with no write bit at all: mode 0444 gives false, 0644
// gives true. A missing file or a failed query gives true, so neither turns the database
// read-only.
bool HasWriteBits(const std::string& path) {
  std::error_code ec;
  const auto status = std::filesystem::status(rtl::cp1252ToUtf8(path), ec);
  if (ec || status.type() != std::filesystem::file_type::regular) return true;
  using std::filesystem::perms;
  return (status.permissions() & (perms::owner_write | perms::group_write | perms::others_write)) != perms::none;
}

// The system's temporary folder (Windows-1252).
std::string SystemTempFolder() {
  std::error_code ec;
  const std::filesystem::path temp = std::filesystem::temp_directory_path(ec);
  return ec ? std::string("/tmp") : rtl::utf8ToCp1252(temp.string());
}
}  // namespace

// The order of the cases matters: a database with a file name is a single-file one even when its
// name is "MEMORY". Nothing is opened here and the database is not yet in databases_;
// ConnectDatabase does both.
TUlvoDatabaseManager::TUlvoDatabaseManager(TUlvoDatabase& database) {
  if (!database.DatabaseFileName().empty()) {
    path_ = ResolveDatabasePath(database.DatabaseFileName());
    singleFile_ = true;
    storeMode_ = fsmSingleFile;
    fileMode_ = database.DatabaseFileMode();
  } else if (rtl::UpperCase(database.DatabaseName()) == "MEMORY") {
    path_ = database.DatabaseName();
    storeMode_ = fsmMemory;
    fileMode_ = database.DatabaseFileMode();
  } else {
    path_ = ResolveDatabasePath(database.Folder());
    storeMode_ = fsmDisk;
  }
  readOnly_ = database.ReadOnly();
  inMemory_ = database.InMemory();
  syncWrites_ = database.SyncWrites();
  if (TUlvoSession* session = database.Session()) sessionHandle_ = session->GetHandle();
}

TUlvoDatabaseManager::~TUlvoDatabaseManager() { CloseFileSystem(); }

// The first database sets the modes, replacing those the constructor took. Later ones take over
// read-only and are refused if their in-memory mode differs. The first-database branch runs again
// when datasets alone kept the manager alive.
void TUlvoDatabaseManager::ConnectDatabase(TUlvoDatabase& database) {
  std::lock_guard guard(AccessState().DatabaseManagerLock);
  if (databases_.empty()) {
    readOnly_ = database.ReadOnly();
    inMemory_ = database.InMemory();
    fileMode_ = database.DatabaseFileMode();
    syncWrites_ = database.SyncWrites();
    // Must come before GetFileSystem, which finds the container's password through databases_.
    databases_.push_back(&database);
    if (singleFile_ && !inMemory_ && !GetFileSystem(fsmSingleFile)) {
      // The database's Open reports the missing container.
      databases_.erase(std::remove(databases_.begin(), databases_.end(), &database), databases_.end());
      return;
    }
    // Tests the member again, since GetFileSystem may have set it for a container without write
    // bits.
    if (readOnly_) database.SetReadOnly(true);
    if (!readOnly_ && !inMemory_) FinishMaintenanceSteps();
    return;
  }
  if (std::find(databases_.begin(), databases_.end(), &database) != databases_.end()) return;
  if (readOnly_) database.SetReadOnly(true);
  if (database.InMemory() != inMemory_)
    throw rtl::Exception(
        "TUlvoDatabaseManager.ConnectDatabase - database is already open with other in-memory mode value.");
  databases_.push_back(&database);
}

// Each table has its own try, so one that cannot be recovered stops neither the other tables nor
// the connect.
void TUlvoDatabaseManager::FinishMaintenanceSteps() {
  const std::shared_ptr<TAbstractPlainFileSystem> files = GetFileSystem(0);
  if (!files) return;
  rtl::TStringList tables;
  files->GetFileNames(kMarkerExt, tables);
  for (int i = 0; i < tables.Count(); ++i) {
    try {
      TTableFileSteps(*this, 0).Recover(tables[i], false);
    } catch (const std::exception& e) {
      NotifyError(e.what());  // the table's own open raises it again
    }
  }
}

void TUlvoDatabaseManager::DisconnectDatabase(TUlvoDatabase& database) {
  // The lock belongs to the access state, not to the manager, so the guard can still release it
  // after FreeIfUnused has destroyed this object.
  std::lock_guard guard(AccessState().DatabaseManagerLock);
  databases_.erase(std::remove(databases_.begin(), databases_.end(), &database), databases_.end());
  FreeIfUnused();  // last: may free this manager
}

void TUlvoDatabaseManager::RegisterDataset(IUlvoDatasetClient& dataset) {
  std::lock_guard guard(AccessState().DatabaseManagerLock);
  if (!DesignTimeMode()) {
    if (readOnly_) dataset.SetReadOnly(true);
    // The first dataset fixes the store of a database that is no single file: if it is in memory
    // the store becomes fsmMemory, and a second dataset on disk does not change that.
    if (!singleFile_ && datasets_.empty()) {
      inMemory_ = dataset.InMemory();
      storeMode_ = inMemory_ ? fsmMemory : fsmDisk;
    }
  }
  if (std::find(datasets_.begin(), datasets_.end(), &dataset) == datasets_.end()) datasets_.push_back(&dataset);
}

void TUlvoDatabaseManager::UnregisterDataset(IUlvoDatasetClient& dataset) {
  std::lock_guard guard(AccessState().DatabaseManagerLock);
  auto it = std::find(datasets_.begin(), datasets_.end(), &dataset);
  if (it == datasets_.end()) return;
  // Removed before it is closed, so a nested call for the same dataset finds nothing and returns
  // without freeing the manager under this one.
  datasets_.erase(it);
  if (dataset.Active()) dataset.CloseDataset();
  FreeIfUnused();  // last: may free this manager
}

void TUlvoDatabaseManager::FreeIfUnused() {
  if (!databases_.empty() || !datasets_.empty()) return;
  auto& list = AccessState().DatabaseManagerList;
  auto it = std::find_if(list.begin(), list.end(),
                         [this](const std::unique_ptr<TUlvoDatabaseManager>& m) { return m.get() == this; });
  // A manager that is not in the list is owned elsewhere and is left alone.
  if (it == list.end()) return;
  // Ownership moves to a local first, so the list no longer holds the entry when the destructor
  // runs. No member may be touched after the reset.
  std::unique_ptr<TUlvoDatabaseManager> self = std::move(*it);
  list.erase(it);
  self.reset();
}

std::shared_ptr<TAbstractPlainFileSystem> TUlvoDatabaseManager::GetFileSystem(TFileStoreMode mode) {
  auto& registry = db::State().PFSManager;
  if (!registry) return nullptr;
  const TFileStoreMode m = SelectedStoreMode(mode, storeMode_, inMemory_);
  // A container file or "MEMORY" is no folder: their temporary files go to the system's.
  const std::string name = m == fsmTemporary && storeMode_ != fsmDisk ? SystemTempFolder() : path_;
  bool readOnly = readOnly_;
  // A container without write permission bits is read-only, also for root.
  if (m == fsmSingleFile && !readOnly && !HasWriteBits(path_)) readOnly = true;
  // The password is needed only to open the container; asking for it takes
  // DatabaseManagerLock, which a table's storage calling here must not need.
  std::string password;
  if (m == fsmSingleFile && !registry->FindPFS(name, m)) password = GetPassword();
  auto fs = registry->GetPFSHandle(name, password, fileMode_, inMemory_, readOnly, m);
  // Stored back so that a container found without write bits makes the whole manager read-only;
  // ConnectDatabase and RegisterDataset pass that on.
  readOnly_ = readOnly;
  if (fs) fs->SetSyncWrites(syncWrites_);
  return fs;
}

void TUlvoDatabaseManager::OpenFileSystem() {
  if (singleFile_ && !inMemory_) GetFileSystem(fsmSingleFile);
}

// The registry is tested because the destructor comes here too and may run when there is none.
void TUlvoDatabaseManager::CloseFileSystem() {
  auto& registry = db::State().PFSManager;
  if (singleFile_ && !inMemory_ && registry) registry->ReleasePFS(path_);
}

void TUlvoDatabaseManager::CreateDatabase() {
  if (!datasets_.empty()) throw rtl::Exception("TUlvoDatabaseManager.CreateDatabase - Some datasets are connected.");
  if (!singleFile_) return;
  // path_ is Windows-1252 while the file system works in UTF-8, hence the conversion both ways.
  // "/data/a.db" gives "/data", which must already exist; no folder is created.
  const std::string folder = rtl::utf8ToCp1252(std::filesystem::path(rtl::cp1252ToUtf8(path_)).parent_path().string());
  if (DiskType(folder) != std::filesystem::file_type::directory)
    throw rtl::Exception("TUlvoDatabaseManager.CreateDatabase - Cannot create database file \"" + path_ +
                         "\" as the directory \"" + folder + "\" does not exist");
  auto& registry = db::State().PFSManager;
  if (!registry || !registry->CreatePFS(path_, GetPassword(), fileMode_, inMemory_))
    throw rtl::Exception("TUlvoDatabaseManager.CreateDatabase - Cannot create database file \"" + path_ + "\"");
}

// On disk only the kind of the entry is tested: a regular file counts without being opened as a
// container. A folder database in memory needs no folder and exists at once.
bool TUlvoDatabaseManager::DatabaseExists() {
  if (singleFile_) return inMemory_ ? GetFileSystem(fsmSingleFile) != nullptr
                                    : DiskType(path_) == std::filesystem::file_type::regular;
  return inMemory_ || DiskType(path_) == std::filesystem::file_type::directory;
}

std::string TUlvoDatabaseManager::GetPassword() const {
  // ConnectDatabase reaches this through GetFileSystem with the lock already held, so the lock has
  // to be one its own thread can take again.
  std::lock_guard guard(AccessState().DatabaseManagerLock);
  const TUlvoDatabase* database = FindDatabaseInList(path_, databases_);
  return database != nullptr ? database->Password() : std::string();
}

bool TUlvoDatabaseManager::ServesKey(std::string_view key) const {
  std::lock_guard guard(AccessState().DatabaseManagerLock);
  if (rtl::SameText(key, "MEMORY")) {
    if (rtl::SameText(path_, key)) return true;
  } else if (path_ == key) {
    return true;
  }
  // Names that are paths are skipped, as only the exact comparison with path_ may match them.
  // Alias "Sales" serves the key "SALES", but "/data/Sales" does not serve "/data/sales".
  for (const TUlvoDatabase* database : databases_)
    if (!IsPathName(database->DatabaseName()) && rtl::SameText(database->DatabaseName(), key)) return true;
  return false;
}

}  // namespace db

// TUlvoDatabase: opening and closing over the shared database manager,
// the property writers and their checks, container creation and the
// encrypted flag.
#include "db/access/database.h"

#include <algorithm>
#include <filesystem>
#include <mutex>

#include "db/access/access_state.h"
#include "db/access/database_manager.h"
#include "db/access/dataset_client.h"
#include "db/access/engine_routines.h"
#include "db/access/registries.h"
#include "db/access/session.h"
#include "db/storage/container/single_file_system.h"
#include "db/storage/files/pfs_manager.h"
#include "db/storage/engine_state.h"
#include "db/storage/values/tbl_exception.h"
#include "db/storage/files/usfs_file_system.h"
#include "rtl/encoding.h"
#include "rtl/exceptions.h"
#include "rtl/strutils.h"

namespace db {

namespace {
// Opens a database by tying it to a database manager, either one obtained through Connect or one
// borrowed from the session. DoOpen first settles the name and session, then tries a shared
// handle, and only then connects by folder, by file or by name alone. The flag handleAttached_
// records which way was taken, and DoClose relies on it to choose between dropping the pointer and
// disconnecting. Most property writers refuse to work while connected, since the open manager was
// chosen from those values.
bool DiskEntryIs(const std::string& path, std::filesystem::file_type type) {
  if (path.empty()) return false;
  std::error_code ec;
  return std::filesystem::status(rtl::cp1252ToUtf8(path), ec).type() == type;
}
bool DirectoryExists(const std::string& path) {
  return DiskEntryIs(ResolveDatabasePath(path), std::filesystem::file_type::directory);
}
bool DiskFileExists(const std::string& path) {
  return DiskEntryIs(ResolveDatabasePath(path), std::filesystem::file_type::regular);
}
}  // namespace

TUlvoDatabase::TUlvoDatabase(ds::TComponent* owner) : ds::TComponent(owner) {
  session_ = GetDefaultSession();
  if (session_ != nullptr) session_->AddDatabase(*this);
}

TUlvoDatabase::~TUlvoDatabase() {
  // Set before closing so that a SetSessionName call during teardown does not join a session
  // again.
  destroying_ = true;
  try {
    DoClose();
  } catch (const std::exception& e) {
    NotifyError(e.what());  // a destructor raises nothing; the component goes anyway
  }
  datasets_.clear();
  if (session_ != nullptr) session_->RemoveDatabase(*this);
}

// Called with a session this database is not in, it does nothing. Otherwise the database closes
// and moves to the default session under a blank session name; when the default session itself is
// leaving, or there is none, it ends up without a session.
void TUlvoDatabase::LeaveSession(TUlvoSession& session) {
  if (session_ != &session) return;
  TUlvoSession* fallback = GetDefaultSession();
  if (&session == fallback || fallback == nullptr) {
    session_ = nullptr;
    return;
  }
  DoClose();
  sessionName_.clear();
  session_ = fallback;
  fallback->AddDatabase(*this);
}

void TUlvoDatabase::SetConnected(bool value) {
  if (value == Connected()) return;
  if (value) DoOpen();
  else DoClose();
}

void TUlvoDatabase::CheckInactive() const {
  if (Connected()) throw UTblException(1080, Name());
}

void TUlvoDatabase::CheckDatabaseName() const {
  if (databaseName_.empty() && !temporary_) throw UTblException(1081, Name());
}

// Resolves the session name, blank meaning the default session, and moves the database there if it
// differs. With required set, an unknown name raises and the session is activated; without it, an
// unknown name leaves the present session in place.
void TUlvoDatabase::CheckSessionName(bool required) {
  TUlvoSession* session = nullptr;
  if (sessionName_.empty()) {
    session = GetDefaultSession();
  } else if (auto& list = AccessState().SessionList) {
    session = list->FindSession(sessionName_);
  }
  if (session == nullptr) {
    if (required) throw UTblException(1072, Name(), {sessionName_});
    return;
  }
  if (session != session_) {
    if (session_ != nullptr) session_->RemoveDatabase(*this);
    session_ = session;
    session_->AddDatabase(*this);
    try {
      // Names are checked per session, so one that was free in the old session may be taken here.
      // On a clash the name is blanked and the error passed on, but the move to the new session
      // stands.
      ValidateName(databaseName_);
    } catch (...) {
      databaseName_.clear();
      throw;
    }
  }
  if (required) session_->SetActive(true);
}

// A name may be reused by the same database or between two that both share handles. An unused
// temporary database holding the name is freed to make way; any other holder raises.
void TUlvoDatabase::ValidateName(const std::string& name) {
  if (name.empty() || session_ == nullptr) return;
  TUlvoDatabase* other = session_->FindDatabase(name, databaseFileName_);
  if (other == nullptr || other == this || (handleShared_ && other->handleShared_)) return;
  if (other->temporary_ && other->refCount_ == 0) {
    session_->FreeTemporaryDatabase(*other);
    return;
  }
  throw UTblException(1082, Name(), {name});
}

bool TUlvoDatabase::FindSharedHandle() {
  TUlvoDatabaseManager* shared = session_->FindDatabaseHandle(databaseName_);
  if (shared == nullptr) return false;
  manager_ = shared;
  handleAttached_ = true;
  return true;
}

void TUlvoDatabase::DoOpen() {
  if (manager_ != nullptr) return;
  CheckDatabaseName();
  CheckSessionName(true);
  if (handleShared_ && FindSharedHandle()) return;
  TSessionLock lock(*session_);
  // A name that looks like a path becomes the folder, and the folder branch is tested first, so it
  // wins over a database file name.
  if (IsPathName(databaseName_)) folder_ = databaseName_;
  if (!folder_.empty()) {
    if (!DirectoryExists(folder_))
      throw rtl::Exception("TUlvoDatabase.Open - Directory \"" + folder_ + "\" doesn't exist.");
    Connect();
  } else if (!databaseFileName_.empty()) {
    // A missing database is created on first open. An in-memory one has no disk file, so Exists
    // looks it up in the file-system registry instead. CreateDatabase disconnects when done, hence
    // the Connect that follows.
    if (inMemory_ ? !Exists() : !DiskFileExists(databaseFileName_)) CreateDatabase(databaseFileName_);
    Connect();
    if (!Encrypted()) password_.clear();
    // Connect can return without a usable single-file system, so this test decides whether the
    // open succeeded and undoes the connection if not.
    if (!manager_->GetFileSystem(fsmSingleFile)) {
      Disconnect();
      throw rtl::Exception("TUlvoDatabase.Open - Invalid password or corrupted database file.");
    }
  } else {
    Connect();
  }
}

void TUlvoDatabase::DoClose() {
  if (manager_ == nullptr) return;
  for (std::size_t i = datasets_.size(); i-- > 0;)
    if (i < datasets_.size()) datasets_[i]->DisconnectFromDatabase();
  // A borrowed manager was not registered with through Connect, so it is only let go, not
  // disconnected.
  if (handleAttached_) manager_ = nullptr;
  else Disconnect();
  manager_ = nullptr;
  handleAttached_ = false;
  refCount_ = 0;
}

void TUlvoDatabase::Connect() {
  // The session starts before DatabaseManagerLock is taken (lock order).
  if (session_ != nullptr) session_->GetHandle();
  // Finding the manager and registering with it happen under one hold of the lock, because a
  // manager leaves the list when its last user goes.
  std::lock_guard guard(AccessState().DatabaseManagerLock);
  TUlvoDatabaseManager& manager = dnGetDatabaseManager(*this);
  manager_ = &manager;
  try {
    manager.ConnectDatabase(*this);
  } catch (...) {
    manager_ = nullptr;
    manager.DisconnectDatabase(*this);
    throw;
  }
  handleAttached_ = false;
}

void TUlvoDatabase::Disconnect() {
  std::lock_guard guard(AccessState().DatabaseManagerLock);
  TUlvoDatabaseManager* manager = manager_;
  // Cleared before the call, since the manager may be gone once its last database has
  // disconnected.
  manager_ = nullptr;
  if (manager != nullptr) manager->DisconnectDatabase(*this);
}

void TUlvoDatabase::CreateDatabase(const std::string& fileName) {
  databaseFileName_ = fileName;
  CreateDatabase();
}

// Connects only for the duration of the creation; the database is left disconnected whether it
// succeeds or raises.
void TUlvoDatabase::CreateDatabase() {
  if (databaseFileName_.empty()) throw rtl::Exception("DatabaseFileName property is blank.");
  if (Connected()) throw rtl::Exception("CreateDatabase error. Database is connected.");
  Connect();
  try {
    manager_->CreateDatabase();
  } catch (...) {
    Disconnect();
    throw;
  }
  Disconnect();
}

void TUlvoDatabase::SetHandle(TUlvoDatabaseManager* manager) {
  if (Connected()) DoClose();
  if (manager == nullptr) return;
  CheckDatabaseName();
  CheckSessionName(true);
  // A manager from another session is refused, because its session handle would differ from the
  // one this database works under.
  if (manager->SessionHandle() != session_->GetHandle()) throw UTblException(1084, Name());
  manager_ = manager;
  handleAttached_ = true;
}

// An attached manager answers first. Otherwise a blank file name means a folder database, where
// the database name counts only if it is a path.
bool TUlvoDatabase::Exists() const {
  if (manager_ != nullptr) return manager_->DatabaseExists();
  if (databaseFileName_.empty()) {
    const std::string& folder = !folder_.empty() ? folder_ : databaseName_;
    return IsPathName(folder) && !folder.empty() && DirectoryExists(folder);
  }
  if (inMemory_) {
    const auto& registry = db::State().PFSManager;
    return registry && registry->FindPFS(ResolveDatabasePath(databaseFileName_), fsmSingleFile) != nullptr;
  }
  return DiskFileExists(databaseFileName_);
}

bool TUlvoDatabase::Encrypted() const {
  if (manager_ != nullptr) {
    if (databaseFileName_.empty()) return false;
    const auto& registry = db::State().PFSManager;
    if (registry) {
      auto fs = registry->FindPFS(manager_->Path(), fsmSingleFile);
      // While connected, the open container is asked; if the registry has no such container, the
      // file's header on disk decides.
      if (auto* container = dynamic_cast<TUSFSPlainFileSystem*>(fs.get()))
        return container->Container().IsEncrypted() != 0;
    }
  }
  if (!DiskFileExists(databaseFileName_)) return false;
  try {
    return usfs::IsSingleFileEncrypted(rtl::cp1252ToUtf8(ResolveDatabasePath(databaseFileName_)));
  } catch (const std::exception&) {
    return false;  // an unreadable header marks nothing
  }
}

void TUlvoDatabase::SetDatabaseName(const std::string& value) {
  if (value == databaseName_) return;
  CheckInactive();
  ValidateName(value);
  databaseName_ = value;
}

void TUlvoDatabase::SetDatabaseFileName(const std::string& value) {
  if (value == databaseFileName_) return;
  // Closing comes first because SetFolder below raises on a connected database. The folder is then
  // cleared, as DoOpen would prefer it to the file.
  SetConnected(false);
  databaseFileName_ = value;
  if (!value.empty()) SetFolder("");
}

void TUlvoDatabase::SetFolder(const std::string& value) {
  if (value == folder_) return;
  CheckInactive();
  folder_ = value;
}

void TUlvoDatabase::SetInMemory(bool value) {
  if (value == inMemory_) return;
  CheckInactive();
  inMemory_ = value;
}

void TUlvoDatabase::SetKeepConnection(bool value) {
  if (value == keepConnection_) return;
  keepConnection_ = value;
  // Turning the setting off closes at once only when no user is counted; otherwise the database
  // stays open.
  if (!value && refCount_ == 0) DoClose();
}

void TUlvoDatabase::SetSessionName(const std::string& value) {
  // Tested before the comparison, so even assigning the same name raises while connected.
  CheckInactive();
  if (value == sessionName_) return;
  sessionName_ = value;
  if (!destroying_) CheckSessionName(false);
}

void TUlvoDatabase::AddDataset(IUlvoDatasetClient& dataset) {
  // A dataset is listed once, however often it is added, so one RemoveDataset is enough.
  if (std::find(datasets_.begin(), datasets_.end(), &dataset) == datasets_.end()) datasets_.push_back(&dataset);
}

void TUlvoDatabase::RemoveDataset(IUlvoDatasetClient& dataset) {
  datasets_.erase(std::remove(datasets_.begin(), datasets_.end(), &dataset), datasets_.end());
}

IUlvoDatasetClient* TUlvoDatabase::GetDataset(std::int32_t index) const {
  // An index out of range, negative ones included, raises std::out_of_range.
  return datasets_.at(static_cast<std::size_t>(index));
}

}  // namespace db

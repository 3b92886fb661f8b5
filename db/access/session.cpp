// Sessions: the session list, session start and stop, automatic names,
// the session lock and the databases a session opens for its callers.
#include "db/access/session.h"

#include <algorithm>

#include "db/access/access_state.h"
#include "db/access/database.h"
#include "db/access/dataset_client.h"
#include "db/storage/engine_state.h"
#include "db/storage/values/tbl_exception.h"
#include "rtl/format.h"
#include "rtl/strutils.h"

namespace db {

namespace {

// SessionLock's nesting depth on this thread. Per thread by nature, so it
// lives here and not in the state object.
thread_local std::int32_t sessionLockDepth = 0;

// The depth goes up only after the mutex is held, so a failed lock leaves SessionLockHeld
// unchanged. The mutex is recursive, which lets one thread nest these calls.
void LockSessionMutex() {
  AccessState().SessionLock.lock();
  ++sessionLockDepth;
}

void UnlockSessionMutex() {
  --sessionLockDepth;
  AccessState().SessionLock.unlock();
}

// SessionLock for a scope, counted.
class TSessionMutexGuard {
 public:
  // Keeps a reference to the mutex it locked, so the destructor releases that one without asking
  // the state object again.
  TSessionMutexGuard() : mutex_(AccessState().SessionLock) {
    mutex_.lock();
    ++sessionLockDepth;
  }
  ~TSessionMutexGuard() {
    --sessionLockDepth;
    mutex_.unlock();
  }
  TSessionMutexGuard(const TSessionMutexGuard&) = delete;
  TSessionMutexGuard& operator=(const TSessionMutexGuard&) = delete;

 private:
  std::recursive_mutex& mutex_;
};

}  // namespace

// Answers for the calling thread alone: a lock held by another thread gives false.
bool SessionLockHeld() { return sessionLockDepth > 0; }

TUlvoSession* GetDefaultSession() { return AccessState().DefaultSession.get(); }

// --- TUlvoSessionList ---

void TUlvoSessionList::AddSession(TUlvoSession& session) {
  // The first session to enter an empty list becomes the default one, which StartSession later
  // ties to the shared engine handle.
  std::lock_guard guard(lock_);
  session.SetDefault(sessions_.empty());
  sessions_.push_back(&session);
}

void TUlvoSessionList::RemoveSession(TUlvoSession& session) {
  std::lock_guard guard(lock_);
  // Removing a session that is no longer listed does nothing, so CloseAll can drop one whose
  // destructor comes here again later.
  sessions_.erase(std::remove(sessions_.begin(), sessions_.end(), &session), sessions_.end());
}

void TUlvoSessionList::CloseAll() {
  // Stops sessions from the newest to the oldest. The list lock covers only the look at the last
  // entry, because stopping or destroying a session can call back into the list.
  TAccessState& s = AccessState();
  for (;;) {
    TUlvoSession* last = nullptr;
    {
      std::lock_guard guard(lock_);
      if (sessions_.empty()) break;
      last = sessions_.back();
    }
    if (last == s.DefaultSession.get()) {
      s.DefaultSession.reset();  // its destructor stops it and leaves the list
    } else {
      try {
        last->SetActive(false);
      } catch (const std::exception& e) {
        NotifyError(e.what());  // the engine ends anyway
      }
      // Removed even when stopping failed; otherwise the loop would meet the same session for
      // ever. The object itself is not deleted here.
      RemoveSession(*last);
    }
  }
}

TUlvoSession* TUlvoSessionList::FindSession(std::string_view name) const {
  // An empty name means the default session, so the result is null if there is none.
  if (name.empty()) return GetDefaultSession();
  std::lock_guard guard(lock_);
  for (TUlvoSession* session : sessions_)
    if (rtl::SameText(session->SessionName(), name)) return session;
  return nullptr;
}

TUlvoSession& TUlvoSessionList::GetSession(std::string_view name) const {
  TUlvoSession* session = FindSession(name);
  if (session == nullptr) throw UTblException(1072, "", {std::string(name)});
  return *session;
}

std::int32_t TUlvoSessionList::Count() const {
  std::lock_guard guard(lock_);
  return static_cast<std::int32_t>(sessions_.size());
}

TUlvoSession* TUlvoSessionList::Sessions(std::int32_t index) const {
  std::lock_guard guard(lock_);
  return sessions_.at(static_cast<std::size_t>(index));
}

std::int32_t TUlvoSessionList::TakeNameNumber() {
  std::lock_guard guard(lock_);
  // Hands out the lowest free number: with 0 and 2 taken it returns 1, with 0 and 1 taken it
  // returns 2 and the list grows. The number is worked out before push_back, which may invalidate
  // the iterator.
  auto free = std::find(numbers_.begin(), numbers_.end(), false);
  const auto n = static_cast<std::int32_t>(free - numbers_.begin());
  if (free == numbers_.end()) numbers_.push_back(true);
  else *free = true;
  return n;
}

void TUlvoSessionList::ReleaseNameNumber(std::int32_t number) {
  std::lock_guard guard(lock_);
  // Numbers that were never handed out, such as the -1 of a session without an automatic name, are
  // ignored.
  if (number >= 0 && static_cast<std::size_t>(number) < numbers_.size())
    numbers_[static_cast<std::size_t>(number)] = false;
}

// --- TUlvoSession ---

void TUlvoSession::CheckSessionNames(const ds::TComponent* owner, bool forAutoName, const TUlvoSession* self) {
  // A session with an automatic name must be the only session of its owner. With forAutoName set,
  // any other session there is an error; without it, only one that already has an automatic name.
  // A session without an owner passes.
  if (owner == nullptr) return;
  for (int i = 0; i < owner->ComponentCount(); ++i) {
    auto* other = dynamic_cast<TUlvoSession*>(owner->Components(i));
    if (other == nullptr || other == self) continue;
    if (forAutoName) throw UTblException(1078, self != nullptr ? self->Name() : "");
    if (other->AutoSessionName()) throw UTblException(1079, "", {other->SessionName()});
  }
}

// The comma expression runs the check before the base class is constructed, so a refused session
// never reaches its owner's component list.
TUlvoSession::TUlvoSession(ds::TComponent* owner)
    : ds::TComponent((CheckSessionNames(owner, false, nullptr), owner)) {
  if (auto& list = AccessState().SessionList) list->AddSession(*this);
}

// The session is stopped while its databases are still attached, and only then gives up its number
// and its place in the list. Temporary databases are destroyed, since the session owns them; the
// rest are merely told to leave.
TUlvoSession::~TUlvoSession() {
  try {
    SetActive(false);
  } catch (const std::exception& e) {
    NotifyError(e.what());  // a destructor raises nothing; the session goes anyway
  }
  if (autoNameNumber_ >= 0) {
    if (auto& list = AccessState().SessionList) list->ReleaseNameNumber(autoNameNumber_);
  }
  if (auto& list = AccessState().SessionList) list->RemoveSession(*this);
  temporaries_.clear();
  // Goes over a copy, so that a database taking itself out of databases_ does not upset the loop.
  for (TUlvoDatabase* database : std::vector<TUlvoDatabase*>(databases_)) database->LeaveSession(*this);
  databases_.clear();
}

void TUlvoSession::SetActive(bool value) {
  if (value == Active()) return;
  StartSession(value);
}

void TUlvoSession::StartSession(bool value) {
  TAccessState& s = AccessState();
  TSessionMutexGuard guard;
  if (value) {
    // The handler runs before the name is checked, so it can still supply the name that starting
    // requires.
    if (OnStartup) OnStartup(this);
    if (sessionName_.empty()) throw UTblException(1076, Name());
    if (!default_) {
      // The default session owns the engine handle and is therefore started first. This enters
      // StartSession again, which the recursive mutex allows.
      if (TUlvoSession* first = GetDefaultSession(); first != nullptr && first != this) first->SetActive(true);
      ownHandle_ = std::make_unique<TUlvoSessionManager>(this);
      handle_ = ownHandle_.get();
    } else {
      if (!s.EngineHandle) {
        s.EngineHandle = std::make_unique<TUlvoSessionManager>(this);
        s.EngineInitialised = true;
        s.CurrentSessionHandle = s.EngineHandle.get();
      }
      if (!s.EngineInitialised) throw UTblException(1077, Name());
      handle_ = s.EngineHandle.get();
    }
    return;
  }
  // Made current before anything is closed, so the databases close under their own session's
  // handle.
  s.CurrentSessionHandle = handle_;
  // Counts downwards and checks the size again, because closing a database may shorten the list by
  // more than one entry. If three entries shrink to one after the first step, index 1 is skipped
  // and index 0 is still handled.
  for (std::size_t i = databases_.size(); i-- > 0;) {
    if (i >= databases_.size()) continue;
    TUlvoDatabase* database = databases_[i];
    if (database->Temporary()) FreeTemporaryDatabase(*database);
    else database->Close();
  }
  if (default_) {
    s.EngineHandle.reset();
    s.EngineInitialised = false;
    s.CurrentSessionHandle = nullptr;
  } else {
    ownHandle_.reset();
    TUlvoSession* first = GetDefaultSession();
    // Leaves the default session's handle current, as this session's own manager has just been
    // destroyed.
    s.CurrentSessionHandle = first != nullptr ? first->handle_ : nullptr;
  }
  handle_ = nullptr;
}

TUlvoSessionManager* TUlvoSession::GetHandle() {
  // Asking for the handle starts a stopped session, and every call also makes that handle the
  // current one.
  if (handle_ == nullptr) SetActive(true);
  AccessState().CurrentSessionHandle = handle_;
  return handle_;
}

void TUlvoSession::LockSession() {
  LockSessionMutex();
  // The count is changed under the mutex, and only the outermost lock makes the session current.
  // If that fails, both the count and the mutex are put back, so the caller must not unlock.
  if (lockCount_++ == 0) {
    try {
      MakeCurrent();
    } catch (...) {
      --lockCount_;
      UnlockSessionMutex();
      throw;
    }
  }
}

void TUlvoSession::UnlockSession() {
  // Each call must pair with a successful LockSession. The session that was current before is not
  // restored.
  if (lockCount_ > 0) --lockCount_;
  UnlockSessionMutex();
}

void TUlvoSession::CheckInactive() const {
  if (Active()) throw UTblException(1073, Name());
}

void TUlvoSession::SetAutoSessionName(bool value) {
  if (value == autoSessionName_) return;
  if (value) {
    CheckInactive();
    // Checks that can refuse come first, before a number is taken or any field changes.
    CheckSessionNames(Owner(), true, this);
    {
      TSessionMutexGuard guard;
      autoNameNumber_ = AccessState().SessionList->TakeNameNumber();
    }
    autoSessionName_ = true;
    try {
      UpdateAutoSessionName();
    } catch (...) {
      // A taken name leaves the session as it was, its number free again.
      AccessState().SessionList->ReleaseNameNumber(autoNameNumber_);
      autoNameNumber_ = -1;
      autoSessionName_ = false;
      throw;
    }
  } else {
    TSessionMutexGuard guard;
    if (auto& list = AccessState().SessionList) list->ReleaseNameNumber(autoNameNumber_);
    autoNameNumber_ = -1;
    autoSessionName_ = false;
  }
}

void TUlvoSession::UpdateAutoSessionName() {
  // The flag lets SetSessionName accept a change that it refuses while the name is automatic. It
  // is cleared on failure too, or callers could rename the session freely afterwards.
  updatingAutoName_ = true;
  try {
    // Numbers start at 0 and suffixes at 1: a component named Main with number 2 becomes "Main_3".
    SetSessionName(rtl::Format("%s_%d", {Name(), static_cast<long long>(autoNameNumber_) + 1}));
  } catch (...) {
    updatingAutoName_ = false;
    throw;
  }
  updatingAutoName_ = false;
  PropagateSessionName();
}

void TUlvoSession::PropagateSessionName() {
  // Hands the name to the datasets and databases under the same owner. Those that already have it
  // are left alone, which spares them a needless change of session.
  const ds::TComponent* owner = Owner();
  if (owner == nullptr) return;
  for (int i = 0; i < owner->ComponentCount(); ++i) {
    ds::TComponent* component = owner->Components(i);
    if (auto* dataset = dynamic_cast<IUlvoDatasetClient*>(component)) {
      if (!rtl::SameText(dataset->SessionName(), sessionName_)) dataset->SetSessionName(sessionName_);
    } else if (auto* database = dynamic_cast<TUlvoDatabase*>(component)) {
      if (database->SessionName() != sessionName_) database->SetSessionName(sessionName_);
    }
  }
}

void TUlvoSession::SetSessionName(const std::string& value) {
  if (autoSessionName_ && !updatingAutoName_) throw UTblException(1074, Name());
  CheckInactive();
  // An empty name skips the search because FindSession would take it for the default session and
  // report it as in use. It may be set here, but StartSession refuses it.
  if (!value.empty()) {
    TUlvoSession* other = AccessState().SessionList ? AccessState().SessionList->FindSession(value) : nullptr;
    if (other != nullptr && other != this) throw UTblException(1075, Name(), {value});
  }
  sessionName_ = value;
}

void TUlvoSession::SetName(std::string name) {
  // The base class goes first, because the automatic name is built from the new component name.
  ds::TComponent::SetName(std::move(name));
  if (autoSessionName_) UpdateAutoSessionName();
}

void TUlvoSession::Loaded() {
  ds::TComponent::Loaded();
  // Repeated after loading, so that components which joined the owner after the name was set
  // receive it too.
  if (autoSessionName_) PropagateSessionName();
}

TUlvoDatabase& TUlvoSession::OpenDatabase(const std::string& databaseName, const std::string& databaseFileName,
                                          ds::TComponent* owner) {
  TSessionLock lock(*this);
  // Reuses a known database when there is one; otherwise a temporary one is made, owned by
  // temporaries_. Each successful call adds a reference that CloseDatabase gives back.
  TUlvoDatabase* database = LookupDatabase(databaseName, databaseFileName, owner);
  bool made = false;
  if (database == nullptr) {
    auto fresh = std::make_unique<TUlvoDatabase>(this);
    database = fresh.get();
    temporaries_.push_back(std::move(fresh));
    made = true;
    database->temporary_ = true;
    // A new database may have attached itself to another session, or to none, so it is moved here
    // before it is named and opened.
    if (database->session_ != this) {
      if (database->session_ != nullptr) database->session_->RemoveDatabase(*database);
      database->session_ = this;
      database->sessionName_ = sessionName_;
      AddDatabase(*database);
    }
    database->SetDatabaseName(databaseName);
    database->SetDatabaseFileName(databaseFileName);
    database->SetKeepConnection(keepConnections_);
    if (rtl::UpperCase(databaseName) == "MEMORY") database->SetInMemory(true);
  }
  try {
    database->Open();
    database->AddRef();
  } catch (...) {
    // Only a database made by this call is thrown away; one that was found belongs to others and
    // stays. The reference is added after Open, so a failed call leaves none behind.
    if (made) FreeTemporaryDatabase(*database);
    throw;
  }
  return *database;
}

void TUlvoSession::CloseDatabase(TUlvoDatabase& database) {
  database.Release();
  // The last user closes the database unless the connection is to be kept. A temporary one is then
  // destroyed, except when its own destruction is what led here.
  if (database.RefCount() != 0 || database.KeepConnection()) return;
  if (!database.Temporary()) database.Close();
  else if (!database.Destroying()) FreeTemporaryDatabase(database);
}

TUlvoDatabase* TUlvoSession::FindDatabase(std::string_view name, std::string_view fileName) const {
  for (TUlvoDatabase* database : databases_) {
    // Nameless databases can be found only if temporary, and then the file name must match
    // exactly. Names are compared without regard to case.
    if (database->DatabaseName().empty() && !database->Temporary()) continue;
    if (!rtl::SameText(database->DatabaseName(), name)) continue;
    if (name.empty() && database->DatabaseFileName() != fileName) continue;
    return database;
  }
  return nullptr;
}

TUlvoDatabase* TUlvoSession::LookupDatabase(std::string_view name, std::string_view fileName,
                                            ds::TComponent* owner) const {
  // A database of the caller's own owner wins over others of the same name, provided its handle is
  // shared. Otherwise the whole session is searched.
  if (owner != nullptr) {
    for (TUlvoDatabase* database : databases_)
      if (database->Owner() == owner && database->HandleShared() && rtl::SameText(database->DatabaseName(), name))
        return database;
  }
  return FindDatabase(name, fileName);
}

TUlvoDatabaseManager* TUlvoSession::FindDatabaseHandle(std::string_view name) const {
  for (TUlvoDatabase* database : databases_)
    if (database->Connected() && database->HandleShared() && rtl::SameText(database->DatabaseName(), name))
      return database->Handle();
  return nullptr;
}

void TUlvoSession::AddDatabase(TUlvoDatabase& database) {
  // Adding twice has no effect, so closing meets each database once.
  if (std::find(databases_.begin(), databases_.end(), &database) == databases_.end())
    databases_.push_back(&database);
}

void TUlvoSession::RemoveDatabase(TUlvoDatabase& database) {
  databases_.erase(std::remove(databases_.begin(), databases_.end(), &database), databases_.end());
}

TUlvoDatabase* TUlvoSession::Databases(std::int32_t index) const {
  return databases_.at(static_cast<std::size_t>(index));
}

void TUlvoSession::FreeTemporaryDatabase(TUlvoDatabase& database) {
  auto it = std::find_if(temporaries_.begin(), temporaries_.end(),
                         [&](const std::unique_ptr<TUlvoDatabase>& d) { return d.get() == &database; });
  if (it == temporaries_.end()) return;
  // Taken out of the list before it is destroyed, so a destructor that calls back into the session
  // does not find a half-destroyed entry. A database that is not in temporaries_ is left alone.
  std::unique_ptr<TUlvoDatabase> doomed = std::move(*it);
  temporaries_.erase(it);
  doomed.reset();
}

}  // namespace db

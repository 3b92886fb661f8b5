// Sessions: TUlvoSessionList (every session, with the numbers taken by
// automatic names), TUlvoSession (the session component: a named scope of
// database components with a start/stop life) and TUlvoSessionManager (the
// opaque handle of a started session). The default session owns the
// engine-wide handle; every other active session owns one of its own.
//
// Locking: LockSession locks the process-wide SessionLock on every call
// (the recursive mutex counts nesting per thread); the session's own count
// only decides when its handle is made current. TSessionLock is the RAII
// form. Lock order: SessionLock, then DatabaseManagerLock or the storage's
// DataManagerListLock, then one table's lock, then the registry's.
// SessionLock is taken only through LockSession and session.cpp's guards,
// which count its nesting per thread, so SessionLockHeld can tell whether
// the calling thread holds it (a recursive mutex cannot be asked).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "dataset/component.h"

namespace db {

class TUlvoDatabase;
class TUlvoDatabaseManager;
class TUlvoSession;

// The engine context of one started session; carries no data the engine reads.
class TUlvoSessionManager {
 public:
  explicit TUlvoSessionManager(const TUlvoSession* session) : session_(session) {}
  const TUlvoSession* Session() const { return session_; }

 private:
  const TUlvoSession* session_;
};

class TUlvoSessionList {
 public:
  // A session added to an empty list becomes the default session.
  void AddSession(TUlvoSession& session);
  void RemoveSession(TUlvoSession& session);
  // Stops every session from the last to the first and frees the default
  // session; sessions owned elsewhere leave the list and are freed by their owners.
  void CloseAll();
  // "" gives the default session; else the first of that name ignoring case, or null.
  TUlvoSession* FindSession(std::string_view name) const;
  // As FindSession; an unknown name raises native error 1072.
  TUlvoSession& GetSession(std::string_view name) const;
  std::int32_t Count() const;
  TUlvoSession* Sessions(std::int32_t index) const;

  // The lowest free automatic-name number, now taken; and its release.
  std::int32_t TakeNameNumber();
  void ReleaseNameNumber(std::int32_t number);

 private:
  mutable std::recursive_mutex lock_;  // the list's own lock
  std::vector<TUlvoSession*> sessions_;
  std::vector<bool> numbers_;
};

// Events of the session: OnStartup(Sender), OnPassword(Sender, var Continue).
using TNotifyEvent = std::function<void(rtl::TObject* sender)>;
using TUTblPasswordEvent = std::function<void(rtl::TObject* sender, bool& continueOn)>;

class TUlvoSession : public ds::TComponent {
 public:
  // Native error 1079 when another session of the owner has AutoSessionName on.
  explicit TUlvoSession(ds::TComponent* owner = nullptr);
  ~TUlvoSession() override;

  std::string ClassName() const override { return "TUlvoSession"; }

  // --- Published properties ---
  bool Active() const { return handle_ != nullptr; }
  void SetActive(bool value);
  bool AutoSessionName() const { return autoSessionName_; }
  void SetAutoSessionName(bool value);
  bool KeepConnections() const { return keepConnections_; }
  void SetKeepConnections(bool value) { keepConnections_ = value; }
  const std::string& SessionName() const { return sessionName_; }
  void SetSessionName(const std::string& value);
  TUTblPasswordEvent OnPassword;  // called by no operation of the engine
  TNotifyEvent OnStartup;         // at the start of every session start

  // Renames the component; with AutoSessionName on the automatic name follows.
  void SetName(std::string name);

  bool IsDefault() const { return default_; }
  // Starts the session when it has no handle and makes its handle current.
  TUlvoSessionManager* GetHandle();
  void MakeCurrent() { GetHandle(); }

  void LockSession();
  void UnlockSession();

  // Opens the database of that name, making a temporary one when the
  // session has none, and counts a reference.
  TUlvoDatabase& OpenDatabase(const std::string& databaseName, const std::string& databaseFileName,
                              ds::TComponent* owner = nullptr);
  // Counts a reference off; at 0 with KeepConnection off a temporary
  // database is freed and any other closed.
  void CloseDatabase(TUlvoDatabase& database);
  TUlvoDatabase* FindDatabase(std::string_view name, std::string_view fileName) const;
  TUlvoDatabase* LookupDatabase(std::string_view name, std::string_view fileName, ds::TComponent* owner) const;
  TUlvoDatabaseManager* FindDatabaseHandle(std::string_view name) const;
  void AddDatabase(TUlvoDatabase& database);
  void RemoveDatabase(TUlvoDatabase& database);
  std::int32_t DatabaseCount() const { return static_cast<std::int32_t>(databases_.size()); }
  TUlvoDatabase* Databases(std::int32_t index) const;
  // Frees a temporary database the session made.
  void FreeTemporaryDatabase(TUlvoDatabase& database);
  // Native error 1073 while active.
  void CheckInactive() const;

  void Loaded() override;

 private:
  friend class TUlvoSessionList;
  static void CheckSessionNames(const ds::TComponent* owner, bool forAutoName, const TUlvoSession* self);
  void StartSession(bool value);
  void UpdateAutoSessionName();
  void PropagateSessionName();
  void SetDefault(bool value) { default_ = value; }

  TUlvoSessionManager* handle_ = nullptr;
  std::unique_ptr<TUlvoSessionManager> ownHandle_;   // of a session other than the default one
  std::vector<TUlvoDatabase*> databases_;            // the session's database components
  std::vector<std::unique_ptr<TUlvoDatabase>> temporaries_;  // the ones OpenDatabase made
  bool keepConnections_ = true;
  bool default_ = false;
  bool autoSessionName_ = false;
  bool updatingAutoName_ = false;
  std::string sessionName_;
  std::int32_t autoNameNumber_ = -1;
  std::int32_t lockCount_ = 0;
};

// Holds a session's lock for a scope.
class TSessionLock {
 public:
  explicit TSessionLock(TUlvoSession& session) : session_(session) { session_.LockSession(); }
  ~TSessionLock() { session_.UnlockSession(); }
  TSessionLock(const TSessionLock&) = delete;
  TSessionLock& operator=(const TSessionLock&) = delete;

 private:
  TUlvoSession& session_;
};

// The default session; null outside dnInitEngine .. dnDoneEngine.
TUlvoSession* GetDefaultSession();

// Whether the calling thread holds the process-wide SessionLock.
bool SessionLockHeld();

}  // namespace db

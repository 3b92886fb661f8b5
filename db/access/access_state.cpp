// The access layer's state object, the engine's start and end, and the
// password prompt on the user-interface hook.
#include "db/access/access_state.h"

#include "db/access/database_manager.h"
#include "db/access/session.h"
#include "db/storage/table/data_manager.h"
#include "db/storage/engine_state.h"

namespace db {

// Keeps the access layer's state behind a replaceable pointer: engine start and end each install a
// new object, so a reference from AccessState() lasts only until the next such call, and hooks
// must be set after dnInitEngine. Ending goes through sessions, database managers, the storage
// engine and finally the state itself, because the earlier steps still use it.
TAccessState::TAccessState() = default;
TAccessState::~TAccessState() = default;

namespace {
std::unique_ptr<TAccessState>& Holder() {
  static std::unique_ptr<TAccessState> state = std::make_unique<TAccessState>();
  return state;
}
}  // namespace

TAccessState& AccessState() { return *Holder(); }

void dnInitEngine() {
  Holder() = std::make_unique<TAccessState>();
  TAccessState& s = AccessState();
  s.SessionList = std::make_unique<TUlvoSessionList>();
  s.DefaultSession = std::make_unique<TUlvoSession>(nullptr);
  s.DefaultSession->SetSessionName("Default");
  db::State().DesignTimeMode = false;
  StartEngine();
}

void dnDoneEngine() {
  TAccessState& s = AccessState();
  if (s.SessionList) s.SessionList->CloseAll();
  s.SessionList.reset();
  {
    // The mutex is a member of the state object, so this scope must close before that object is
    // replaced below.
    std::lock_guard guard(s.DatabaseManagerLock);
    while (!s.DatabaseManagerList.empty()) {
      // Each manager leaves the list before it is destroyed, so its destructor never meets its own
      // dying entry there.
      std::unique_ptr<TUlvoDatabaseManager> first = std::move(s.DatabaseManagerList.front());
      s.DatabaseManagerList.erase(s.DatabaseManagerList.begin());
      first.reset();
    }
  }
  EndEngine();
  Holder() = std::make_unique<TAccessState>();
}

std::recursive_mutex& DataManagerLock() { return db::State().DataManagerListLock; }

bool DesignTimeMode() { return db::State().DesignTimeMode; }

bool ShowTablePasswordDialog(TUlvoDataManager& dataManager, const std::string& tableName) {
  const auto& prompt = AccessState().Hooks.TablePassword;
  if (!prompt) return false;
  std::optional<std::string> typed = prompt(tableName);
  if (!typed) return false;
  // Keeps the first 255 bytes; an empty reply still counts as an answer.
  dataManager.password = typed->substr(0, 255);
  return true;
}

}  // namespace db

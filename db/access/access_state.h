// The access layer's process-wide state: the session list with its lock,
// the default session, the engine-wide session handle, the database
// managers with their lock and the user-interface hooks. One object, made
// by dnInitEngine and taken down by dnDoneEngine; tests call both around
// every test. The list of data managers, its lock, the file-system registry
// and DesignTimeMode are the storage's (db::State()), shared, not copied.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ds {
class TDataSet;
class TParams;
}  // namespace ds

namespace db {

class TUlvoSession;
class TUlvoSessionList;
class TUlvoSessionManager;
class TUlvoDatabaseManager;
class TUlvoDataManager;
class TUlvoDataset;

// Runs a provider statement for a dataset (its PSExecuteStatement): SQL text,
// a copy of the parameters, and where to hand the query when a result set
// is asked for (nullptr: none); answers the rows affected. The SQL engine
// installs it (InstallSqlEngine), so the access layer never links it.
using TStatementRunner = std::function<std::int32_t(TUlvoDataset& dataset, std::string_view sql,
                                                    const ds::TParams& params,
                                                    std::unique_ptr<ds::TDataSet>* resultSet)>;

// What plain code asks of the user interface. Empty hooks are the headless
// defaults: no password, no progress, nothing to process.
struct TAccessHooks {
  // Table name -> the typed password, or none when cancelled.
  std::function<std::optional<std::string>(const std::string& tableName)> TablePassword;
  // Index building: begin (table name, percent), step (percent), end.
  std::function<void(const std::string& tableName, std::int32_t percentDone)> IndexProgressBegin;
  std::function<void(std::int32_t percentDone)> IndexProgressStep;
  std::function<void()> IndexProgressEnd;
  // Lets the user interface handle pending events.
  std::function<void()> ProcessMessages;
};

struct TAccessState {
  TAccessState();
  ~TAccessState();
  TAccessState(const TAccessState&) = delete;
  TAccessState& operator=(const TAccessState&) = delete;

  std::recursive_mutex SessionLock;                     // every session operation
  std::unique_ptr<TUlvoSessionList> SessionList;        // all sessions (not owned)
  std::unique_ptr<TUlvoSession> DefaultSession;         // "Default", the first session
  std::unique_ptr<TUlvoSessionManager> EngineHandle;    // the default session's handle
  TUlvoSessionManager* CurrentSessionHandle = nullptr;  // last locked or asked for
  bool EngineInitialised = false;                       // EngineHandle exists

  std::recursive_mutex DatabaseManagerLock;  // the list and every manager's lists
  // Every live database manager; one leaves when its last user goes.
  std::vector<std::unique_ptr<TUlvoDatabaseManager>> DatabaseManagerList;

  TAccessHooks Hooks;
  // Provider statements; empty until the SQL engine is installed.
  TStatementRunner StatementRunner;
  bool IndexProgressShown = false;  // the one index-building report is showing
  // A forced gauge Progress update is pending: the next Progress set is taken
  // even when it equals the current value. Shared by all gauges; the setter
  // that raises it sets Progress at once, which clears it.
  bool GaugeForceProgress = false;
};

// The state in use (a fresh one before dnInitEngine and after dnDoneEngine).
TAccessState& AccessState();

// Start and end of the database engine, in this order: the session list,
// the default session, DesignTimeMode false, the file-system registry.
// Ending stops and frees the sessions (closing their databases), frees the
// database managers left, then the registry, and leaves a fresh state.
void dnInitEngine();
void dnDoneEngine();

// DataManagerLock: the storage's lock of its list of data managers.
std::recursive_mutex& DataManagerLock();
// Whether a designer is in use: never here, kept for the storage's reads.
bool DesignTimeMode();

// Asks the password hook for a table's password and stores it in the
// manager; false when there is no hook or the prompt was cancelled.
bool ShowTablePasswordDialog(TUlvoDataManager& dataManager, const std::string& tableName);

}  // namespace db

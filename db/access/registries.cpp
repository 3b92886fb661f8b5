// dnGetDatabaseManager, dnGetDataManager, FindDatabaseInList and the
// resolution of database paths into comparable keys.
#include "db/access/registries.h"

#include <filesystem>
#include <mutex>

#include "db/access/access_state.h"
#include "db/access/database.h"
#include "db/access/database_manager.h"
#include "db/access/engine_routines.h"
#include "db/storage/table/data_manager.h"
#include "db/storage/engine_state.h"
#include "rtl/encoding.h"
#include "rtl/exceptions.h"
#include "rtl/file_system.h"
#include "rtl/strutils.h"

namespace db {

namespace fs = std::filesystem;

// The filesystem calls report through an error code, and on an error the path reached so far is
// kept. The outcome depends on what exists on disk at the time of the call, so the same text can
// give another key later.
std::string ResolveDatabasePath(std::string_view path) {
  if (path.empty()) return {};
  const fs::path given(rtl::ToSlashes(rtl::cp1252ToUtf8(path)));
  std::error_code ec;
  fs::path p = fs::absolute(given, ec);
  if (ec) p = given;
  p = p.lexically_normal();
  // A trailing slash leaves an empty file name, so "/data/db/" is cut to "/data/db" and both
  // spellings give one key; a root path is left whole.
  if (!p.has_filename() && p.has_parent_path() && p != p.root_path()) p = p.parent_path();
  p = rtl::ResolvePath(p.string());
  fs::path resolved = fs::exists(p, ec) ? fs::canonical(p, ec) : fs::weakly_canonical(p, ec);
  if (ec || resolved.empty()) resolved = p;
  return rtl::utf8ToCp1252(resolved.string());
}

TUlvoDatabaseManager& dnGetDatabaseManager(TUlvoDatabase& database) {
  TAccessState& state = AccessState();
  // Held from the search to the insertion, so two threads cannot both create a manager for one
  // key.
  std::lock_guard guard(state.DatabaseManagerLock);
  std::string key;
  if (!database.Folder().empty()) key = ResolveDatabasePath(database.Folder());
  else if (rtl::UpperCase(database.DatabaseName()) == "MEMORY") key = database.DatabaseName();
  else key = ResolveDatabasePath(database.DatabaseFileName());
  if (!key.empty()) {
    for (auto it = state.DatabaseManagerList.rbegin(); it != state.DatabaseManagerList.rend(); ++it)
      if ((*it)->ServesKey(key)) return **it;
  }
  // The list owns the manager through a pointer, so the returned reference stays valid when the
  // list grows.
  state.DatabaseManagerList.push_back(std::make_unique<TUlvoDatabaseManager>(database));
  return *state.DatabaseManagerList.back();
}

std::shared_ptr<TUlvoDataManager> dnGetDataManager(const std::string& tableName,
                                                   TUlvoDatabaseManager* databaseManager) {
  if (databaseManager == nullptr) throw rtl::Exception("dnGetDataManager - nil pointer to DatabaseManager.");
  std::lock_guard guard(DataManagerLock());
  const auto& list = db::State().DataManagers;
  for (auto it = list.rbegin(); it != list.rend(); ++it) {
    TUlvoDataManager* found = *it;
    if (&found->DatabaseManager() != databaseManager || !rtl::SameText(found->TableName(), tableName)) continue;
    // The list holds plain pointers. If the last owner of a manager has already let go, lock()
    // gives null and the search goes on, ending in a new manager if no other fits.
    if (auto held = found->weak_from_this().lock()) return held;
  }
  return std::make_shared<TUlvoDataManager>(tableName, *databaseManager);
}

TUlvoDatabase* FindDatabaseInList(std::string_view key, const std::vector<TUlvoDatabase*>& list) {
  if (key.empty()) return nullptr;
  const std::string resolvedKey = ResolveDatabasePath(key);
  for (TUlvoDatabase* database : list) {
    if (database->Temporary()) continue;
    const std::string& name = database->DatabaseName();
    // A plain alias is compared with the key as given, because resolving would turn "sales" into
    // an absolute path such as "/work/sales", which the alias would not equal.
    if (!name.empty() && (IsPathName(name) ? ResolveDatabasePath(name) == resolvedKey : rtl::SameText(name, key)))
      return database;
    if (!database->DatabaseFileName().empty() && ResolveDatabasePath(database->DatabaseFileName()) == resolvedKey)
      return database;
  }
  return nullptr;
}

}  // namespace db

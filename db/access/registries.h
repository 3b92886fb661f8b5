// The find-or-create registries of the access layer: the database manager
// of a database component and the data manager (table storage) of a table
// within a database manager; plus the resolution of database paths that
// makes their keys comparable.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace db {

class TUlvoDatabase;
class TUlvoDatabaseManager;
class TUlvoDataManager;

// A database path as one key: "\" becomes "/", the path is made absolute
// and normalised, names not found as given are looked for ignoring case
// (rtl::ResolvePath), and an existing path becomes its canonical form (a
// missing one stays absolute and normalised). "" stays "".
std::string ResolveDatabasePath(std::string_view path);

// The manager that serves the database's key (its folder, "MEMORY", or its
// file name), else a new one; an empty key always gets a new one.
TUlvoDatabaseManager& dnGetDatabaseManager(TUlvoDatabase& database);

// The data manager of a table (name ignoring case) in that database
// manager, else a new one; the caller connects its dataset to it.
std::shared_ptr<TUlvoDataManager> dnGetDataManager(const std::string& tableName,
                                                   TUlvoDatabaseManager* databaseManager);

// The first non-temporary database whose alias (ignoring case) or file
// name (resolved) is the key; null for an empty key or none.
TUlvoDatabase* FindDatabaseInList(std::string_view key, const std::vector<TUlvoDatabase*>& list);

}  // namespace db

// The table component a statement works through: a TUlvoTable on the
// calling query's database and session, in the memory database when the
// statement or the query asks for memory. The statement frees it after its
// run.
#pragma once

#include <memory>
#include <string>

#include "db/access/ulvo_table.h"

namespace db {

// The database of an in-memory table of the query: the query's database
// when that is an in-memory database component, else "memory". Statement
// tables, table nodes and INTO tables agree on it, so a table made in
// memory by one statement is found by the next.
std::string MemoryDatabaseName(TUlvoTable& table, TUlvoDataset& query);

// A closed table component for `tableName` on the query's database.
std::unique_ptr<TUlvoTable> MakeStatementTable(TUlvoDataset& query, const std::string& tableName, bool inMemory);

// Opens the statement's table; any failure raises 4 with its settings.
void OpenStatementTable(TUlvoTable& table);

// Raises 4 for the table when its name is no plain name (DESIGN.md section 3).
void CheckPlainTableName(const TUlvoTable& table);

}  // namespace db

// The table component a statement works through: a TUlvoTable on the
// calling query's database and session, in the memory database when the
// statement or the query asks for memory. The statement frees it after its
// run.
#pragma once

#include <memory>
#include <string>

#include "db/access/ulvo_table.h"

namespace db {

// A closed table component for `tableName` on the query's database.
std::unique_ptr<TUlvoTable> MakeStatementTable(TUlvoDataset& query, const std::string& tableName, bool inMemory);

}  // namespace db

// The statement table's settings, taken from the query, and its opening.
#include "db/sql/stmt/statement_table.h"

#include <exception>

#include "db/access/database.h"
#include "db/access/session.h"
#include "db/storage/files/plain_file.h"
#include "db/storage/values/tbl_exception.h"

namespace db {

// Prepares the table component a statement uses and turns each failure to open it into error 4
// with the table's settings. MakeStatementTable copies the query's session and database first,
// because the choice of memory database looks through the table's session. The table is returned
// closed; OpenStatementTable checks the name before opening it.
std::unique_ptr<TUlvoTable> MakeStatementTable(TUlvoDataset& query, const std::string& tableName, bool inMemory) {
  auto table = std::make_unique<TUlvoTable>(nullptr);
  table->SetSessionName(query.SessionName());
  table->SetDatabaseName(query.DatabaseName());
  if (!query.DatabaseFileName().empty()) table->SetDatabaseFileName(query.DatabaseFileName());
  table->SetTableName(tableName);
  if (inMemory || query.InMemory()) {
    table->SetInMemory(true);
    table->SetDatabaseName(MemoryDatabaseName(*table, query));
  }
  return table;
}

std::string MemoryDatabaseName(TUlvoTable& table, TUlvoDataset& query) {
  // A query on an in-memory database named tmp yields "tmp"; a disk database, an unknown one or an
  // empty name yields "memory".
  const TUlvoDatabase* database = table.GetSession().FindDatabase(query.DatabaseName(), query.DatabaseFileName());
  return database != nullptr && database->InMemory() && !query.DatabaseName().empty() ? query.DatabaseName()
                                                                                     : std::string("memory");
}

namespace {

[[noreturn]] void RaiseNotOpened(const TUlvoTable& table) {
  throw UTblException(4, "", {table.TableName(), table.DatabaseName(), table.DatabaseFileName(),
                              std::int64_t{table.InMemory() ? 1 : 0}});
}

}  // namespace

void OpenStatementTable(TUlvoTable& table) {
  // Runs before Open, so a name that is not plain never reaches it.
  CheckPlainTableName(table);
  try {
    table.Open();
  } catch (const std::exception&) {
    // The original exception is dropped; callers see only error 4.
    RaiseNotOpened(table);
  }
}

void CheckPlainTableName(const TUlvoTable& table) {
  if (!IsPlainFileName(table.TableName())) RaiseNotOpened(table);
}

}  // namespace db

// The statement table's settings, taken from the query.
#include "db/sql/stmt/statement_table.h"

namespace db {

std::unique_ptr<TUlvoTable> MakeStatementTable(TUlvoDataset& query, const std::string& tableName, bool inMemory) {
  auto table = std::make_unique<TUlvoTable>(nullptr);
  table->SetSessionName(query.SessionName());
  table->SetDatabaseName(query.DatabaseName());
  if (!query.DatabaseFileName().empty()) table->SetDatabaseFileName(query.DatabaseFileName());
  table->SetTableName(tableName);
  if (inMemory || query.InMemory()) {
    table->SetInMemory(true);
    table->SetDatabaseName("memory");
  }
  return table;
}

}  // namespace db

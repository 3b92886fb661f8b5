// InstallSqlEngine: the statement runner behind TUlvoDataset::PSExecuteStatement.
#include "db/sql/sql_engine.h"

#include <memory>
#include <string>
#include <utility>

#include "db/access/access_state.h"
#include "db/sql/query.h"

namespace db {

namespace {

// A query without owner on the dataset's database (its InMemory, DatabaseName,
// DatabaseFileName and SessionName) runs the SQL with a copy of the
// parameters through ExecSQL; the caller takes it when it asked for a result set.
std::int32_t SqlEngineRunStatement(TUlvoDataset& dataset, std::string_view sql, const ds::TParams& params,
                                   std::unique_ptr<ds::TDataSet>* resultSet) {
  auto query = std::make_unique<TUlvoQuery>(nullptr);
  query->SetInMemory(dataset.InMemory());
  if (!dataset.DatabaseName().empty()) query->SetDatabaseName(dataset.DatabaseName());
  if (!dataset.DatabaseFileName().empty()) query->SetDatabaseFileName(dataset.DatabaseFileName());
  query->SetSessionName(dataset.SessionName());
  rtl::TStringList lines;
  lines.SetText(std::string(sql));
  query->SetSQL(lines);
  query->Params() = params;
  query->ExecSQL();
  const std::int32_t rows = query->RowsAffected();
  if (resultSet != nullptr) *resultSet = std::move(query);
  return rows;
}

}  // namespace

void InstallSqlEngine() { AccessState().StatementRunner = SqlEngineRunStatement; }

}  // namespace db

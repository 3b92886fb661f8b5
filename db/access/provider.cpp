// The dataset's answers to a data provider: statements run through the
// statement runner the SQL engine installs (db/access does not link it),
// updates through the OnUpdateRecord handler.
#include "dataset/db_common.h"
#include "db/access/access_state.h"
#include "db/access/ulvo_dataset.h"

namespace db {

int TUlvoDataset::PSExecuteStatement(std::string_view sql, const ds::TParams& params,
                                     std::unique_ptr<ds::TDataSet>* resultSet) {
  const TStatementRunner& runner = AccessState().StatementRunner;
  if (!runner) ds::DatabaseError(ds::msg::SProviderExecuteNotSupported, this);
  // The dataset holds its database for the statement; the flag returns to
  // its former state also when the statement fails.
  const bool held = HasDBFlag(kDBFlagProvider);
  SetDBFlag(kDBFlagProvider, true);
  std::int32_t rows = 0;
  try {
    rows = runner(*this, sql, params, resultSet);
  } catch (...) {
    SetDBFlag(kDBFlagProvider, held);
    throw;
  }
  SetDBFlag(kDBFlagProvider, held);
  return rows;
}

bool TUlvoDataset::PSUpdateRecord(ds::TUpdateKind kind, ds::TDataSet& delta) {
  if (!OnUpdateRecord) return false;
  ds::TUpdateAction action = ds::uaFail;
  OnUpdateRecord(delta, kind, action);
  return action == ds::uaApplied;
}

}  // namespace db

// INSERT … SELECT: the SELECT's rows (a table node's condition and TOP
// window applied, as the query would show them) are copied into a
// temporary in-memory "TDornelInsert" table, then appended to the target
// one by one inside the statement's save batch: one commit on success, and
// after a failure the target holds none of the rows. A column list of
// another length than the SELECT's columns is refused before any row is added.
#include <exception>

#include "dataset/data_link.h"
#include "db/access/save_batch.h"
#include "db/access/ulvo_table.h"
#include "db/sql/ops/sql_row_filter.h"
#include "db/sql/stmt/dml_rows.h"
#include "db/sql/stmt/insert.h"
#include "db/sql/stmt/statement_table.h"
#include "db/storage/format/table_format.h"
#include "db/storage/table/data_manager.h"
#include "db/storage/values/tbl_exception.h"
#include "db/storage/values/typed_value.h"
#include "rtl/exceptions.h"

namespace db {

namespace {

// The temporary copy of the SELECT's rows; deleted when it goes.
struct TInsertSelectCopy {
  explicit TInsertSelectCopy(TUlvoDataset& query) : table(nullptr) {
    table.SetSessionName(query.SessionName());
    table.SetDatabaseName("MEMORY");
    table.SetInMemory(true);
    do {
      table.SetTableName(RandomName("TDornelInsert"));
    } while (table.GetExists());
  }
  ~TInsertSelectCopy() {
    try {
      table.Close();
      if (table.GetExists()) table.DeleteTable();
    } catch (const std::exception&) {
    }
  }
  TInsertSelectCopy(const TInsertSelectCopy&) = delete;
  TInsertSelectCopy& operator=(const TInsertSelectCopy&) = delete;

  TUlvoTable table;
};

}  // namespace

void TUlvoSQLInsert::ExecuteSelect(TUlvoDataset& query, bool forCursor) {
  Select->Execute(query, forCursor);
  TUlvoAO& root = *Select->GetTree();
  TUlvoTable& source = *root.ResultTable;
  std::unique_ptr<TExpressionRowFilter> filter;
  if (root.IsBaseTable && root.Filter && !root.Filter->IsEmpty()) {
    root.Filter->Bind(&root);
    filter = std::make_unique<TSqlRowFilter>(root.Filter);
  }
  struct TSourceRestore {
    TUlvoTable& source;
    ~TSourceRestore() {
      source.SetFilterExpression(nullptr);
      source.SetRowLimit(-1, -1);
    }
  } restore{source};
  source.SetFilterExpression(filter.get());
  if (root.WindowOnResult()) source.SetRowLimit(root.StartRow, root.RowLimit);
  source.BeginRecordListUpdate();
  source.EndRecordListUpdate(true);

  const auto columnCount = std::int64_t{source.Fields().Count()};
  if (!Columns.empty() && static_cast<std::int64_t>(Columns.size()) != columnCount) {
    throw UTblException(6, "", {static_cast<std::int64_t>(Columns.size()), columnCount});
  }

  TInsertSelectCopy copy(query);
  {
    std::string log;
    ds::TDataSource link;
    link.SetDataSet(&source);
    if (!copy.table.ImportTable(&link, nullptr, log)) throw rtl::Exception(log);
  }
  TUlvoTable& rows = copy.table;
  if (!rows.Active()) rows.Open();

  const std::unique_ptr<TUlvoTable> table = MakeStatementTable(query, TableName, InMemory);
  table->SetPassword(Password);
  table->SetCacheEnabled(false);
  OpenStatementTable(*table);
  TUlvoDataManager& storage = *table->DataManager();
  const auto fieldCount = static_cast<std::int64_t>(storage.FieldHeaders().size()) +
                          (storage.TableHeader().RecordIdMode == kRecordIdAutoInc ? 1 : 0);
  if (Columns.empty() && columnCount > fieldCount) throw UTblException(6, "", {fieldCount, columnCount});
  std::vector<std::int32_t> targetNos;
  std::vector<std::int32_t> sourceNos;
  for (int n = 0; n < rows.Fields().Count(); ++n) {
    const auto i = static_cast<std::size_t>(n);
    sourceNos.push_back(rows.StorageFieldNo(rows.Fields()[n]));
    targetNos.push_back(Columns.empty() || Columns[i].empty() ? n
                                                               : storage.InternalGetFieldNo(Columns[i], true));
  }
  std::int32_t inserted = 0;
  {
    TSaveBatch batch(storage, TBatchCommit::Statement);
    for (rows.First(); !rows.Eof(); rows.Next()) {
      table->BeginDirectInsert();
      try {
        for (std::size_t i = 0; i < sourceNos.size(); ++i) {
          TTypedValue value;
          rows.GetFieldValue(value, sourceNos[i], true);
          PrepareFieldValue(*table, targetNos[i], value, 2159);
          table->SetFieldValue(value, targetNos[i]);
        }
        table->PostDirectInsert();
      } catch (...) {
        table->Cancel();
        throw;
      }
      batch.RowDone();
      ++inserted;
    }
    batch.Finish();
  }
  table->Close();
  ReportRowsInserted(query, inserted);
}

}  // namespace db

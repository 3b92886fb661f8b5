// Running a cursor statement: build the tree, place the INTO target,
// execute the root, and copy a table node's rows into the INTO target.
#include "db/sql/stmt/cursor_command.h"

#include <filesystem>
#include <memory>

#include "dataset/data_link.h"
#include "db/access/database.h"
#include "db/access/registries.h"
#include "db/access/session.h"
#include "db/access/ulvo_table.h"
#include "db/sql/expr/expression.h"
#include "db/sql/expr/subquery_nodes.h"
#include "db/sql/ops/sql_row_filter.h"
#include "db/sql/stmt/statement_table.h"
#include "rtl/encoding.h"
#include "rtl/exceptions.h"

namespace db {

namespace {

// Whether `path` names an existing folder (a folder database), not a file.
bool IsFolder(const std::string& path) {
  std::error_code ec;
  return std::filesystem::is_directory(rtl::cp1252ToUtf8(ResolveDatabasePath(path)), ec);
}

// Places the INTO table `table` (its name already set): in memory, in the
// database file or folder named in the SQL text,
// else in the query's database. Gives the file name still to set on it.
std::string PlaceIntoTable(TUlvoTable& table, TUlvoDataset& query, bool inMemory, const std::string& fileName) {
  table.SetSessionName(query.SessionName());
  if (inMemory) {
    table.SetDatabaseName(MemoryDatabaseName(table, query));
    return "";
  }
  if (fileName.empty()) {
    table.SetDatabaseName(query.DatabaseName());
    return "";
  }
  if (IsFolder(fileName)) {
    table.SetDatabaseName(fileName);  // a path as database name opens the folder
    return "";
  }
  table.SetDatabaseFileName(fileName);
  return fileName;
}

}  // namespace

void TUlvoSQLCursorCommand::Execute(TUlvoDataset& query, bool forCursor) {
  Query = &query;
  Tree = BuildTree(query);
  if (!Tree) return;
  const bool inMemory = InMemory || query.InMemory();
  if (!inMemory && IntoFileName.empty()) IntoFileName = query.DatabaseFileName();
  const bool into = !IntoTableName.empty();
  if (into && !Tree->IsBaseTable) {
    TUlvoTable& target = *Tree->ResultTable;
    target.SetTableName(IntoTableName);
    const std::string fileName = PlaceIntoTable(target, query, inMemory, IntoFileName);
    CheckPlainTableName(target);
    Tree->SetIntoTable(inMemory, IntoTableName, fileName);
  }
  SetSubQueryFactory(*Tree, dynamic_cast<TSubQueryFactory*>(&query));
  Tree->Execute(forCursor);
  if (into && Tree->IsBaseTable) CopyIntoTable(query, inMemory);
}

void TUlvoSQLCursorCommand::CopyIntoTable(TUlvoDataset& query, bool inMemory) {
  TUlvoTable target(nullptr);
  target.SetTableName(IntoTableName);
  PlaceIntoTable(target, query, inMemory, IntoFileName);
  CheckPlainTableName(target);
  TUlvoTable& source = *Tree->ResultTable;
  // The rows the query will show: the node's condition and window in the
  // node's order, under its projection.
  std::unique_ptr<TExpressionRowFilter> filter;
  if (Tree->Filter && !Tree->Filter->IsEmpty()) {
    Tree->Filter->Bind(Tree.get());
    filter = std::make_unique<TSqlRowFilter>(Tree->Filter);
  }
  source.SetFilterExpression(filter.get());
  source.SetRowLimit(Tree->StartRow, Tree->RowLimit);
  std::string log;
  bool imported = false;
  try {
    source.BeginRecordListUpdate();
    source.EndRecordListUpdate(true);
    target.SetInMemory(inMemory);
    ds::TDataSource link;
    link.SetDataSet(&source);
    imported = target.ImportTable(&link, nullptr, log);
  } catch (...) {
    source.SetFilterExpression(nullptr);
    throw;
  }
  source.SetFilterExpression(nullptr);
  source.SetRowLimit(-1, -1);
  if (!imported) throw rtl::Exception(log);
}

TUlvoDataset* TUlvoSQLCursorCommand::GetResultTable() { return Tree ? Tree->ResultTable.get() : nullptr; }

std::unique_ptr<TUlvoAO> TUlvoSQLCursorCommand::BuildTree(TUlvoDataset& dataset) {
  Context = &dataset;
  return nullptr;
}

}  // namespace db

// Running a cursor statement: build the tree, execute the root.
#include "db/sql/stmt/cursor_command.h"

#include "db/access/ulvo_table.h"
#include "db/sql/expr/subquery_nodes.h"

namespace db {

void TUlvoSQLCursorCommand::Execute(TUlvoDataset& query, bool forCursor) {
  Query = &query;
  Tree = BuildTree(query);
  if (!Tree) return;
  SetSubQueryFactory(*Tree, dynamic_cast<TSubQueryFactory*>(&query));
  Tree->Execute(forCursor);
}

TUlvoDataset* TUlvoSQLCursorCommand::GetResultTable() { return Tree ? Tree->ResultTable.get() : nullptr; }

std::unique_ptr<TUlvoAO> TUlvoSQLCursorCommand::BuildTree(TUlvoDataset& dataset) {
  Context = &dataset;
  return nullptr;
}

}  // namespace db

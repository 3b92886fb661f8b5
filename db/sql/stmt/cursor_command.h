// TUlvoSQLCursorCommand: a statement that yields rows. Running it builds
// the operator tree for the calling query and executes the root; the
// root's result table is the statement's result (the base table itself for
// a single table node). With INTO, a root that materialises writes its rows
// into the INTO table; a table node's rows are copied into it.
#pragma once

#include <memory>
#include <string>

#include "db/sql/ops/ao.h"
#include "db/sql/stmt/sql_command.h"

namespace db {

class TUlvoSQLCursorCommand : public TUlvoSQLCommand {
 public:
  using TUlvoSQLCommand::TUlvoSQLCommand;

  // Builds the tree for `query` and executes its root.
  void Execute(TUlvoDataset& query, bool forCursor) override;
  // The root's result table; none before Execute.
  TUlvoDataset* GetResultTable() override;
  // The operator tree for `dataset`; none here.
  virtual std::unique_ptr<TUlvoAO> BuildTree(TUlvoDataset& dataset);
  // The root built by the last Execute.
  TUlvoAO* GetTree() const { return Tree.get(); }

  TUlvoDataset* Query = nullptr;    // the dataset given to Execute (not owned)
  std::unique_ptr<TUlvoAO> Tree;    // the root (owned)
  TUlvoDataset* Context = nullptr;  // the dataset given to BuildTree (not owned)
  std::string IntoFileName;         // INTO's database file or folder; empty: the query's database
  std::string IntoTableName;        // INTO's table; empty without INTO

 private:
  // Copies a table node root's filtered rows (its window and order) into
  // the INTO table.
  void CopyIntoTable(TUlvoDataset& query, bool inMemory);
};

}  // namespace db

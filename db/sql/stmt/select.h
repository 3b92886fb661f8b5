// TUlvoSQLSelect: one SELECT with every clause (DISTINCT, TOP, the select
// list, INTO, FROM items with joins, WHERE, GROUP BY, HAVING, ORDER BY),
// parsed in the constructor and turned into an operator tree by BuildTree:
// table and join nodes for the FROM items, a table-expression node for
// computed items over a single table without grouping, a grouping node for
// GROUP BY or aggregates. The statement ends at the first token no clause
// takes; a set operation after it is the query expression's.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "db/sql/expr/expression.h"
#include "db/sql/expr/select_list.h"
#include "db/sql/stmt/cursor_command.h"
#include "db/sql/stmt/table_reference.h"

namespace db {

// One ORDER BY item.
struct TUTblSortItem {
  std::string TableName;    // the qualifier; empty when none
  std::string FieldName;    // the column
  bool Descending = false;  // DESC given
};

class TUlvoSQLSelect : public TUlvoSQLCursorCommand {
 public:
  // Parses a SELECT starting at the lexer's cursor.
  explicit TUlvoSQLSelect(TUlvoLexer* lexer);

  // The clauses in their fixed order, up to the first token none takes.
  void Parse() override;
  // The tree for `dataset` (its database, session and in-memory flag serve
  // the table reference).
  std::unique_ptr<TUlvoAO> BuildTree(TUlvoDataset& dataset) override;

  bool Distinct = false;                          // DISTINCT given
  std::int32_t TopCount = -1;                     // TOP's count; -1 without TOP
  std::int32_t TopStart = -1;                     // TOP's start row; -1 when absent
  bool SelectAll = false;                         // the list is "*"
  std::vector<TUTblSelectListItem> SelectList;    // the items in order
  std::vector<TUTblTableReference> FromList;      // the FROM items
  TExpressionPtr Where;                           // WHERE; none when absent
  TUTblFields GroupBy;                            // GROUP BY columns; may be empty
  TExpressionPtr Having;                          // HAVING; none when absent
  std::vector<TUTblSortItem> OrderBy;             // ORDER BY items

 private:
  void ParseSelectList();
  // INTO [MEMORY] [file "."] table, at the INTO keyword.
  void ParseInto();
  void ParseGroupBy();
  void ParseOrderBy();
  // A search condition at the token after the clause's keyword, select-list
  // aliases resolved unless the list is "*".
  TExpressionPtr ParseClauseCondition();
  // The select list as a TUTblFields list for ResolveAliases.
  TUTblFields SelectFields() const;
};

}  // namespace db

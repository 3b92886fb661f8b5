// TUlvoSQLSelect: one SELECT over one table reference with every clause
// (DISTINCT, TOP, the select list, WHERE, GROUP BY, HAVING, ORDER BY),
// parsed in the constructor and turned into an operator tree by BuildTree:
// the table node, a table-expression node for computed items without
// grouping, a grouping node for GROUP BY or aggregates. The statement ends
// at the first token no clause takes; what comes later in the language
// (a second FROM item, joins, set operations) is left to the caller's
// leftover check.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "db/sql/expr/expression.h"
#include "db/sql/expr/select_list.h"
#include "db/sql/stmt/cursor_command.h"

namespace db {

// One FROM item: a table.
struct TUTblTableReference {
  std::uint8_t Kind = 0;      // 0 a table
  std::string DatabaseName;   // the qualifier before "." of the table name
  std::string TableName;      // the table
  std::string Alias;          // the AS name; empty when none
  std::string Password;       // PASSWORD; empty when none
  bool InMemory = false;      // MEMORY before the table name
};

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
  std::vector<TUTblTableReference> FromList;      // the FROM items (one)
  TExpressionPtr Where;                           // WHERE; none when absent
  TUTblFields GroupBy;                            // GROUP BY columns; may be empty
  TExpressionPtr Having;                          // HAVING; none when absent
  std::vector<TUTblSortItem> OrderBy;             // ORDER BY items

 private:
  void ParseSelectList();
  // INTO [MEMORY] [file "."] table, at the INTO keyword.
  void ParseInto();
  void ParseTableReference();
  void ParseGroupBy();
  void ParseOrderBy();
  // A search condition at the token after the clause's keyword, select-list
  // aliases resolved unless the list is "*".
  TExpressionPtr ParseClauseCondition();
  // The select list as a TUTblFields list for ResolveAliases.
  TUTblFields SelectFields() const;
};

}  // namespace db

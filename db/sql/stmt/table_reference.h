// TUTblTableReference: one FROM item of a SELECT, a table or a join of two
// references, and its parser. A join node is made from the entry parsed so
// far (which becomes its Left) and keeps that entry's strings, so its
// TableName is its leftmost table's. Joins written after a right operand
// bind to that operand first: a JOIN b JOIN c ON y ON x is a JOIN (b JOIN c).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "db/sql/expr/expression.h"
#include "db/sql/expr/select_list.h"

namespace db {

class TUlvoParser;

struct TUTblTableReference {
  std::uint8_t Kind = 0;      // 0 a table, 1 a join of Left and Right
  std::string DatabaseName;   // the qualifier before "." of the table name
  std::string TableName;      // the table (a join: its leftmost table)
  std::string Alias;          // the AS name; empty when none
  std::string Password;       // PASSWORD; empty when none
  bool InMemory = false;      // MEMORY before the table name
  bool Natural = false;       // NATURAL join
  std::uint8_t JoinType = 1;  // 0 cross, 1 inner, 3 left, 4 right, 5 full outer
  std::unique_ptr<TUTblTableReference> Left;   // the join's operands
  std::unique_ptr<TUTblTableReference> Right;
  std::unique_ptr<std::vector<std::string>> UsingColumns;  // USING's names; none without USING
  TExpressionPtr OnCondition;  // ON's condition; none without ON
};

// Parses one table reference with its joins at the parser's current token
// into `reference`; false (nothing consumed) when that token starts none.
// ON conditions resolve the select list's aliases (`aliases`, none for a
// "*" list). Errors 1018, 1022, 1024 to 1036 and 1058 as the grammar says.
bool ParseTableReference(TUlvoParser& parser, TUTblTableReference& reference, const TUTblFields* aliases);

}  // namespace db

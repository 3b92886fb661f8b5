// TUTblFieldLink: one column of an operator-tree node and where its value
// comes from: a field of a table (the base table or a materialised result),
// a column of another node, or the node's own expression.
#pragma once

#include <cstdint>
#include <string>

#include "db/sql/expr/select_list.h"
#include "db/storage/values/typed_value.h"

namespace db {

class TUlvoAO;
class TUlvoTable;

struct TUTblFieldLink {
  std::string Name;          // name in this node; the field name in its result table
  TFieldType DataType = ftUnknown;  // field type code
  std::uint32_t Size = 0;           // data size
  std::string DisplayName;   // shown name of a selected column; empty when not selected
  TUlvoAO* SourceNode = nullptr;     // delivering node (not owned); this node for a computed column
  TUlvoTable* SourceTable = nullptr; // holding table (not owned); takes precedence over SourceNode
  std::int32_t SourceColumn = 0;     // column of SourceNode or field number of SourceTable
  bool Hidden = false;               // not materialised, read only when hidden columns are asked for
  bool OwnsExpression = false;       // computed by Expression
  bool IsAggregate = false;          // Expression contains an aggregate
  TExpressionPtr Expression;         // the expression of a computed column
};

}  // namespace db

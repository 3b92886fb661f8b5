// The table-expression node: columns copied from its input, the input's cursor.
#include "db/sql/ops/table_expr_node.h"

#include <utility>

namespace db {

// Hands an input's columns and cursor on unchanged: column i here reads column i of Left, and
// cursor calls go to Left's Result methods. Left must be set before the columns are copied, so the
// constructor gives the input to the base first.
void CopyInputColumns(TUlvoAO& node) {
  TUlvoAO& input = *node.Left;
  for (std::int32_t i = 0; i < input.ColumnCount; ++i) {
    const TUTblFieldLink& from = input.Columns[static_cast<std::size_t>(i)];
    TUTblFieldLink link;
    link.Name = from.Name;
    link.DataType = from.DataType;
    link.Size = from.Size;
    link.SourceNode = &input;
    link.SourceColumn = i;
    link.Hidden = true;
    // Only the flag is copied, not the expression; SourceNode stays the input, so
    // RefersToComputedAlias does not count this copy as computed here.
    link.OwnsExpression = from.OwnsExpression;
    link.IsAggregate = from.IsAggregate;
    node.AddColumn(std::move(link));
  }
}

TUlvoAOTableExpr::TUlvoAOTableExpr(std::unique_ptr<TUlvoAO> input) : TUlvoAO(std::move(input), nullptr) {
  CopyInputColumns(*this);
}

void TUlvoAOTableExpr::First() { Left->ResultFirst(); }

void TUlvoAOTableExpr::Next() { Left->ResultNext(); }

bool TUlvoAOTableExpr::Eof() { return Left->ResultEof(); }

std::int32_t TUlvoAOTableExpr::RecordCount() { return Left->ResultRecordCount(); }

}  // namespace db

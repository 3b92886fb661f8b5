// The operator-tree test doubles.
#include "db/sql/support/memory_node.h"

#include "db/storage/values/tbl_exception.h"
#include "rtl/exceptions.h"

namespace db::testing {

// The new column takes the current ColumnCount as its own number, read before AddColumn runs.
// GetExpressionValue later hands that number to ComputeColumn, so one function can serve several
// computed columns.
std::int32_t TTestNode::AddComputedColumn(const std::string& name, TFieldType type, std::uint32_t size) {
  TUTblFieldLink link;
  link.Name = name;
  link.DataType = type;
  link.Size = size;
  link.SourceNode = this;
  link.SourceColumn = ColumnCount;
  link.OwnsExpression = true;
  HasComputed = true;
  return AddColumn(std::move(link));
}

// Type and size are copied from the source column as it is now, so the source needs that column in
// its final form before the link is made.
std::int32_t TTestNode::AddLinkedColumn(const std::string& name, TUlvoAO* source, std::int32_t sourceColumn,
                                        bool hidden) {
  TUTblFieldLink link;
  link.Name = name;
  link.DataType = source->GetColumnType(sourceColumn);
  link.Size = source->GetColumnSize(sourceColumn);
  link.SourceNode = source;
  link.SourceColumn = sourceColumn;
  link.Hidden = hidden;
  return AddColumn(std::move(link));
}

void TTestNode::GetExpressionValue(const TUTblFieldLink& link, TTypedValue& value) {
  if (!ComputeColumn) {
    TUlvoAO::GetExpressionValue(link, value);
    return;
  }
  ComputeColumn(link.SourceColumn, value);
}

TMemoryNode::TMemoryNode(std::string tableName, std::string alias)
    : TTestNode(nullptr, nullptr, std::move(tableName), std::move(alias)) {
  IsBaseTable = true;
}

std::int32_t TMemoryNode::AddField(const std::string& name, TFieldType type, std::uint32_t size, bool hidden) {
  TUTblFieldLink link;
  link.Name = name;
  link.DataType = type;
  link.Size = size;
  link.SourceNode = this;
  link.SourceColumn = ColumnCount;
  link.Hidden = hidden;
  return AddColumn(std::move(link));
}

// Only the number of values is checked, not their types. A column added after a row would leave
// that row too short for the indexing in GetColumnValue, so add every field before the first row.
void TMemoryNode::AddRow(std::vector<TTypedValue> row) {
  if (static_cast<std::int32_t>(row.size()) != ColumnCount) {
    throw rtl::Exception("TMemoryNode::AddRow: one value per column expected");
  }
  rows_.push_back(std::move(row));
}

void TMemoryNode::GetColumnValue(TTypedValue& value, std::int32_t column, bool copy, bool includeHidden) {
  CheckColumn(column, 41);
  const TUTblFieldLink& link = Columns[static_cast<std::size_t>(column)];
  // Linked and computed columns have no entry of their own to read here, so the base node resolves
  // them, even when no row is current.
  if (link.SourceNode != this || link.OwnsExpression) {
    TUlvoAO::GetColumnValue(value, column, copy, includeHidden);
    return;
  }
  if (link.Hidden && !includeHidden) throw UTblException(16, "", {TableName, std::int64_t{column}});
  // SetRow and Next move the cursor without a bounds check, so an empty node or a cursor past the
  // last row is caught here, before rows_ is indexed.
  if (row_ < 0 || row_ >= RowCount()) throw rtl::Exception("TMemoryNode: no current row");
  const TTypedValue& source = rows_[static_cast<std::size_t>(row_)][static_cast<std::size_t>(column)];
  if (copy) {
    Assign(source, value);
  } else {
    ReferValue(source, value);
  }
}

}  // namespace db::testing

// The node's construction, cursor defaults and column side: lookup by
// name, names, values, types and sizes of columns, computed columns
// through their expressions.
#include "db/sql/ops/ao.h"

#include <exception>
#include <utility>

#include "db/access/ulvo_table.h"
#include "db/sql/expr/expression.h"
#include "db/storage/table/data_manager.h"
#include "db/storage/values/tbl_exception.h"
#include "rtl/exceptions.h"
#include "rtl/station_assert.h"
#include "rtl/strutils.h"

namespace db {

// The node takes over both inputs. ResultTable is created here but not opened, so ResultTable can
// be configured before the node runs.
TUlvoAO::TUlvoAO(std::unique_ptr<TUlvoAO> left, std::unique_ptr<TUlvoAO> right, std::string tableName,
                 std::string alias)
    : TableName(std::move(tableName)),
      Alias(std::move(alias)),
      ResultTable(std::make_unique<TUlvoTable>()),
      Left(std::move(left)),
      Right(std::move(right)) {}

TUlvoAO::~TUlvoAO() {
  // A temporary result table goes with its node: an input freed once its
  // parent is materialised, every table of a statement that failed. One that
  // another component (the query) still has open is that one's to delete.
  if (!ResultTable || !ResultTable->DeleteOnClose()) return;
  // A dataset count above 1 means someone besides this node has the same storage open, so the
  // table is left to them. A table that is not active is deleted without this test.
  if (ResultTable->Active()) {
    const TUlvoDataManager* storage = ResultTable->DataManager();
    if (storage != nullptr && storage->GetDatasetCount() > 1) return;
  }
  try {
    ResultTable->DeleteTemporaryTable();
  } catch (const std::exception&) {
    // A destructor raises nothing; the table stays behind.
  }
}

// A node that is not materialised answers 0 here, which does not mean that it has no rows.
std::int32_t TUlvoAO::RecordCount() { return Materialized ? ResultTable->RecordCount() : 0; }

// Parents read through the Result methods, which choose the cursor by Materialized at each call.
// Materialising a node between ResultFirst and ResultNext would therefore switch to another
// cursor.
void TUlvoAO::ResultFirst() {
  if (Materialized) {
    ResultTable->First();
  } else {
    First();
  }
}

void TUlvoAO::ResultNext() {
  if (Materialized) {
    ResultTable->Next();
  } else {
    Next();
  }
}

bool TUlvoAO::ResultEof() { return Materialized ? ResultTable->Eof() : Eof(); }

std::int32_t TUlvoAO::ResultRecordCount() { return Materialized ? ResultTable->RecordCount() : RecordCount(); }

// Only stores the window; nothing is skipped or cut off here.
void TUlvoAO::SetRowLimit(std::int32_t startRow, std::int32_t rowCount) {
  StartRow = startRow;
  RowLimit = rowCount;
}

void TUlvoAO::SetOrder(const std::string& orderFields, const std::string& descendingFields,
                       const std::string& caseInsensitiveFields) {
  OrderFields = orderFields;
  DescendingFields = descendingFields;
  CaseInsensitiveFields = caseInsensitiveFields;
}

// Numbers are 0-based and follow the order of adding: the third column makes ColumnCount 3 and
// returns 2.
std::int32_t TUlvoAO::AddColumn(TUTblFieldLink link) {
  Columns.push_back(std::move(link));
  ColumnCount = static_cast<std::int32_t>(Columns.size());
  return ColumnCount - 1;
}

// The caller passes its own error code, so the number tells which accessor got the bad column. The
// test against Columns.size() keeps the later indexing in range even where the assertion is not
// built in.
void TUlvoAO::CheckColumn(std::int32_t column, std::int32_t code) const {
  STATION_ASSERT(static_cast<std::size_t>(ColumnCount) == Columns.size());  // A1
  if (column < 0 || column >= ColumnCount || static_cast<std::size_t>(column) >= Columns.size()) {
    throw UTblException(code, "", {TableName, std::int64_t{column}});
  }
}

std::int32_t TUlvoAO::FindColumns(const std::string& name, const std::string& qualifier, bool unhide,
                                  TdnIntArray* list, bool keepHidden) {
  // Only a table node can reject a foreign qualifier at once; other nodes must still ask their
  // inputs, where the qualified table may lie.
  if (IsBaseTable && !qualifier.empty() && !rtl::SameText(qualifier, TableName) &&
      !rtl::SameText(qualifier, Alias)) {
    return 0;
  }
  // Matches are collected in a list of our own when the caller gives none,
  // so the count does not depend on whether a list is given.
  TdnIntArray own(0, 16, 1024);
  TdnIntArray& found = list != nullptr ? *list : own;
  // Unhiding needs the caller's unhide without keepHidden, and for "*" also a node that is not a
  // grouping one.
  const auto take = [&](std::int32_t column, bool makeVisible) {
    found.Append(column);
    if (makeVisible && unhide && !keepHidden) Columns[static_cast<std::size_t>(column)].Hidden = false;
  };
  std::int32_t count = 0;

  if (name == "*") {
    TdnIntArray leftFound(0, 16, 1024);
    // The recursion answers in the input's column numbers. They are mapped to this node's columns
    // through SourceNode and SourceColumn, since the two numberings can differ.
    if (Left) Left->FindColumns("*", qualifier, unhide, &leftFound, keepHidden);
    for (std::int32_t i = 0; i < ColumnCount; ++i) {
      const TUTblFieldLink& link = Columns[static_cast<std::size_t>(i)];
      // Nodes other than table nodes have an empty TableName, so their computed columns join "*"
      // only when no qualifier is given.
      const bool computedHere = link.OwnsExpression && TableName == qualifier;
      const bool fromLeft = Left && link.SourceNode == Left.get() && leftFound.Contains(link.SourceColumn);
      if (IsBaseTable || computedHere || fromLeft) {
        take(i, !NeedsLookAhead);
        ++count;
      }
    }
    // The right input gets a second pass so that "*" lists its columns after all those of the
    // left.
    if (Right) {
      TdnIntArray rightFound(0, 16, 1024);
      Right->FindColumns("*", qualifier, unhide, &rightFound, keepHidden);
      for (std::int32_t i = 0; i < ColumnCount; ++i) {
        const TUTblFieldLink& link = Columns[static_cast<std::size_t>(i)];
        if (link.SourceNode == Right.get() && rightFound.Contains(link.SourceColumn)) {
          take(i, !NeedsLookAhead);
          ++count;
        }
      }
    }
    return count;
  }

  for (TUlvoAO* input : {Left.get(), Right.get()}) {
    if (input == nullptr) continue;
    TdnIntArray inputFound(0, 16, 1024);
    // The count grows by the input's own matches, while the list receives the columns here that
    // are fed by them.
    count += input->FindColumns(name, qualifier, unhide, &inputFound, keepHidden);
    for (std::int32_t i = 0; i < ColumnCount; ++i) {
      const TUTblFieldLink& link = Columns[static_cast<std::size_t>(i)];
      if (link.SourceNode == input && inputFound.Contains(link.SourceColumn)) take(i, true);
    }
  }
  // This node's own names come last. A column already found through an input is not counted again:
  // if "ID" came up as column 0 and column 0 is also called ID here, the count stays 1. The search
  // stops at the first own name that fits.
  if (qualifier.empty() || rtl::SameText(qualifier, TableName) || rtl::SameText(qualifier, Alias)) {
    for (std::int32_t i = 0; i < ColumnCount; ++i) {
      TUTblFieldLink& link = Columns[static_cast<std::size_t>(i)];
      if (!rtl::SameText(link.Name, name) && !rtl::SameText(link.DisplayName, name)) continue;
      if (!found.Contains(i)) {
        found.Append(i);
        ++count;
      }
      if (unhide && !keepHidden) link.Hidden = false;
      break;
    }
  }
  return count;
}

void TUlvoAO::GetColumnName(std::int32_t column, bool followSources, std::string& name) {
  CheckColumn(column, 11);
  const TUTblFieldLink& link = Columns[static_cast<std::size_t>(column)];
  // A direct table source gives the stored field's name even without followSources; the link's own
  // name serves when the field number is out of range.
  if (link.SourceTable != nullptr) {
    ds::TFieldDefs& defs = link.SourceTable->StorageFieldDefs();
    name = link.SourceColumn >= 0 && link.SourceColumn < defs.Count() ? defs[link.SourceColumn].Name : link.Name;
  } else if (followSources && link.SourceNode != nullptr && link.SourceNode != this) {
    link.SourceNode->GetColumnName(link.SourceColumn, true, name);
  } else {
    name = link.Name;
  }
}

void TUlvoAO::GetColumnValue(TTypedValue& value, std::int32_t column, bool copy, bool includeHidden) {
  CheckColumn(column, 41);
  // The value is cleared before the checks on source and visibility, so after error 15 or 16 the
  // caller no longer has its former content.
  Clear(value);
  const TUTblFieldLink& link = Columns[static_cast<std::size_t>(column)];
  if (link.SourceTable == nullptr && link.SourceNode == nullptr) {
    throw UTblException(15, "", {TableName, std::int64_t{column}});
  }
  if (link.Hidden && !includeHidden) throw UTblException(16, "", {TableName, std::int64_t{column}});
  if (link.OwnsExpression && link.SourceNode == this) {
    GetExpressionValue(link, value);
  } else if (link.SourceTable != nullptr) {
    link.SourceTable->GetFieldValue(value, link.SourceColumn, copy);
  } else if ((LeftNull && link.SourceNode == Left.get()) || (RightNull && link.SourceNode == Right.get())) {
    SetNull(value, link.DataType);  // no partner row: a null of the column's type
  } else {
    link.SourceNode->GetColumnValue(value, link.SourceColumn, copy, includeHidden);
  }
}

void TUlvoAO::GetExpressionValue(const TUTblFieldLink& link, TTypedValue& value) {
  if (!link.Expression) throw UTblException(1070, "");
  // The result borrows the expression's data, so it is valid only as long as the expression keeps
  // that value.
  ReferValue(link.Expression->GetValue(nullptr), value);
}

bool TUlvoAO::FilterAccepts() {
  if (!Filter) return true;
  const TTypedValue& value = Filter->GetValue(nullptr);
  // The type is tested before null, so a null of another type raises 47 too, while a Boolean null
  // just rejects the row.
  if (value.FieldType != ftBoolean) throw UTblException(47, "", {std::int64_t{value.FieldType}});
  return !value.IsNull && AsBoolean(value);
}

TFieldType TUlvoAO::GetColumnType(std::int32_t column) {
  CheckColumn(column, 45);
  return Columns[static_cast<std::size_t>(column)].DataType;
}

std::uint32_t TUlvoAO::GetColumnSize(std::int32_t column) {
  CheckColumn(column, 42);
  return Columns[static_cast<std::size_t>(column)].Size;
}

void TUlvoAO::GetDbInfo(std::string& sessionName, std::string& databaseName) {
  // The db:: is needed: inside the class the plain name finds this member, which hides the free
  // function.
  db::GetDbInfo(*this, sessionName, databaseName);
}

TSubQueryFactory* TUlvoAO::SubQueries() {
  // Follows a single path, going Right only where there is no Left, and stops at the first node
  // that has a factory.
  for (TUlvoAO* node = this; node != nullptr; node = node->Left ? node->Left.get() : node->Right.get()) {
    if (node->SubQueryFactory != nullptr) return node->SubQueryFactory;
  }
  return nullptr;
}

// Reaches only the nodes attached at the time of the call, and the factory must outlive them
// because they hold a plain pointer.
void SetSubQueryFactory(TUlvoAO& tree, TSubQueryFactory* factory) {
  tree.SubQueryFactory = factory;
  if (tree.Left) SetSubQueryFactory(*tree.Left, factory);
  if (tree.Right) SetSubQueryFactory(*tree.Right, factory);
}

bool FindDbInfo(TUlvoAO& tree, std::string& sessionName, std::string& databaseName) {
  TUlvoAO* node = &tree;
  // One path is followed, so for a join the names come from the leftmost table. On failure both
  // strings stay as the caller passed them.
  while (!node->IsBaseTable) {
    if (!node->Left && !node->Right) {
      // Materialised: its inputs are gone, it kept their base table's names.
      if (!node->BaseKnown) return false;
      sessionName = node->BaseSessionName;
      databaseName = node->BaseDatabaseName;
      return true;
    }
    node = node->Left ? node->Left.get() : node->Right.get();
  }
  if (!node->ResultTable) return false;
  sessionName = node->ResultTable->SessionName();
  databaseName = node->ResultTable->DatabaseName();
  return true;
}

void GetDbInfo(TUlvoAO& tree, std::string& sessionName, std::string& databaseName) {
  if (!FindDbInfo(tree, sessionName, databaseName)) {
    throw rtl::Exception("Internal Error: GetDbInfo: can't find TUlvoTable in AOTree");
  }
}

void ReferValue(const TTypedValue& source, TTypedValue& value) {
  // Clearing comes first, as overwriting Data would lose what value still held. Source and value
  // must therefore be different objects, and NotOwned marks the data as borrowed.
  Clear(value);
  value.NotOwned = true;
  value.FieldType = source.FieldType;
  value.Size = source.Size;
  value.IsNull = source.IsNull;
  value.Data = source.Data;
}

}  // namespace db

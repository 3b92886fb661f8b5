// The grouping node: construction over its grouping columns, the select
// list check, the look-ahead cursor and the formation of groups.
#include "db/sql/ops/group_by_node.h"

#include <string>
#include <utility>

#include "db/access/ulvo_table.h"
#include "db/sql/expr/expression.h"
#include "db/sql/ops/table_expr_node.h"
#include "db/storage/values/tbl_exception.h"

namespace db {

// Takes over the input as Left. Without grouping columns the constructor stops early, so no order
// is requested and no second cursor is needed later.
TUlvoAOGroupBy::TUlvoAOGroupBy(std::unique_ptr<TUlvoAO> input, const TUTblFields* groupBy)
    : TUlvoAO(std::move(input), nullptr) {
  NeedsLookAhead = true;
  NoGrouping = groupBy == nullptr || groupBy->Count == 0;
  CopyInputColumns(*this);
  if (NoGrouping) return;
  std::string names;
  for (std::int32_t i = 0; i < groupBy->Count; ++i) {
    const TUTblSelectListItem& item = groupBy->Items[static_cast<std::size_t>(i)];
    // FindColumns appends to GroupColumns, so the old count is the index of the column this item
    // adds. Exactly one match and one new entry are required before that index is used below.
    const std::int32_t before = GroupColumns.Count();
    const std::int32_t matches = FindColumns(item.FieldName, item.TableName, true, &GroupColumns, false);
    if (matches != 1 || GroupColumns.Count() != before + 1) {
      throw UTblException(46, "", {item.TableName, item.FieldName, std::int64_t{i}, std::int64_t{matches}});
    }
    names += (i > 0 ? ";" : "") + Columns[static_cast<std::size_t>(GroupColumns[before])].Name;
  }
  // Groups are found by comparing neighbouring rows only, so equal grouping values must lie next
  // to each other in the input.
  Left->SetOrder(names, "", "");
}

TUlvoAOGroupBy::~TUlvoAOGroupBy() {
  // Once the input node is gone, the look-ahead is the last reader of its
  // temporary table, which then goes too.
  if (!LookAhead || !InputTemporary || Left) return;
  // Reached only after Materialize has released Left. While Left still exists, the table is left
  // to the input node.
  try {
    LookAhead->Close();
    LookAhead->DeleteTable();
  } catch (const std::exception&) {
    // A destructor raises nothing; the table stays behind.
  }
}

// This is the number of rows read, not of groups, and it is 0 once Materialize has released the
// input.
std::int32_t TUlvoAOGroupBy::RecordCount() { return Left ? Left->ResultRecordCount() : 0; }

void TUlvoAOGroupBy::SetSelectList(const std::vector<TUTblSelectListItem>& items, bool /*distinct*/) {
  // Plain items are checked first (without unhiding), so that one naming
  // nothing is reported as a grouped select list's error.
  for (const TUTblSelectListItem& item : items) {
    if (item.IsExpression) continue;
    const std::string name = item.AllColumns ? std::string("*") : item.FieldName;
    TdnIntArray found(0, 16, 1024);
    if (FindColumns(name, item.TableName, false, &found, false) < 1 || found.Count() < 1) {
      throw UTblException(48, "", {item.TableName, name});
    }
    // A star is checked column by column, so it passes only if everything it finds is a grouping
    // column.
    for (std::int32_t k = 0; k < found.Count(); ++k) {
      if (GroupColumns.Contains(found[k])) continue;
      throw UTblException(49, "", {item.TableName, name, std::int64_t{found[k]},
                                   Columns[static_cast<std::size_t>(found[k])].Name});
    }
  }
  TUlvoAO::SetSelectList(items, false);
}

// Execute calls this after the inputs have run. An existing LookAhead is kept, so a second call
// changes nothing.
void TUlvoAOGroupBy::PrepareInputs() {
  if (NoGrouping || LookAhead) return;
  TUlvoTable& input = *Left->ResultTable;
  // Noted now because the destructor needs the answer when the input is already gone.
  InputTemporary = input.DeleteOnClose();
  LookAhead = std::make_unique<TUlvoTable>();
  try {
    // The second component is given the input's session, database, table name and password, so
    // that both cursors open the same table.
    LookAhead->SetSessionName(input.SessionName());
    LookAhead->SetDatabaseFileName(input.DatabaseFileName());
    LookAhead->SetDatabaseName(input.DatabaseName());
    LookAhead->SetTableName(input.TableName());
    LookAhead->SetPassword(input.Password());
    LookAhead->SetInMemory(input.InMemory());
    LookAhead->SetReadOnly(true);
    LookAhead->Open();
  } catch (const std::exception&) {
    throw UTblException(50, "", {input.TableName(), input.DatabaseName(), input.DatabaseFileName(),
                                 std::int64_t{input.InMemory() ? 1 : 0}});
  }
  // ApplyOrder returns at once when an index name is set, so the name is cleared to have the index
  // chosen again for the grouping columns.
  input.SetIndexName("");
  Left->ApplyOrder();
  // Both cursors must walk the same index, or the row ahead would not be the successor of the
  // current one.
  LookAhead->SetIndexName(input.IndexName());
}

void TUlvoAOGroupBy::ResetAggregates() {
  for (TUTblFieldLink& link : Columns) {
    if (link.IsAggregate && link.OwnsExpression && link.Expression) link.Expression->ResetAggregate();
  }
  if (Filter && Filter->IsAggregate()) Filter->ResetAggregate();
}

// Reads the input's current row, so it has to run before Left moves on. The filter's aggregates
// take the same rows as the columns' aggregates.
void TUlvoAOGroupBy::AccumulateAggregates() {
  for (TUTblFieldLink& link : Columns) {
    if (link.IsAggregate && link.OwnsExpression && link.Expression) link.Expression->Accumulate();
  }
  if (Filter && Filter->IsAggregate()) Filter->Accumulate();
}

void TUlvoAOGroupBy::CompareGroup() {
  // SameGroup accepts 5, so this starting value means "same group" until a key says otherwise.
  LastCompare = 5;
  for (std::int32_t k = 0; k < GroupColumns.Count(); ++k) {
    const TUTblFieldLink& link = Columns[static_cast<std::size_t>(GroupColumns[k])];
    const TUTblFieldLink& inputLink = Left->Columns[static_cast<std::size_t>(link.SourceColumn)];
    TTypedValue current;
    TTypedValue ahead;
    Left->GetColumnValue(current, link.SourceColumn, false, true);
    // LookAhead is a bare table, so it needs the field number, not the input's column number. They
    // differ when hidden columns were not materialised: with column 1 hidden, column 3 is field 2.
    LookAhead->GetFieldValue(ahead, inputLink.SourceColumn, false);
    int result = 0;
    try {
      result = CompareValues(current, ahead, false, false);
    } catch (const UTblException& e) {
      if (e.NativeError() == 25) throw UTblException(51, "");
      if (e.NativeError() == 28) throw UTblException(52, "");
      throw;
    }
    LastCompare = static_cast<std::uint8_t>(result);
    if (!SameGroup()) return;
  }
}

void TUlvoAOGroupBy::First() {
  AtEnd = false;
  FirstStep = false;
  // All rows are accumulated in one pass and the input is then rewound. AtEnd stays false even for
  // an empty input, so exactly one row is delivered; the following Next ends the cursor.
  if (NoGrouping) {
    ResetAggregates();
    for (Left->ResultFirst(); !Left->ResultEof(); Left->ResultNext()) AccumulateAggregates();
    Left->ResultFirst();
    return;
  }
  FirstStep = true;
  Left->ResultFirst();
  // Both cursors see the rows the input's restrictions kept, in its order;
  // the look-ahead stands one row ahead.
  LookAhead->SetDatasetRecordList(Left->ResultTable->VisibleRecords());
  LookAhead->First();
  LookAhead->Next();
  Next();
}

void TUlvoAOGroupBy::Next() {
  if (NoGrouping || AtEnd) {
    AtEnd = true;
    return;
  }
  // After First both cursors are already in place. Later, Left stands on the last row of the
  // previous group, and one step takes both into the next.
  if (FirstStep) {
    FirstStep = false;
  } else {
    Left->ResultNext();
    LookAhead->Next();
  }
  if (Left->ResultEof()) {
    AtEnd = true;
    return;
  }
  ResetAggregates();
  // For keys A, A, B the first call accumulates rows 1 and 2 and stops with Left on row 2, because
  // row 3 differs. The second call moves to row 3, finds no row ahead and closes that group.
  for (;;) {
    AccumulateAggregates();
    if (LookAhead->Eof()) break;
    CompareGroup();
    if (!SameGroup()) break;
    Left->ResultNext();
    LookAhead->Next();
  }
}

}  // namespace db

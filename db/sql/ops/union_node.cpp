// The set-operation node: executing and pairing the inputs, ordering them
// for the merges, and the three cursors.
#include "db/sql/ops/union_node.h"

#include <algorithm>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "db/access/engine_routines.h"
#include "db/access/save_batch.h"
#include "db/access/ulvo_table.h"
#include "db/storage/table/data_manager.h"
#include "db/storage/values/tbl_exception.h"
#include "rtl/strutils.h"

namespace db {

namespace {

// One field of an input's result table as the query shows it.
struct TUnionField {
  std::int32_t FieldNo = 0;  // storage field number
  std::string Name;          // the shown name (an alias under a projection)
  std::string StorageName;   // the stored field's name, for the order index
  TFieldType Type = ftUnknown;
  std::uint32_t Size = 0;
};

// The shown fields of `table` in their order: the projection's, else every
// stored field; the record-id column as field -1.
std::vector<TUnionField> ShownFields(TUlvoTable& table) {
  std::vector<TUnionField> fields;
  const TUlvoDataManager& storage = *table.DataManager();
  const auto& headers = storage.FieldHeaders();
  const auto stored = static_cast<std::int32_t>(headers.size());
  ds::TFieldDefs& shown = table.FieldDefs();
  const std::vector<std::int32_t>& map = table.FieldMap();
  for (int i = 0; i < shown.Count(); ++i) {
    const auto at = static_cast<std::size_t>(i);
    std::int32_t fieldNo = !table.FieldMapActive() ? i : at < map.size() ? map[at] : stored;
    if (fieldNo < 0 || (!table.FieldMapActive() && fieldNo == stored)) fieldNo = -1;
    if (fieldNo >= stored) continue;
    const ds::TFieldDef& def = shown[i];
    // An auto-increment column pairs as the integer it holds.
    const auto type = static_cast<TFieldType>(def.DataType);
    fields.push_back({fieldNo, def.Name,
                      fieldNo < 0 ? storage.TableHeader().RecordIdName : headers[static_cast<std::size_t>(fieldNo)].Name,
                      type == ftAutoInc ? ftInteger : type, static_cast<std::uint32_t>(std::max(def.Size, 0))});
  }
  return fields;
}

// The first field called `name` (ignoring case), or -1.
std::int32_t FieldByName(const std::vector<TUnionField>& fields, const std::string& name) {
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (rtl::SameText(fields[i].Name, name)) return static_cast<std::int32_t>(i);
  }
  return -1;
}

// Runs an input to completion before its fields are paired. Its projection
// stays in place through the run (cycling it again would reopen the table
// and lose an unsaved order index).
void CompleteInput(TUlvoAO& input) {
  if (input.ResultTable->IsRecordListUpdating()) input.ResultTable->EndRecordListUpdate(false);
  input.Execute(false);
}

// Whether the input delivers a window of its rows (TOP).
bool HasWindow(const TUlvoAO& input) { return input.RowLimit >= 0 || input.StartRow > 1; }

// Copies the rows `source` shows now, in its order, into a new temporary
// table with the shown fields.
TTemporaryTablePtr CopyShownRows(TUlvoTable& source) {
  const std::vector<TUnionField> fields = ShownFields(source);
  TTemporaryTablePtr copy = MakeTemporaryTable();
  copy->SetSessionName(source.SessionName());
  for (const TUnionField& field : fields) {
    copy->FieldDefs().Add(field.Name, static_cast<ds::TFieldType>(field.Type), static_cast<int>(field.Size), false);
  }
  copy->CreateTemporaryTable(1000);
  copy->Open();
  TSaveBatch batch(*copy->DataManager());
  TTypedValue value;
  for (source.First(); !source.Eof(); source.Next()) {
    copy->BeginDirectInsert();
    for (std::size_t f = 0; f < fields.size(); ++f) {
      source.GetFieldValue(value, fields[f].FieldNo, false);
      if (value.FieldType == ftAutoInc) value.FieldType = ftInteger;
      copy->SetFieldValue(value, static_cast<std::int32_t>(f));
    }
    copy->PostDirectInsert();
    batch.RowDone();
  }
  batch.Finish();
  return copy;
}

// Gives `table` an index of exactly `fields` (";"-separated, ascending):
// an existing one, else a temporary one.
void OrderTable(TUlvoTable& table, const std::string& fields) {
  table.SetIndexName("");
  table.FillIndexDefs();
  const std::int32_t found = FindIndexDefByFields(table.IndexDefs(), fields, "", "");
  std::string name;
  if (found >= 0) {
    name = table.IndexDefs()[found].Name;
  } else {
    table.CreateTemporaryIndex(fields, "", name, "");
  }
  table.SetIndexName(name);
}

}  // namespace

TUlvoAOUnion::TUlvoAOUnion(std::unique_ptr<TUlvoAO> left, std::unique_ptr<TUlvoAO> right, std::uint8_t setKind,
                           bool corresponding, bool distinct, const TUTblFields* correspondingBy)
    : TUlvoAO(std::move(left), std::move(right)), SetKind(setKind) {
  if (SetKind > kSetExcept) throw UTblException(40, "", {std::int64_t{SetKind}});
  ReadingLeft = true;
  // An input's TOP window holds in the input's own order. A node ordered
  // by ORDER BY (or made DISTINCT) wrote all its rows, so its table gets the window; where the
  // merge orders an input anew, the window's rows are copied first, so the
  // new order cannot change which rows they are.
  for (auto [input, table, copy] : {std::tuple{Left.get(), &leftTable_, &leftCopy_},
                                    std::tuple{Right.get(), &rightTable_, &rightCopy_}}) {
    CompleteInput(*input);
    *table = input->ResultTable.get();
    if (!HasWindow(*input)) continue;
    const bool windowPending = !input->IsBaseTable && input->WindowOnResult();
    if (windowPending) input->ResultTable->SetRowLimit(input->StartRow, input->RowLimit);
    if (SetKind == kSetUnion || !(input->IsBaseTable || windowPending)) continue;
    input->ResultTable->BeginRecordListUpdate();
    input->ResultTable->EndRecordListUpdate(true);
    *copy = CopyShownRows(*input->ResultTable);
    *table = copy->get();
  }

  const std::vector<TUnionField> leftFields = ShownFields(*leftTable_);
  const std::vector<TUnionField> rightFields = ShownFields(*rightTable_);
  std::vector<std::pair<std::int32_t, std::int32_t>> pairs;  // indexes into the two lists
  if (correspondingBy != nullptr) {
    if (correspondingBy->Count == 0) throw UTblException(37, "", {std::int64_t{0}});
    for (const TUTblSelectListItem& item : correspondingBy->Items) {
      const std::int32_t l = FieldByName(leftFields, item.FieldName);
      const std::int32_t r = FieldByName(rightFields, item.FieldName);
      if (l >= 0 && r >= 0) pairs.emplace_back(l, r);
    }
  } else if (corresponding) {
    for (std::size_t l = 0; l < leftFields.size(); ++l) {
      const std::int32_t r = FieldByName(rightFields, leftFields[l].Name);
      if (r >= 0) pairs.emplace_back(static_cast<std::int32_t>(l), r);
    }
  } else {
    if (leftFields.size() != rightFields.size()) {
      throw UTblException(35, "", {static_cast<std::int64_t>(leftFields.size()),
                                   static_cast<std::int64_t>(rightFields.size())});
    }
    for (std::size_t i = 0; i < leftFields.size(); ++i) {
      pairs.emplace_back(static_cast<std::int32_t>(i), static_cast<std::int32_t>(i));
    }
  }

  // Every pair is compared through an index: the merges order their inputs
  // by the pairs, and DISTINCT indexes the result table's fields. A type no
  // index compares (BLOB, memo) is refused with 39, also for UNION without
  // ALL, whose distinct list could not index it either.
  std::string leftOrder;
  std::string rightOrder;
  std::string names;
  for (const auto& [l, r] : pairs) {
    const TUnionField& lf = leftFields[static_cast<std::size_t>(l)];
    const TUnionField& rf = rightFields[static_cast<std::size_t>(r)];
    const bool sameKind = lf.Type == rf.Type || (IsBLOBFieldType(lf.Type) && IsBLOBFieldType(rf.Type));
    if (!sameKind && CommonValueType(lf.Type, rf.Type) == ftUnknown) {
      throw UTblException(38, "", {lf.Name, rf.Name});
    }
    if (!IsIndexableFieldType(lf.Type)) throw UTblException(39, "", {lf.Name, rf.Name});
    TUTblFieldLink link;
    link.Name = lf.Name;
    link.DisplayName = lf.Name;
    link.DataType = lf.Type;
    link.Size = std::max(lf.Size, rf.Size);
    link.SourceTable = leftTable_;
    link.SourceColumn = lf.FieldNo;
    AddColumn(std::move(link));
    LeftFields.Append(lf.FieldNo);
    RightFields.Append(rf.FieldNo);
    leftNames_.push_back(lf.Name);
    rightNames_.push_back(rf.Name);
    leftOrder += (leftOrder.empty() ? "" : ";") + lf.StorageName;
    rightOrder += (rightOrder.empty() ? "" : ";") + rf.StorageName;
    names += (names.empty() ? "" : ";") + lf.Name;
  }
  if (LeftFields.Count() != RightFields.Count()) {
    throw UTblException(35, "", {std::int64_t{LeftFields.Count()}, std::int64_t{RightFields.Count()}});
  }
  if (LeftFields.Count() == 0) throw UTblException(36, "", {std::int64_t{0}});

  if (SetKind != kSetUnion) {
    for (auto [input, table, copy, order] :
         {std::tuple{Left.get(), leftTable_, leftCopy_.get(), &leftOrder},
          std::tuple{Right.get(), rightTable_, rightCopy_.get(), &rightOrder}}) {
      if (copy != nullptr) {
        OrderTable(*table, *order);
        continue;
      }
      input->SetOrder(*order, "", "");
      input->ResultTable->SetIndexName("");
      input->ApplyOrder();
    }
  }
  if (distinct) {
    DistinctFields = names;
    ResultTable->SetDistinctFields(names);
  }
}

std::string TUlvoAOUnion::LeftName(std::int32_t k) const { return leftNames_[static_cast<std::size_t>(k)]; }
std::string TUlvoAOUnion::RightName(std::int32_t k) const { return rightNames_[static_cast<std::size_t>(k)]; }

void TUlvoAOUnion::CompareRows() {
  LastCompare = 0;
  for (std::int32_t k = 0; k < LeftFields.Count(); ++k) {
    TTypedValue a;
    TTypedValue b;
    leftTable_->GetFieldValue(a, LeftFields[k], false);
    rightTable_->GetFieldValue(b, RightFields[k], false);
    int result = 0;
    try {
      result = CompareValues(a, b, false, false);
    } catch (const UTblException& e) {
      if (e.NativeError() == 25) throw UTblException(38, "", {LeftName(k), RightName(k)});
      if (e.NativeError() == 28) throw UTblException(39, "", {LeftName(k), RightName(k)});
      throw;
    }
    if (result == 0 || result == 5) continue;
    // Nulls order first: only the left null is the smaller row.
    LastCompare = static_cast<std::uint8_t>(result == 3 ? 2 : result == 4 ? 1 : result);
    return;
  }
}

void TUlvoAOUnion::SwitchToRight() {
  ReadingLeft = false;
  for (std::int32_t k = 0; k < ColumnCount; ++k) {
    TUTblFieldLink& link = Columns[static_cast<std::size_t>(k)];
    link.SourceTable = rightTable_;
    link.SourceColumn = RightFields[k];
  }
}

void TUlvoAOUnion::SwitchToLeft() {
  ReadingLeft = true;
  for (std::int32_t k = 0; k < ColumnCount; ++k) {
    TUTblFieldLink& link = Columns[static_cast<std::size_t>(k)];
    link.SourceTable = leftTable_;
    link.SourceColumn = LeftFields[k];
  }
}

void TUlvoAOUnion::Materialize() {
  TUlvoAO::Materialize();
  leftCopy_.reset();
  rightCopy_.reset();
}

void TUlvoAOUnion::First() {
  if (SetKind > kSetExcept) throw UTblException(40, "", {std::int64_t{SetKind}});
  AtEnd = false;
  leftTable_->First();
  rightTable_->First();
  if (SetKind == kSetUnion) {
    if (!ReadingLeft) SwitchToLeft();
    if (leftTable_->Eof()) SwitchToRight();
    return;
  }
  FirstStep = true;
  Seek();
}

void TUlvoAOUnion::Next() {
  if (SetKind == kSetUnion) {
    if (!ReadingLeft) {
      rightTable_->Next();
      return;
    }
    leftTable_->Next();
    if (leftTable_->Eof()) {
      SwitchToRight();
      rightTable_->First();
    }
    return;
  }
  FirstStep = false;
  if (AtEnd || leftTable_->Eof()) return;
  leftTable_->Next();
  Seek();
}

bool TUlvoAOUnion::Eof() {
  if (SetKind == kSetUnion) return !ReadingLeft && rightTable_->Eof();
  return AtEnd || leftTable_->Eof();
}

void TUlvoAOUnion::Seek() {
  while (!leftTable_->Eof()) {
    if (rightTable_->Eof()) {
      // Nothing is left to match: INTERSECT ends, EXCEPT delivers the rest.
      if (SetKind == kSetIntersect) AtEnd = true;
      return;
    }
    CompareRows();
    if (SetKind == kSetIntersect) {
      if (LastCompare == 0) return;
      if (LastCompare == 2) {
        leftTable_->Next();
      } else {
        rightTable_->Next();
      }
    } else {
      if (LastCompare == 2) return;
      if (LastCompare == 0) {
        leftTable_->Next();
      } else {
        rightTable_->Next();
      }
    }
  }
}

}  // namespace db

// Running a node: Execute (inputs first, then this node), Materialize
// (the node's rows written into its result table, the columns pointed at
// that table) and ApplyOrder (an index of the wanted order on the result
// table). Values are written in their column's type, converted first, and
// the writes are saved in batches.
#include <cstddef>
#include <string>
#include <vector>

#include "db/access/engine_routines.h"
#include "db/access/save_batch.h"
#include "db/access/ulvo_table.h"
#include "db/sql/expr/expression.h"
#include "db/sql/ops/ao.h"
#include "db/sql/ops/sql_row_filter.h"
#include "db/sql/ops/temporary_table.h"
#include "db/storage/format/table_format.h"
#include "db/storage/values/tbl_exception.h"
#include "rtl/exceptions.h"
#include "rtl/format.h"
#include "rtl/station_assert.h"
#include "rtl/string_list.h"

namespace db {

namespace {

// `value` converted to `target`; any failure of the conversion is 2093.
void ConvertForColumn(TTypedValue& value, TFieldType target) {
  if (value.FieldType == target || value.IsNull) {
    value.FieldType = target;
    return;
  }
  const TFieldType source = value.FieldType;
  try {
    ConvertValue(value, target);
  } catch (const rtl::Exception&) {
    throw UTblException(2093, "", {FieldTypeName(source), FieldTypeName(target)});
  }
}

}  // namespace

void TUlvoAO::Execute(bool forCursor) {
  ForCursor = forCursor;
  if (Filter && !Filter->IsEmpty()) Filter->Bind(this);
  if (Left) Left->Execute(false);
  if (Right) Right->Execute(false);
  ResultTable->BeginRecordListUpdate();
  if (IsBaseTable && !forCursor) {
    if (Filter && !Filter->IsEmpty()) {
      tableFilter_ = std::make_unique<TSqlRowFilter>(Filter);
      ResultTable->SetFilterExpression(tableFilter_.get());
    }
    ResultTable->SetRowLimit(StartRow, RowLimit);
  }
  PrepareInputs();
  for (TUlvoAO* input : {Left.get(), Right.get()}) {
    if (input != nullptr) input->ResultTable->EndRecordListUpdate(true);
  }
  if (!Materialized) Materialize();
  ApplyOrder();
}

void TUlvoAO::Materialize() {
  if (Materialized) return;
  STATION_ASSERT(static_cast<std::size_t>(ColumnCount) == Columns.size());  // A1
  TUlvoTable& table = *ResultTable;
  table.FieldDefs().Clear();
  table.IndexDefs().Clear();

  // Fields: the visible columns in column order; storage number by column.
  std::vector<std::int32_t> fieldOf(Columns.size(), -1);
  std::vector<std::int32_t> written;  // columns in field order
  for (std::int32_t i = 0; i < ColumnCount; ++i) {
    if (Columns[static_cast<std::size_t>(i)].Hidden) continue;
    fieldOf[static_cast<std::size_t>(i)] = static_cast<std::int32_t>(written.size());
    written.push_back(i);
  }
  // A row wider than a table record is refused before any table or buffer
  // of its size is made.
  std::int64_t rowBytes = 0;
  for (const std::int32_t i : written) rowBytes += Columns[static_cast<std::size_t>(i)].Size;
  if (rowBytes > kMaxRecordDataSize) {
    throw rtl::Exception(rtl::Format("Result row of %d bytes is larger than a table record can hold (%d bytes)",
                                     {rowBytes, std::int64_t{kMaxRecordDataSize}}));
  }
  const auto defineFields = [&](TUlvoTable& target) {
    for (const std::int32_t i : written) {
      const TUTblFieldLink& link = Columns[static_cast<std::size_t>(i)];
      const bool autoInc = link.DataType == ftAutoInc;
      target.FieldDefs().Add(link.Name, static_cast<ds::TFieldType>(autoInc ? ftInteger : link.DataType),
                             autoInc ? 0 : static_cast<int>(link.Size), false);
    }
  };
  defineFields(table);

  rtl::TStringList names;
  rtl::TStringList displayNames;
  if (SelectList.Count() > 0) {
    for (std::int32_t j = 0; j < SelectList.Count(); ++j) {
      const TUTblFieldLink& link = Columns[static_cast<std::size_t>(SelectList[j])];
      if (link.Hidden) throw UTblException(24, "", {link.Name, link.DisplayName, std::int64_t{j}});
      if (!link.DisplayName.empty()) {
        names.Add(link.Name);
        displayNames.Add(link.DisplayName);
      }
    }
  } else {
    for (const std::int32_t i : written) {
      names.Add(Columns[static_cast<std::size_t>(i)].Name);
      displayNames.Add("");
    }
  }

  // An INTO table of an ordered window or of distinct rows holds exactly
  // those: the rows go to a temporary table first and its shown rows are
  // copied.
  const bool intoStaged = !IntoTableName.empty() &&
                          ((!OrderFields.empty() && (RowLimit >= 0 || StartRow > 1)) || !DistinctFields.empty());
  TTemporaryTablePtr staging;
  if (intoStaged) {
    staging = MakeTemporaryTable();
    staging->SetSessionName(table.SessionName());
    defineFields(*staging);
    staging->CreateTemporaryTable(1000);
    staging->Open();
  }
  if (!IntoTableName.empty()) {
    table.SetInMemory(IntoInMemory);
    table.SetTemporary(false);
    table.SetTableName(IntoTableName);
    if (!IntoDatabaseFileName.empty()) table.SetDatabaseFileName(IntoDatabaseFileName);
    table.CreateTable();
  } else {
    table.CreateTemporaryTable(1000);
  }
  table.Open();

  {
    TUlvoTable& rowsTarget = staging ? *staging : table;
    TSaveBatch batch(*rowsTarget.DataManager());
    std::int32_t passed = 0;  // rows that passed the filter
    std::int32_t rows = 0;    // rows written
    TTypedValue value;
    for (ResultFirst(); !ResultEof(); ResultNext()) {
      if (!FilterAccepts()) continue;
      ++passed;
      if (!WindowOnResult()) {
        if (RowLimit >= 0 && rows >= RowLimit) break;
        if (StartRow >= 0 && passed < StartRow) continue;
      }
      rowsTarget.BeginDirectInsert();
      for (std::size_t f = 0; f < written.size(); ++f) {
        const TUTblFieldLink& link = Columns[static_cast<std::size_t>(written[f])];
        GetColumnValue(value, written[f], false, true);
        if (value.FieldType != link.DataType || link.DataType == ftAutoInc) {
          TTypedValue converted;
          Assign(value, converted);
          ConvertForColumn(converted, link.DataType == ftAutoInc ? ftInteger : link.DataType);
          rowsTarget.SetFieldValue(converted, static_cast<std::int32_t>(f));
        } else {
          rowsTarget.SetFieldValue(value, static_cast<std::int32_t>(f));
        }
      }
      rowsTarget.PostDirectInsert();
      batch.RowDone();
      ++rows;
    }
    batch.Finish();
    if (staging) CopyStagedRows(*staging, static_cast<std::int32_t>(written.size()));
  }
  staging.reset();

  table.SetVisibleFields(names, displayNames, false);

  // The columns now read the result table: each selected (or, without a
  // select list, each visible) column its field there.
  const auto pointAtTable = [&](std::int32_t column) {
    TUTblFieldLink& link = Columns[static_cast<std::size_t>(column)];
    link.SourceNode = nullptr;
    link.Expression.reset();
    link.OwnsExpression = false;
    link.IsAggregate = false;
    link.SourceTable = &table;
    link.SourceColumn = fieldOf[static_cast<std::size_t>(column)];
  };
  if (SelectList.Count() > 0) {
    for (std::int32_t j = 0; j < SelectList.Count(); ++j) {
      const TUTblFieldLink& link = Columns[static_cast<std::size_t>(SelectList[j])];
      if (link.Hidden) throw UTblException(31, "", {link.Name, link.DisplayName, std::int64_t{j}});
      pointAtTable(SelectList[j]);
    }
  } else {
    for (const std::int32_t i : written) pointAtTable(i);
  }
  Materialized = true;
  if (!IsBaseTable) BaseKnown = FindDbInfo(*this, BaseSessionName, BaseDatabaseName);
  Left.reset();
  Right.reset();
}

void TUlvoAO::CopyStagedRows(TUlvoTable& staging, std::int32_t fieldCount) {
  if (!OrderFields.empty()) {
    std::string index;
    staging.CreateTemporaryIndex(OrderFields, DescendingFields, index, CaseInsensitiveFields);
    staging.SetIndexName(index);
  }
  staging.SetDistinctFields(DistinctFields);
  staging.SetRowLimit(StartRow, RowLimit);
  staging.BeginRecordListUpdate();
  staging.EndRecordListUpdate(true);
  TUlvoTable& table = *ResultTable;
  TSaveBatch batch(*table.DataManager());
  TTypedValue value;
  for (staging.First(); !staging.Eof(); staging.Next()) {
    table.BeginDirectInsert();
    for (std::int32_t f = 0; f < fieldCount; ++f) {
      staging.GetFieldValue(value, f, false);
      table.SetFieldValue(value, f);
    }
    table.PostDirectInsert();
    batch.RowDone();
  }
  batch.Finish();
  // The table holds the window alone; the query shows all of it.
  StartRow = -1;
  RowLimit = -1;
}

void TUlvoAO::ApplyOrder() {
  if (OrderFields.empty()) return;
  if (!ResultTable) throw UTblException(17, "");
  if (!ResultTable->IndexName().empty()) return;
  ResultTable->FillIndexDefs();
  const std::int32_t found =
      FindIndexDefByFields(ResultTable->IndexDefs(), OrderFields, DescendingFields, CaseInsensitiveFields);
  std::string name;
  if (found >= 0) {
    name = ResultTable->IndexDefs()[found].Name;
  } else {
    ResultTable->CreateTemporaryIndex(OrderFields, DescendingFields, name, CaseInsensitiveFields);
  }
  ResultTable->SetIndexName(name);
}

}  // namespace db

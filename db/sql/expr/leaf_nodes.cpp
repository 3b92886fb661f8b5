// Constants, column references and LASTAUTOINC.
#include "db/sql/expr/leaf_nodes.h"

#include "db/access/ulvo_table.h"
#include "db/sql/expr/column_source.h"
#include "db/sql/expr/select_list.h"
#include "db/storage/arrays/engine_arrays.h"
#include "db/storage/values/tbl_exception.h"
#include "rtl/strutils.h"

namespace db {

namespace {

// A value's text for messages and dumps: a copy converted to String.
std::string ValueText(const TTypedValue& value) {
  if (value.IsNull) return "NULL";
  if (value.FieldType == ftString) return AsString(value);
  // ConvertValue works in place, and the value passed in may be a constant's own Value, which has
  // to keep its type.
  TTypedValue copy;
  Assign(value, copy);
  ConvertValue(copy, ftString);
  return AsString(copy);
}

// Makes an SQL string literal; inner quotes are doubled so that they don't end it: O'Brien becomes
// 'O''Brien'.
std::string Quoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) {
    out += c;
    if (c == '\'') out += '\'';
  }
  return out + "'";
}

}  // namespace

// --- constants -----------------------------------------------------------

TUTblExprNodeConst::TUTblExprNodeConst(const TTypedValue& value) : TUTblExprNode(expr_op::None) {
  Assign(value, Value);
}

TUTblExprNodeConst::TUTblExprNodeConst(TTypedValue&& value) : TUTblExprNode(expr_op::None) {
  Value = std::move(value);
  if (Value.NotOwned) Assign(Value, Value);
}

TExprNodePtr TUTblExprNodeConst::Clone() const { return std::make_unique<TUTblExprNodeConst>(Value); }

// A literal reads no column, so it fits any source, even a null one.
bool TUTblExprNodeConst::IsResolvable(TColumnSource*) { return true; }

void TUTblExprNodeConst::GetSQLText(TColumnSource*, std::string& text) {
  text = ValueText(Value);
  // The null test keeps a null string as the bare word NULL; quoted, it would read as a text of
  // four letters.
  if ((Value.FieldType == ftString || Value.FieldType == ftWideString) && !Value.IsNull) text = Quoted(text);
}

const TTypedValue& TUTblExprNodeConst::GetValue(TUlvoDataset*) { return Value; }

std::int32_t TUTblExprNodeConst::GetResultSize() {
  return Value.FieldType == ftString ? static_cast<std::int32_t>(AsString(Value).size()) : 0;
}

TFieldType TUTblExprNodeConst::GetResultType() { return Value.FieldType; }

void TUTblExprNodeConst::DumpTree(std::int32_t level, std::string& text) {
  // A null shows as empty parentheses, which keeps it apart from a string holding the word NULL.
  DumpLine(level, "(" + (Value.IsNull ? std::string() : ValueText(Value)) + ")  " + FieldTypeName(Value.FieldType) +
                      "  <const>",
           text);
}

// --- column references ---------------------------------------------------

TUTblExprNodeField::TUTblExprNodeField(std::string fieldName, std::string tableName)
    : TUTblExprNode(expr_op::None), FieldName(std::move(fieldName)), TableName(std::move(tableName)) {}

// Only the names are copied. The clone starts unbound, with no Source and ColumnNo -1, and needs
// its own Bind before it is evaluated.
TExprNodePtr TUTblExprNodeField::Clone() const { return std::make_unique<TUTblExprNodeField>(FieldName, TableName); }

bool TUTblExprNodeField::IsResolvable(TColumnSource* node) {
  // Exactly one match is wanted: none means the column is unknown there, several mean that the
  // name is ambiguous.
  return node != nullptr && node->FindColumns(FieldName, TableName, false, nullptr, false) == 1;
}

void TUTblExprNodeField::GetSQLText(TColumnSource* node, std::string& text) {
  TdnIntArray list(0, 4, 64);
  // Several matches are accepted here and the first is used, whereas Bind insists on exactly one.
  if (node == nullptr || node->FindColumns(FieldName, TableName, false, &list, false) < 1 || list.Count() < 1)
    throw UTblException(1052, "", {FieldName});
  node->GetColumnName(list[0], false, text);
  if (text.find(' ') != std::string::npos) text = "[" + text + "]";
}

void TUTblExprNodeField::ResolveAliases(const TUTblFields& items) {
  if (!TableName.empty()) return;
  // Aliases are compared with the name as written, because FieldName changes inside the loop. With
  // the items A AS B and C AS A, a reference to B becomes A and must not go on to become C.
  const std::string written = FieldName;
  for (const TUTblSelectListItem& item : items.Items) {
    if (item.IsExpression || item.Alias.empty() || !rtl::SameText(item.Alias, written)) continue;
    FieldName = item.FieldName;
    TableName = item.TableName;
  }
}

void TUTblExprNodeField::Bind(TColumnSource* node) {
  // Stored before the null test, so Bind(nullptr) detaches the reference; its type is then
  // ftUnknown and its size 0.
  Source = node;
  if (node == nullptr) return;
  TdnIntArray list(0, 4, 64);
  if (node->FindColumns(FieldName, TableName, true, &list, true) != 1 || list.Count() != 1)
    throw UTblException(2108, "", {TableName + "." + FieldName});
  ColumnNo = list[0];
}

// ColumnNo serves both paths: as the field number in `dataset` when one is given, otherwise as the
// column of the bound source. The dataset's fields must therefore be numbered like the columns
// bound to. Only the path through Source checks for a missing binding.
const TTypedValue& TUTblExprNodeField::GetValue(TUlvoDataset* dataset) {
  Clear(Value);
  if (dataset != nullptr) {
    dataset->GetFieldValue(Value, ColumnNo, true);
  } else {
    if (Source == nullptr || ColumnNo < 0) throw UTblException(2108, "", {TableName + "." + FieldName});
    Source->GetColumnValue(Value, ColumnNo, true, true);
  }
  return Value;
}

std::int32_t TUTblExprNodeField::GetResultSize() {
  return Source != nullptr && ColumnNo >= 0 ? static_cast<std::int32_t>(Source->GetColumnSize(ColumnNo)) : 0;
}

TFieldType TUTblExprNodeField::GetResultType() {
  return Source != nullptr && ColumnNo >= 0 ? Source->GetColumnType(ColumnNo) : ftUnknown;
}

void TUTblExprNodeField::DumpTree(std::int32_t level, std::string& text) {
  DumpLine(level, "(" + (TableName.empty() ? std::string() : TableName + ".") + FieldName + ")  [field]", text);
}

// --- LASTAUTOINC -----------------------------------------------------------

TExprNodePtr TUTblExprNodeSystem::Clone() const {
  // Source is not copied, so until the clone is bound it takes its session and database from the
  // dataset passed to GetValue.
  auto copy = std::make_unique<TUTblExprNodeSystem>();
  copy->TableName = TableName;
  copy->Password = Password;
  copy->InMemory = InMemory;
  return copy;
}

// The password is left out of the text; only the table and MEMORY are written.
void TUTblExprNodeSystem::GetSQLText(TColumnSource*, std::string& text) {
  text = "LASTAUTOINC(" + std::string(InMemory ? "MEMORY " : "") + TableName + ")";
}

void TUTblExprNodeSystem::Bind(TColumnSource* node) { Source = node; }

const TTypedValue& TUTblExprNodeSystem::GetValue(TUlvoDataset* dataset) {
  std::string sessionName;
  std::string databaseName;
  // The bound node comes first and the dataset is only the fallback. With neither, both names stay
  // empty.
  if (Source != nullptr) {
    Source->GetDbInfo(sessionName, databaseName);
  } else if (dataset != nullptr) {
    sessionName = dataset->SessionName();
    databaseName = dataset->DatabaseName();
  }
  TUlvoTable table;
  // Session, database, table, password and mode have to be set before Open, which uses them to
  // find the table. Caching is turned off for this short-lived table object. If Open or the read
  // raises, the local table is destroyed on the way out.
  table.SetSessionName(sessionName);
  table.SetDatabaseName(databaseName);
  table.SetTableName(TableName);
  table.SetPassword(Password);
  table.SetCacheEnabled(false);
  table.SetInMemory(InMemory);
  table.Open();
  const std::int32_t last = table.GetLastAutoIncValue();
  table.Close();
  SetInteger(Value, last);
  return Value;
}

}  // namespace db

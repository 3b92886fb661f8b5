// The table node: opening its base table, its columns, and its select list
// as the table's projection.
#include "db/sql/ops/table_node.h"

#include "db/access/database.h"
#include "db/access/session.h"
#include "db/access/ulvo_table.h"
#include "db/storage/values/tbl_exception.h"
#include "rtl/string_list.h"
#include "rtl/strutils.h"

namespace db {

// Opens a stored table as a leaf without inputs and lists its fields as hidden columns. The table
// must be open before its field definitions are read, so a failed open ends the construction with
// no columns added. SetSelectList later narrows the same table by a projection.
TUlvoAOTable::TUlvoAOTable(const std::string& tableName, const std::string& alias, const std::string& databaseName,
                           const std::string& databaseFileName, const std::string& sessionName, bool inMemory,
                           const std::string& password)
    : TUlvoAO(nullptr, nullptr, tableName, alias) {
  Materialized = true;
  IsBaseTable = true;
  TUlvoTable& table = *ResultTable;
  try {
    table.SetTableName(tableName);
    table.SetInMemory(inMemory);
    table.SetPassword(password);
    table.SetSessionName(sessionName);
    if (!databaseName.empty()) {
      table.SetDatabaseName(databaseName);
    } else {
      table.SetDatabaseFileName(databaseFileName);
    }
    if (inMemory) {
      // This runs after the session name is set, because the lookup goes through the session, and
      // before Open, because it may replace the database name or file chosen above.
      const TUlvoDatabase* database = table.GetSession().FindDatabase(databaseName, databaseFileName);
      if (database == nullptr || !database->InMemory()) table.SetDatabaseName("MEMORY");
    }
    table.Open();
  } catch (const std::exception&) {
    // Whatever the cause, the caller sees only error 4 with the names tried and 1 or 0 for
    // inMemory.
    throw UTblException(4, "", {tableName, databaseName, databaseFileName, std::int64_t{inMemory ? 1 : 0}});
  }
  ds::TFieldDefs& defs = table.StorageFieldDefs();
  for (int i = 0; i < defs.Count(); ++i) {
    TUTblFieldLink link;
    link.Name = defs[i].Name;
    link.DataType = static_cast<TFieldType>(defs[i].DataType);
    link.Size = static_cast<std::uint32_t>(defs[i].Size);
    link.SourceTable = &table;
    link.SourceColumn = i;
    link.Hidden = true;
    AddColumn(std::move(link));
  }
}

void TUlvoAOTable::SetSelectList(const std::vector<TUTblSelectListItem>& items, bool distinct) {
  for (const TUTblSelectListItem& item : items) {
    // Unqualified items pass, and case is ignored. All items are checked before anything changes,
    // so error 14 leaves columns and projection as they were.
    if (!item.TableName.empty() && !rtl::SameText(item.TableName, TableName) && !rtl::SameText(item.TableName, Alias)) {
      throw UTblException(14, ResultTable->Name(),
                          {rtl::UpperCase(TableName), rtl::UpperCase(Alias), rtl::UpperCase(item.TableName)});
    }
  }
  if (items.empty()) {
    TUlvoAO::SetSelectList(items, distinct);
    return;
  }
  for (const TUTblSelectListItem& item : items) {
    // One star anywhere is enough: for "a, *" neither the base list nor the projection is set.
    if (item.AllColumns) return;
  }
  TUlvoAO::SetSelectList(items, distinct);
  rtl::TStringList names;
  rtl::TStringList displayNames;
  for (const TUTblSelectListItem& item : items) {
    names.Add(item.FieldName);
    // An item without an alias still adds its empty entry, so both lists stay paired by position.
    displayNames.Add(item.Alias);
  }
  ResultTable->SetVisibleFields(names, displayNames, false);
}

}  // namespace db

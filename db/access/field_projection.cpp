// The SQL projection of a TUlvoDataset: the SQL engine shows a chosen list
// of table fields, under display names of its choice, as the dataset's
// columns. Only the framework's view changes (field definitions and
// FieldMap, column -> storage field number, -1 for the record id); stored
// records keep every field. The name lists are kept as text so the
// projection can be applied again after the SQL engine reopens the dataset.
#include <string>
#include <vector>

#include "db/access/session.h"
#include "db/access/ulvo_dataset.h"
#include "db/storage/table/data_manager.h"
#include "db/storage/values/tbl_exception.h"
#include "rtl/strutils.h"

namespace db {

namespace {

// Size of the field definition of a stored field.
std::int32_t DefinitionSize(const TFieldHeader& header) {
  switch (header.FieldType) {
    case ftString: return header.Size - 1;
    case ftWideString: return header.Size - 2;
    case ftBytes: return header.Size;
    default: return 0;
  }
}

}  // namespace

void TUlvoDataset::SetVisibleFields(const rtl::TStringList& names, const rtl::TStringList& displayNames,
                                    bool storeOnly) {
  TSessionLock lock(GetSession());
  visibleFieldNames_ = names.Text();
  visibleDisplayNames_ = displayNames.Text();
  if (storeOnly) return;

  // The table's fields are needed: a closed dataset opens as usual.
  if (!tableOpen_) Open();
  ProjectFieldDefs(names, displayNames);

  // Reopen with the projection through the framework (buffers, state and
  // links follow the new columns); the table stays attached meanwhile and
  // only the core's cursor steps run, so a subclass's open work is not repeated.
  struct TRestore {
    bool& attached;
    bool& coreCycle;
    bool wasAttached;
    ~TRestore() {
      attached = wasAttached;
      coreCycle = false;
    }
  } restore{sqlAttached_, coreCursorCycle_, sqlAttached_};
  sqlAttached_ = true;
  coreCursorCycle_ = true;
  Close();
  // The cursor starts over as after any open.
  currentPos_ = -1;
  fieldMapActive_ = true;
  Open();
}

void TUlvoDataset::ProjectFieldDefs(const rtl::TStringList& names, const rtl::TStringList& displayNames) {
  // Every name is checked before the dataset's definitions change.
  struct TColumn {
    std::string Name;
    ds::TFieldType Type;
    std::int32_t Size;
    bool Required;
    std::int32_t StorageNo;
  };
  std::vector<TColumn> columns;
  const auto taken = [&](const std::string& name) {
    for (const TColumn& c : columns) {
      if (rtl::SameText(c.Name, name)) return true;
    }
    return false;
  };
  const std::string& idName = dataManager_->TableHeader().RecordIdName;
  for (int i = 0; i < names.Count(); ++i) {
    const std::string& name = names[i];
    const std::string display = i < displayNames.Count() ? displayNames[i] : std::string();
    if (rtl::SameText(name, idName)) {
      columns.push_back({display.empty() ? idName : display, ds::ftAutoInc, 0, false, -1});
      continue;
    }
    const std::int32_t n = dataManager_->InternalGetFieldNo(name, false);
    if (n < 0) throw UTblException(13, Name(), {tableName_, name});
    const TFieldHeader& header = dataManager_->FieldHeaders()[static_cast<std::size_t>(n)];
    const std::string base = display.empty() ? name : display;
    std::string unique = base;
    for (long long k = 1; taken(unique); ++k) unique = base + "_" + rtl::IntToStr(k);
    columns.push_back({unique, static_cast<ds::TFieldType>(header.FieldType), DefinitionSize(header),
                       header.Required != 0, n});
  }
  ds::TFieldDefs& defs = FieldDefs();
  defs.Clear();
  storageFieldDefs_.Clear();
  fieldMap_.clear();
  for (const TColumn& c : columns) {
    defs.Add(c.Name, c.Type, c.Size, c.Required);
    fieldMap_.push_back(c.StorageNo);
  }
}

void TUlvoDataset::InternalOpenProjected(const rtl::TStringList& names, const rtl::TStringList& displayNames) {
  TSessionLock lock(GetSession());
  visibleFieldNames_ = names.Text();
  visibleDisplayNames_ = displayNames.Text();
  OpenTable();
  changeStamp_ = dataManager_->TableHeader().ChangeCounter;
  // The table is open: the core's open takes it as attached and keeps the
  // projected definitions.
  struct TRestore {
    bool& attached;
    bool wasAttached;
    ~TRestore() { attached = wasAttached; }
  } restore{sqlAttached_, sqlAttached_};
  try {
    ProjectFieldDefs(names, displayNames);
    fieldMapActive_ = true;
    sqlAttached_ = true;
    TUlvoDataset::InternalOpen();
  } catch (...) {
    tableOpen_ = true;  // the caller's close releases the table
    throw;
  }
}

void TUlvoDataset::ReapplyVisibleFields() {
  rtl::TStringList names;
  rtl::TStringList displayNames;
  names.SetText(visibleFieldNames_);
  displayNames.SetText(visibleDisplayNames_);
  if (names.Count() > 0) SetVisibleFields(names, displayNames, false);
}

void TUlvoDataset::SetDistinctFields(const std::string& text) {
  TSessionLock lock(GetSession());
  distinctFields_ = text;
  distinctIndex_ = -1;
  if (Active()) Refresh();
}

}  // namespace db

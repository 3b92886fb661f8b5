// The table's answers to a data provider: its default order, key fields and
// index definitions read from IndexDefs, parameters as a key range, and the
// table name as the command text.
#include <string>

#include "dataset/field_defs.h"
#include "dataset/params.h"
#include "db/access/ulvo_table.h"

namespace db {

namespace {

// Whether every field of a ';'-separated list is a field of the dataset.
bool TableProviderHasFields(ds::TDataSet& data, const std::string& fields) {
  for (const std::string& name : ds::SplitFieldNames(fields)) {
    if (data.FindField(name) == nullptr) return false;
  }
  return true;
}

// Assigns parameter values to the key buffer being edited: named ones to
// the field of their name, unnamed ones by position to the index's fields.
void TableProviderAssignKey(TUlvoTable& table, const ds::TParams& params) {
  for (int i = 0; i < params.Count(); ++i) {
    const ds::TParam& param = params[i];
    ds::TField* field = param.Name.empty() ? table.GetIndexField(i) : &table.FieldByName(param.Name);
    if (field != nullptr) field->SetAsVariant(param.Value());
  }
}

}  // namespace

std::unique_ptr<ds::TIndexDef> TUlvoTable::PSGetDefaultOrder() {
  UpdateIndexDefs();
  const ds::TIndexDefs& defs = IndexDefs();
  const ds::TIndexDef* found = nullptr;
  try {
    if (!IndexName().empty()) {
      found = &defs.Find(IndexName());
    } else if (!IndexFieldNames().empty()) {
      found = defs.GetIndexForFields(IndexFieldNames(), false);
    }
    if (found != nullptr) GetFieldList(found->Fields);
  } catch (const rtl::Exception&) {
    found = nullptr;
  }
  for (const ds::TIndexOption option : {ds::ixPrimary, ds::ixUnique}) {
    for (int i = 0; found == nullptr && i < defs.Count(); ++i) {
      const ds::TIndexDef& def = defs[i];
      if (def.Options.Contains(option) && def.Name.rfind('@', 0) != 0 && TableProviderHasFields(*this, def.Fields)) {
        found = &def;
      }
    }
  }
  return found != nullptr ? std::make_unique<ds::TIndexDef>(*found) : nullptr;
}

std::string TUlvoTable::PSGetKeyFields() {
  std::string keys = TUlvoDataset::PSGetKeyFields();
  if (!keys.empty() || !GetExists()) return keys;
  UpdateIndexDefs();
  const ds::TIndexDefs& defs = IndexDefs();
  for (int i = 0; i < defs.Count(); ++i) {
    const ds::TIndexDef& def = defs[i];
    if (!def.Options.Contains(ds::ixUnique)) continue;
    if (Fields().Count() == 0 || TableProviderHasFields(*this, def.Fields)) return def.Fields;
  }
  return {};
}

std::vector<ds::TIndexDef> TUlvoTable::PSGetIndexDefs(ds::TIndexOptions types) {
  return ds::GetIndexDefs(IndexDefs(), types);
}

void TUlvoTable::PSSetParams(const ds::TParams& params) {
  if (params.Count() > 0) {
    Open();
    SetRangeStart();
    TableProviderAssignKey(*this, params);
    SetRangeEnd();
    TableProviderAssignKey(*this, params);
    ApplyRange();
  } else if (Active()) {
    CancelRange();
  }
  PSReset();
}

void TUlvoTable::PSSetCommandText(std::string_view text) {
  if (!text.empty()) SetTableName(std::string(text));
}

}  // namespace db

// TFieldDefs and TIndexDefs: look-up by name and the refresh through the dataset.
#include "dataset/field_defs.h"

#include "dataset/dataset.h"
#include "rtl/strutils.h"

namespace ds {

std::vector<std::string> SplitFieldNames(std::string_view names) {
  std::vector<std::string> out;
  std::size_t start = 0;
  // The bound is <= so that the piece after the last ';' is handled too: with no ';' left, end
  // becomes names.size() and start one more, which ends the loop. For "A;B" start runs 0, 2, 4.
  while (start <= names.size()) {
    std::size_t end = names.find(';', start);
    if (end == std::string_view::npos) end = names.size();
    std::string name = rtl::Trim(names.substr(start, end - start));
    if (!name.empty()) out.push_back(std::move(name));
    start = end + 1;
  }
  return out;
}

const TFieldDef& TFieldDefs::operator[](int index) const {
  if (index < 0 || index >= Count()) throw rtl::ListIndexError(index);
  return defs_[static_cast<std::size_t>(index)];
}

TFieldDef& TFieldDefs::Add(std::string name, TFieldType type, int size, bool required) {
  // Both checks come before the list is touched, so a refused definition leaves the list and
  // Updated as they were.
  if (IndexOf(name) >= 0) DatabaseErrorFmt(msg::SDuplicateFieldName, {name}, dataSet_);
  if (!IsSupportedFieldType(type)) DatabaseErrorFmt("Feldtyp %s wird nicht unterst\xFC" "tzt", {rtl::IntToStr(type)});
  TFieldDef def;
  def.Name = std::move(name);
  def.DataType = type;
  def.Size = size < 0 ? 0 : (size > (1 << 30) ? (1 << 30) : size);
  def.Required = required;
  // Taken before push_back, so the first definition gets 1. TMemDataSet relies on this when it
  // uses FieldNo - 1 as an index into the definitions.
  def.FieldNo = Count() + 1;
  defs_.push_back(std::move(def));
  // Definitions added by hand thereby count as current, and Update will not ask the dataset to
  // replace them.
  Updated = true;
  // The reference points into the vector, so the next Add may invalidate it.
  return defs_.back();
}

int TFieldDefs::IndexOf(std::string_view name) const {
  for (std::size_t i = 0; i < defs_.size(); ++i)
    if (rtl::SameText(defs_[i].Name, name)) return static_cast<int>(i);
  return -1;
}

const TFieldDef* TFieldDefs::FindDef(std::string_view name) const {
  int i = IndexOf(name);
  return i < 0 ? nullptr : &defs_[static_cast<std::size_t>(i)];
}

const TFieldDef& TFieldDefs::Find(std::string_view name) const {
  const TFieldDef* def = FindDef(name);
  if (def == nullptr) DatabaseErrorFmt(msg::SFieldNotFound, {std::string(name)}, dataSet_);
  return *def;
}

void TFieldDefs::Update() {
  // Updated is not set here, unlike in TIndexDefs::Update; Add sets it while the definitions are
  // filled in.
  if (!Updated && dataSet_ != nullptr) dataSet_->InitFieldDefs();
}

const TIndexDef& TIndexDefs::operator[](int index) const {
  if (index < 0 || index >= Count()) throw rtl::ListIndexError(index);
  return defs_[static_cast<std::size_t>(index)];
}

TIndexDef& TIndexDefs::Add(std::string name, std::string fields, TIndexOptions options) {
  TIndexDef def;
  def.Name = std::move(name);
  def.Fields = std::move(fields);
  def.Options = options;
  defs_.push_back(std::move(def));
  return defs_.back();
}

int TIndexDefs::IndexOf(std::string_view name) const {
  for (std::size_t i = 0; i < defs_.size(); ++i)
    if (rtl::SameText(defs_[i].Name, name)) return static_cast<int>(i);
  return -1;
}

const TIndexDef& TIndexDefs::Find(std::string_view name) const {
  int i = IndexOf(name);
  if (i < 0) DatabaseErrorFmt(msg::SIndexNotFound, {std::string(name)}, dataSet_);
  return defs_[static_cast<std::size_t>(i)];
}

// Names are compared position by position, so "A;B" is served by an index on "a;b;c" but not by
// one on "B;A".
const TIndexDef* TIndexDefs::GetIndexForFields(std::string_view fields, bool caseInsensitive) const {
  std::vector<std::string> wanted = SplitFieldNames(fields);
  if (wanted.empty()) return nullptr;
  for (const TIndexDef& def : defs_) {
    if (def.Options.Contains(ixExpression)) continue;
    if (caseInsensitive != def.Options.Contains(ixCaseInsensitive) && def.CaseInsFields.empty()) continue;
    std::vector<std::string> have = SplitFieldNames(def.Fields);
    // An index with fewer fields cannot cover the request; the test also keeps have[i] below
    // within range.
    if (have.size() < wanted.size()) continue;
    bool match = true;
    for (std::size_t i = 0; i < wanted.size() && match; ++i) match = rtl::SameText(have[i], wanted[i]);
    if (match) return &def;
  }
  return nullptr;
}

void TIndexDefs::Update() {
  if (!Updated && dataSet_ != nullptr) {
    dataSet_->UpdateIndexDefs();
    // Set after the call, so a refresh that raises is tried again on the next Update.
    Updated = true;
  }
}

std::vector<TIndexDef> GetIndexDefs(TIndexDefs& defs, TIndexOptions types) {
  defs.Update();
  std::vector<TIndexDef> selected;
  for (int i = 0; i < defs.Count(); ++i) {
    // Copies are handed out, so the result stays usable when the definitions are cleared or
    // extended later.
    if (types.Empty() || types.Intersects(defs[i].Options)) selected.push_back(defs[i]);
  }
  return selected;
}

}  // namespace ds

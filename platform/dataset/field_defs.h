// TFieldDef(s) and TIndexDef(s): the field and index definitions a dataset
// describes itself with, independent of the TField objects bound to them.
#pragma once
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "dataset/db_common.h"

namespace ds {

class TDataSet;

// One stored field as the storage describes it.
struct TFieldDef {
  // Name, type code and declared size (Add clamps it to 0 .. 2^30).
  std::string Name;
  TFieldType DataType = ftUnknown;
  int Size = 0;
  // Fields made from the definition (CreateFields) are Required.
  bool Required = false;
  int FieldNo = 0;  // 1-based position in the definitions
  // Digits of a BCD field; nothing reads it yet.
  int Precision = 0;
};

// A dataset's field definitions in storage order.
class TFieldDefs {
 public:
  explicit TFieldDefs(TDataSet* dataSet) : dataSet_(dataSet) {}
  int Count() const { return static_cast<int>(defs_.size()); }
  // 0-based; out of range raises EListError.
  const TFieldDef& operator[](int index) const;
  // Appends a definition numbered Count() + 1 and sets Updated; a name already
  // there (ignoring case) raises SDuplicateFieldName, an unsupported type EDatabaseError.
  TFieldDef& Add(std::string name, TFieldType type, int size = 0, bool required = false);
  // Drops the definitions; Updated stays as it is.
  void Clear() { defs_.clear(); }
  int IndexOf(std::string_view name) const;            // ignoring case; -1 if none
  // Ignoring case; nullptr if none.
  const TFieldDef* FindDef(std::string_view name) const;
  const TFieldDef& Find(std::string_view name) const;  // "Feld '%s' nicht gefunden"
  // Asks the dataset for its definitions once (InitFieldDefs) unless up to date.
  // Nothing happens while the dataset is open.
  void Update();
  // The list holds the storage's definitions; Add sets it.
  bool Updated = false;

 private:
  TDataSet* dataSet_;
  std::vector<TFieldDef> defs_;
};

// One index of the storage.
struct TIndexDef {
  std::string Name;
  std::string Fields;          // field names separated by ';'
  // Primary, unique, descending ... for the index as a whole.
  TIndexOptions Options;
  std::string CaseInsFields;   // fields compared without case
  std::string DescFields;      // fields in descending order
};

// A dataset's index definitions.
class TIndexDefs {
 public:
  explicit TIndexDefs(TDataSet* dataSet) : dataSet_(dataSet) {}
  int Count() const { return static_cast<int>(defs_.size()); }
  // 0-based; out of range raises EListError.
  const TIndexDef& operator[](int index) const;
  // Appends a definition; unlike TFieldDefs::Add it takes a name twice and
  // leaves Updated alone.
  TIndexDef& Add(std::string name, std::string fields, TIndexOptions options);
  // Drops the definitions; Updated stays as it is.
  void Clear() { defs_.clear(); }
  int IndexOf(std::string_view name) const;            // ignoring case; -1 if none
  const TIndexDef& Find(std::string_view name) const;  // "Index '%s' nicht gefunden"
  // The first index whose leading fields are `fields` (ignoring case) and
  // whose case option matches; nullptr when none.
  // Expression indexes are skipped, one with CaseInsFields passes either case
  // option, and an empty `fields` gives nullptr.
  const TIndexDef* GetIndexForFields(std::string_view fields, bool caseInsensitive) const;
  // Asks the dataset to refresh the list (UpdateIndexDefs) unless up to date.
  void Update();
  // The list was refreshed; Update sets it.
  bool Updated = false;

 private:
  TDataSet* dataSet_;
  std::vector<TIndexDef> defs_;
};

// Copies of the definitions whose options hold any of `types` (every one
// when `types` is empty), brought up to date first.
std::vector<TIndexDef> GetIndexDefs(TIndexDefs& defs, TIndexOptions types);

// Field names of a ';'-separated list, blanks around each name dropped.
// Empty names are skipped, so an empty text gives none.
std::vector<std::string> SplitFieldNames(std::string_view names);

}  // namespace ds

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

struct TFieldDef {
  std::string Name;
  TFieldType DataType = ftUnknown;
  int Size = 0;
  bool Required = false;
  int FieldNo = 0;  // 1-based position in the definitions
  int Precision = 0;
};

class TFieldDefs {
 public:
  explicit TFieldDefs(TDataSet* dataSet) : dataSet_(dataSet) {}
  int Count() const { return static_cast<int>(defs_.size()); }
  const TFieldDef& operator[](int index) const;
  TFieldDef& Add(std::string name, TFieldType type, int size = 0, bool required = false);
  void Clear() { defs_.clear(); }
  int IndexOf(std::string_view name) const;            // ignoring case; -1 if none
  const TFieldDef* FindDef(std::string_view name) const;
  const TFieldDef& Find(std::string_view name) const;  // "Feld '%s' nicht gefunden"
  // Asks the dataset for its definitions once (InitFieldDefs) unless up to date.
  void Update();
  bool Updated = false;

 private:
  TDataSet* dataSet_;
  std::vector<TFieldDef> defs_;
};

struct TIndexDef {
  std::string Name;
  std::string Fields;          // field names separated by ';'
  TIndexOptions Options;
  std::string CaseInsFields;   // fields compared without case
  std::string DescFields;      // fields in descending order
};

class TIndexDefs {
 public:
  explicit TIndexDefs(TDataSet* dataSet) : dataSet_(dataSet) {}
  int Count() const { return static_cast<int>(defs_.size()); }
  const TIndexDef& operator[](int index) const;
  TIndexDef& Add(std::string name, std::string fields, TIndexOptions options);
  void Clear() { defs_.clear(); }
  int IndexOf(std::string_view name) const;            // ignoring case; -1 if none
  const TIndexDef& Find(std::string_view name) const;  // "Index '%s' nicht gefunden"
  // The first index whose leading fields are `fields` (ignoring case) and
  // whose case option matches; nullptr when none.
  const TIndexDef* GetIndexForFields(std::string_view fields, bool caseInsensitive) const;
  // Asks the dataset to refresh the list (UpdateIndexDefs) unless up to date.
  void Update();
  bool Updated = false;

 private:
  TDataSet* dataSet_;
  std::vector<TIndexDef> defs_;
};

// Field names of a ';'-separated list, blanks around each name dropped.
std::vector<std::string> SplitFieldNames(std::string_view names);

}  // namespace ds

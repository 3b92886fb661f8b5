// TField: one column of a dataset, for every stored kind, and TFields, the
// dataset's ordered field list. A field reads and writes its value in the
// kind's native form through its dataset's GetFieldData/SetFieldData (BLOB
// kinds through CreateBlobStream); the As... accessors convert from there.
// One class serves all kinds: the type code decides the native form.
// Native forms: String zero-terminated (Size + 1), SmallInt/Word/Boolean
// 16-bit, Integer/AutoInc/Date/Time 32-bit, Float/Currency/BCD/DateTime
// double, LargeInt 64-bit, Bytes Size bytes, VarBytes 16-bit length + Size,
// WideString zero-terminated UTF-16 (Size counts bytes, + 2), BLOB kinds none.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "dataset/component.h"
#include "dataset/db_common.h"
#include "rtl/variant.h"

namespace ds {

class TDataSet;

class TField : public TComponent {
 public:
  // An unknown or unsupported type raises EDatabaseError.
  TField(TComponent* owner, TFieldType type, int size = 0);
  ~TField() override;
  std::string ClassName() const override { return "TField"; }

  TDataSet* DataSet() const { return dataSet_; }
  // Joins the field list of `dataSet` (inactive) or leaves its dataset (nullptr).
  void SetDataSet(TDataSet* dataSet);

  const std::string& FieldName() const { return fieldName_; }
  void SetFieldName(std::string name) { fieldName_ = std::move(name); }
  // DisplayLabel, or FieldName while no label is set.
  std::string DisplayLabel() const { return displayLabel_.empty() ? fieldName_ : displayLabel_; }
  void SetDisplayLabel(std::string label) { displayLabel_ = std::move(label); }
  std::string DisplayName() const { return DisplayLabel(); }
  int FieldNo() const { return fieldNo_; }     // 1-based number of the bound definition
  int Index() const;                           // position in the dataset's Fields, -1 if none
  void SetIndex(int index);
  TFieldType DataType() const { return dataType_; }
  int Size() const { return size_; }
  int DataSize() const;                        // bytes of the native form
  int Offset() const { return offset_; }       // position in the calculated-fields area
  TFieldKind FieldKind = fkData;
  bool Calculated() const { return FieldKind == fkCalculated; }
  bool IsBlob() const;

  bool Required = false;
  bool ReadOnly = false;
  bool Visible = true;
  int DisplayWidth = 0;
  std::string DisplayFormat;

  bool IsNull() const;
  bool CanModify() const;

  std::string AsString() const;
  std::int32_t AsInteger() const;
  std::int64_t AsLargeInt() const;
  double AsFloat() const;
  double AsCurrency() const { return AsFloat(); }
  bool AsBoolean() const;
  rtl::TDateTime AsDateTime() const;
  rtl::Variant AsVariant() const;
  rtl::Variant Value() const { return AsVariant(); }
  std::string Text() const { return AsString(); }
  // DisplayFormat applied (FormatFloat for numbers, FormatDateTime for dates).
  std::string DisplayText() const;

  void SetAsString(std::string_view value);
  void SetAsInteger(std::int32_t value) { SetAsLargeInt(value); }
  void SetAsLargeInt(std::int64_t value);
  void SetAsFloat(double value);
  void SetAsCurrency(double value) { SetAsFloat(value); }
  void SetAsBoolean(bool value);
  void SetAsDateTime(rtl::TDateTime value);
  void SetAsVariant(const rtl::Variant& value);
  void SetValue(const rtl::Variant& value) { SetAsVariant(value); }
  void SetText(std::string_view value) { SetAsString(value); }
  void Clear();
  // The value of `source` (null stays null); same kinds copy the native form.
  void Assign(const TField& source);

  // Native form: `buffer` has DataSize() bytes, or is nullptr to ask for null only.
  bool GetData(void* buffer) const;
  void SetData(const void* buffer);  // nullptr sets null

  // Runs OnValidate with the field reading `buffer` (native form, nullptr =
  // null) as its value; raising refuses the value. SetData calls it before
  // the value is stored; code that stores native values itself calls it too.
  void Validate(const void* buffer);

  // Called before a new value is taken (may raise to refuse it) and after.
  std::function<void(TField&)> OnValidate;
  std::function<void(TField&)> OnChange;

  // Framework internals.
  void SetFieldNo(int no) { fieldNo_ = no; }
  void SetOffset(int offset) { offset_ = offset; }
  void SetSize(int size);
  // Takes the bound definition's number, type (of the same base kind) and size.
  void BindToDef(TFieldType type, int size, int fieldNo);
  void Change();  // OnChange
  void DetachFromDataSet() { dataSet_ = nullptr; }

 private:
  TDataSet& CheckDataSet() const;
  void CheckCanWrite() const;
  std::string ReadBlob() const;
  void WriteBlob(std::string_view value);
  void SetNative(const void* buffer);
  void SetAsDouble(double value);

  TDataSet* dataSet_ = nullptr;
  std::string fieldName_;
  std::string displayLabel_;
  TFieldType dataType_;
  int size_ = 0;
  int fieldNo_ = 0;
  int offset_ = 0;
  bool validating_ = false;              // reads come from validateBuffer_
  const void* validateBuffer_ = nullptr;
};

// The ordered fields of a dataset (not owned).
class TFields {
 public:
  explicit TFields(TDataSet* dataSet) : dataSet_(dataSet) {}
  int Count() const { return static_cast<int>(list_.size()); }
  TField& operator[](int index) const;
  TField* FindField(std::string_view name) const;   // ignoring case
  TField& FieldByName(std::string_view name) const;  // "Feld '%s' nicht gefunden"
  TField* FieldByNumber(int fieldNo) const;
  int IndexOf(const TField* field) const;
  void Add(TField* field);
  void Remove(TField* field);
  void Move(int from, int to);
  void Clear() { list_.clear(); }
  auto begin() const { return list_.begin(); }
  auto end() const { return list_.end(); }

 private:
  TDataSet* dataSet_;
  std::vector<TField*> list_;
};

// A field type the framework stores (codes of db_common.h).
bool IsSupportedFieldType(TFieldType type);
bool IsBlobFieldType(TFieldType type);
// Bytes of the native form of a field of this type and declared size.
int NativeDataSize(TFieldType type, int size);

}  // namespace ds

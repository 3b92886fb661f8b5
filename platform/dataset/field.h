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
  // The size is clamped to 0 .. 2^30; a String of size 0 gets 20.
  TField(TComponent* owner, TFieldType type, int size = 0);
  // Leaves its dataset's Fields.
  ~TField() override;
  std::string ClassName() const override { return "TField"; }

  TDataSet* DataSet() const { return dataSet_; }
  // Joins the field list of `dataSet` (inactive) or leaves its dataset (nullptr).
  // Either dataset being open raises SDataSetOpen.
  void SetDataSet(TDataSet* dataSet);

  // The name that binds the field to its definition (compared ignoring case).
  const std::string& FieldName() const { return fieldName_; }
  void SetFieldName(std::string name) { fieldName_ = std::move(name); }
  // DisplayLabel, or FieldName while no label is set.
  std::string DisplayLabel() const { return displayLabel_.empty() ? fieldName_ : displayLabel_; }
  void SetDisplayLabel(std::string label) { displayLabel_ = std::move(label); }
  // The name error texts show: DisplayLabel.
  std::string DisplayName() const { return DisplayLabel(); }
  // 0 while unbound, -1 for a field of another kind than fkData once bound.
  int FieldNo() const { return fieldNo_; }     // 1-based number of the bound definition
  int Index() const;                           // position in the dataset's Fields, -1 if none
  // Moves the field to that position of Fields (clamped); nothing without a dataset.
  void SetIndex(int index);
  // The type code; binding may change it within its base kind (Date to DateTime ...).
  TFieldType DataType() const { return dataType_; }
  // Declared size: characters of a String, bytes of Bytes, VarBytes and WideString.
  int Size() const { return size_; }
  int DataSize() const;                        // bytes of the native form
  int Offset() const { return offset_; }       // position in the calculated-fields area
  // Where the value comes from (stored, calculated, lookup ...).
  TFieldKind FieldKind = fkData;
  // Only fkCalculated; a lookup field is not.
  bool Calculated() const { return FieldKind == fkCalculated; }
  // Blob, Memo, Graphic or FmtMemo.
  bool IsBlob() const;

  // Required: Post refuses the record while this data field is null (unless
  // ReadOnly). ReadOnly: writes raise SFieldReadOnly except in dsSetKey and
  // dsFilter (calculated and lookup fields ignore it).
  bool Required = false;
  bool ReadOnly = false;
  // For views (grid column shown, its width in characters); the framework does not read them.
  bool Visible = true;
  int DisplayWidth = 0;
  // How a data provider uses the field; pfInKey marks the record's key
  // fields (PSGetKeyFields).
  TProviderFlags ProviderFlags{pfInUpdate, pfInWhere};
  // Format of DisplayText for number and date kinds; empty: AsString.
  std::string DisplayFormat;

  // No value; a BLOB field with an empty value counts as null. Raises without dataset.
  bool IsNull() const;
  // Not ReadOnly, a data field, and the dataset can be modified; false without
  // dataset. The dataset's state is not looked at.
  bool CanModify() const;

  // Reading: null gives "", 0, false or 0.0 (1899-12-30); without a dataset it raises.
  // AsString: Boolean "True"/"False", numbers and dates with the global format
  // settings, WideString converted to Windows-1252, Bytes as they are.
  // AsInteger, AsLargeInt, AsFloat, AsDateTime: text kinds (String, WideString,
  // Memo) are parsed and raise EConvertError on bad text; floats and dates round
  // half to even to an integer, a Boolean True counts -1; out of range raises.
  // AsBoolean: a number != 0, or the text True or False ignoring case.
  std::string AsString() const;
  std::int32_t AsInteger() const;
  std::int64_t AsLargeInt() const;
  double AsFloat() const;
  double AsCurrency() const { return AsFloat(); }
  bool AsBoolean() const;
  rtl::TDateTime AsDateTime() const;
  // Null for null (and an empty BLOB); else Integer (16/32-bit kinds), Int64,
  // Double, Boolean, DateTime, or String for texts, bytes and BLOBs.
  rtl::Variant AsVariant() const;
  // Value is AsVariant, Text is AsString.
  rtl::Variant Value() const { return AsVariant(); }
  std::string Text() const { return AsString(); }
  // DisplayFormat applied (FormatFloat for numbers, FormatDateTime for dates).
  // Integer kinds count as numbers; no format, null or any other kind: AsString.
  std::string DisplayText() const;

  // Writing goes through SetData (BLOB kinds through their stream): outside an
  // editing state it raises SNotEditing; OnValidate (not for BLOBs) and OnChange run.
  // SetAsString: String, Bytes and VarBytes keep the first Size bytes, WideString
  // the first Size / 2 characters, BLOB kinds the whole text, without error.
  // Other kinds trim it, clear on an empty text and parse it with the global
  // settings (EConvertError on bad text); Boolean takes any start of True or
  // False, ignoring case.
  void SetAsString(std::string_view value);
  // Integer kinds check their range (ERangeError, SFieldRangeError); Boolean is
  // value != 0; float and date kinds take the number (dates: day count); others
  // store its decimal text.
  void SetAsInteger(std::int32_t value) { SetAsLargeInt(value); }
  void SetAsLargeInt(std::int64_t value);
  // Float kinds store it; date kinds take it as a TDateTime; integer kinds round
  // half to even (range checked); Boolean is value != 0; others store its text.
  void SetAsFloat(double value);
  void SetAsCurrency(double value) { SetAsFloat(value); }
  // Boolean stores it; integer kinds 1 or 0 (not -1); other kinds the text
  // True or False, which float and date kinds refuse.
  void SetAsBoolean(bool value);
  // Date kinds store their part of it (outside 0001 .. 9999 raises EConvertError);
  // float kinds the number; others its DateTimeToStr text, which integer and
  // Boolean kinds refuse.
  void SetAsDateTime(rtl::TDateTime value);
  // By the variant's type: Null and Empty clear, the others go to the matching
  // setter; an object raises EVariantTypeCastError.
  void SetAsVariant(const rtl::Variant& value);
  // SetValue is SetAsVariant, SetText SetAsString.
  void SetValue(const rtl::Variant& value) { SetAsVariant(value); }
  void SetText(std::string_view value) { SetAsString(value); }
  // Sets null; a BLOB field gets an empty value.
  void Clear();
  // The value of `source` (null stays null); same kinds copy the native form.
  void Assign(const TField& source);

  // Native form: `buffer` has DataSize() bytes, or is nullptr to ask for null only.
  bool GetData(void* buffer) const;
  // GetData returns false for null. SetData checks the field may be written
  // (SNotEditing, SFieldReadOnly), validates, stores and calls OnChange; on a
  // BLOB field it empties the value whatever `buffer` holds.
  void SetData(const void* buffer);  // nullptr sets null

  // Runs OnValidate with the field reading `buffer` (native form, nullptr =
  // null) as its value; raising refuses the value. SetData calls it before
  // the value is stored; code that stores native values itself calls it too.
  void Validate(const void* buffer);

  // Called before a new value is taken (may raise to refuse it) and after.
  std::function<void(TField&)> OnValidate;
  std::function<void(TField&)> OnChange;

  // Framework internals.
  // Set by the dataset when binding; SetSize clamps to 0 .. 2^30.
  void SetFieldNo(int no) { fieldNo_ = no; }
  void SetOffset(int offset) { offset_ = offset; }
  void SetSize(int size);
  // Takes the bound definition's number, type (of the same base kind) and size.
  void BindToDef(TFieldType type, int size, int fieldNo);
  void Change();  // OnChange
  // Forgets the dataset without leaving its list (the dataset is going away).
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
  // 0-based; out of range raises EListError.
  TField& operator[](int index) const;
  TField* FindField(std::string_view name) const;   // ignoring case
  TField& FieldByName(std::string_view name) const;  // "Feld '%s' nicht gefunden"
  // The first field whose FieldNo is `fieldNo`; nullptr if none (0 finds an unbound one).
  TField* FieldByNumber(int fieldNo) const;
  // -1 if not listed.
  int IndexOf(const TField* field) const;
  // Add appends a field not listed yet; Remove drops it (nothing if not listed).
  void Add(TField* field);
  void Remove(TField* field);
  // Moves the field at `from` to `to` (clamped); a `from` out of range does nothing.
  void Move(int from, int to);
  // Forgets every field; none is freed.
  void Clear() { list_.clear(); }
  auto begin() const { return list_.begin(); }
  auto end() const { return list_.end(); }

 private:
  TDataSet* dataSet_;
  std::vector<TField*> list_;
};

// A field type the framework stores (codes of db_common.h).
bool IsSupportedFieldType(TFieldType type);
// Blob, Memo, Graphic and FmtMemo.
bool IsBlobFieldType(TFieldType type);
// Bytes of the native form of a field of this type and declared size.
// 0 for BLOB and unknown kinds.
int NativeDataSize(TFieldType type, int size);

}  // namespace ds

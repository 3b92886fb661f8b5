// TParam and TParams: named parameters of SQL texts, with the As...
// accessors, value transfer by name and the parsing of ":name" markers.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "dataset/db_common.h"
#include "rtl/variant.h"

namespace ds {

class TField;

// One named parameter of an SQL text: its direction, type and value.
class TParam {
 public:
  TParam() = default;
  TParam(std::string name, TParamType paramType, TFieldType dataType = ftUnknown)
      : Name(std::move(name)), ParamType(paramType), DataType(dataType) {}

  // Matched ignoring case.
  std::string Name;
  TParamType ParamType = ptUnknown;
  // The value's type code: the SetAs... setters set it, SetValue only while it is ftUnknown.
  TFieldType DataType = ftUnknown;
  bool Bound = false;  // a value was given

  // Empty until a value is set.
  const rtl::Variant& Value() const { return value_; }
  // Sets Bound; while DataType is ftUnknown it takes the value's type (Null and
  // Empty leave it).
  void SetValue(const rtl::Variant& value);
  // Null or Empty.
  bool IsNull() const { return value_.IsNull() || value_.IsEmpty(); }
  // Makes the value Null; DataType and Bound stay.
  void Clear();

  // Null gives "", 0, false or 0.0; other values convert as Variant does (a
  // Boolean True counts -1, text that is no number raises).
  std::string AsString() const { return IsNull() ? std::string() : value_.AsString(); }
  std::int32_t AsInteger() const { return IsNull() ? 0 : value_.AsInteger(); }
  std::int64_t AsLargeInt() const { return IsNull() ? 0 : value_.AsInt64(); }
  double AsFloat() const { return IsNull() ? 0.0 : value_.AsDouble(); }
  double AsCurrency() const { return AsFloat(); }
  bool AsBoolean() const { return IsNull() ? false : value_.AsBoolean(); }
  rtl::TDateTime AsDateTime() const { return IsNull() ? 0.0 : value_.AsDateTime(); }
  // Each sets the value, DataType to its own type code and Bound.
  void SetAsString(std::string value) { Set(rtl::Variant(std::move(value)), ftString); }
  void SetAsInteger(std::int32_t value) { Set(rtl::Variant(value), ftInteger); }
  void SetAsLargeInt(std::int64_t value) { Set(rtl::Variant(value), ftLargeint); }
  void SetAsFloat(double value) { Set(rtl::Variant(value), ftFloat); }
  void SetAsCurrency(double value) { Set(rtl::Variant(value), ftCurrency); }
  void SetAsBoolean(bool value) { Set(rtl::Variant(value), ftBoolean); }
  void SetAsDateTime(rtl::TDateTime value) { Set(rtl::Variant::FromDateTime(value), ftDateTime); }
  void SetAsDate(rtl::TDateTime value) { Set(rtl::Variant::FromDateTime(value), ftDate); }
  void SetAsTime(rtl::TDateTime value) { Set(rtl::Variant::FromDateTime(value), ftTime); }
  void SetAsMemo(std::string value) { Set(rtl::Variant(std::move(value)), ftMemo); }

  // Name, types, value and Bound of another parameter.
  void Assign(const TParam& source);
  // The field's name, type and value.
  // AutoInc becomes Integer; ParamType stays; Bound is set.
  void AssignField(const TField& field);

 private:
  void Set(rtl::Variant value, TFieldType type);
  rtl::Variant value_;
};

// The parameters of an SQL text in order; a copy copies each parameter.
class TParams {
 public:
  TParams() = default;
  TParams(const TParams& other);
  TParams& operator=(const TParams& other);
  TParams(TParams&&) noexcept = default;
  TParams& operator=(TParams&&) noexcept = default;

  int Count() const { return static_cast<int>(items_.size()); }
  // 0-based; out of range raises EListError.
  TParam& operator[](int index) const;
  TParam* FindParam(std::string_view name) const;     // ignoring case
  TParam& ParamByName(std::string_view name) const;   // "Parameter '%s' nicht gefunden"
  // Appends a parameter, also when the name is taken already.
  TParam& CreateParam(TFieldType dataType, std::string name, TParamType paramType);
  void Clear() { items_.clear(); }
  // Copies the value of each parameter of `source` into the one of the same name here.
  // Names match ignoring case; the whole parameter is copied (Assign: name,
  // types and Bound too); ones without a counterpart are skipped.
  void AssignValues(const TParams& source);
  // The SQL with each parameter marker replaced by "?" and "::" by ":";
  // with doCreate, one parameter per distinct name (ignoring case) is added
  // in order of appearance. Quoted text ('...', "...") is left alone; a
  // name is letters, digits and "_", or any text in double quotes.
  // Bytes from 128 count as letters; a ':' before anything else stays as it is;
  // an unclosed quote, or :" without its closing quote, runs to the end unchanged.
  std::string ParseSQL(std::string_view sql, bool doCreate);

 private:
  std::vector<std::unique_ptr<TParam>> items_;
};

}  // namespace ds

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

class TParam {
 public:
  TParam() = default;
  TParam(std::string name, TParamType paramType, TFieldType dataType = ftUnknown)
      : Name(std::move(name)), ParamType(paramType), DataType(dataType) {}

  std::string Name;
  TParamType ParamType = ptUnknown;
  TFieldType DataType = ftUnknown;
  bool Bound = false;  // a value was given

  const rtl::Variant& Value() const { return value_; }
  void SetValue(const rtl::Variant& value);
  bool IsNull() const { return value_.IsNull() || value_.IsEmpty(); }
  void Clear();

  std::string AsString() const { return IsNull() ? std::string() : value_.AsString(); }
  std::int32_t AsInteger() const { return IsNull() ? 0 : value_.AsInteger(); }
  std::int64_t AsLargeInt() const { return IsNull() ? 0 : value_.AsInt64(); }
  double AsFloat() const { return IsNull() ? 0.0 : value_.AsDouble(); }
  double AsCurrency() const { return AsFloat(); }
  bool AsBoolean() const { return IsNull() ? false : value_.AsBoolean(); }
  rtl::TDateTime AsDateTime() const { return IsNull() ? 0.0 : value_.AsDateTime(); }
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
  void AssignField(const TField& field);

 private:
  void Set(rtl::Variant value, TFieldType type);
  rtl::Variant value_;
};

class TParams {
 public:
  TParams() = default;
  TParams(const TParams& other);
  TParams& operator=(const TParams& other);
  TParams(TParams&&) noexcept = default;
  TParams& operator=(TParams&&) noexcept = default;

  int Count() const { return static_cast<int>(items_.size()); }
  TParam& operator[](int index) const;
  TParam* FindParam(std::string_view name) const;     // ignoring case
  TParam& ParamByName(std::string_view name) const;   // "Parameter '%s' nicht gefunden"
  TParam& CreateParam(TFieldType dataType, std::string name, TParamType paramType);
  void Clear() { items_.clear(); }
  // Copies the value of each parameter of `source` into the one of the same name here.
  void AssignValues(const TParams& source);
  // The SQL with each parameter marker replaced by "?" and "::" by ":";
  // with doCreate, one parameter per distinct name (ignoring case) is added
  // in order of appearance. Quoted text ('...', "...") is left alone; a
  // name is letters, digits and "_", or any text in double quotes.
  std::string ParseSQL(std::string_view sql, bool doCreate);

 private:
  std::vector<std::unique_ptr<TParam>> items_;
};

}  // namespace ds

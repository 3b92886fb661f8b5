// Variant: the late-bound value of scripts, fields and parameters.
// Empty, Null, Integer (int32), Int64, Double, Boolean, String (Windows-1252),
// DateTime and Object (non-owning). Conversions follow the platform: numbers
// and dates to text with FloatToStr/DateTimeToStr, text to numbers with the
// rtl converters; an impossible conversion raises EVariantTypeCastError.
// Operators come with the script engine.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "rtl/rtl_state.h"

namespace rtl {

// Root of the objects a Variant can refer to (forms, datasets, components).
class TObject {
 public:
  virtual ~TObject() = default;
  virtual std::string ClassName() const { return "TObject"; }
};

enum class VarType { Empty, Null, Integer, Int64, Double, Boolean, String, DateTime, Object };

class Variant {
 public:
  Variant() = default;
  Variant(std::int32_t v) : value_(v) {}
  Variant(std::int64_t v) : value_(v) {}
  Variant(double v) : value_(v) {}
  Variant(bool v) : value_(v) {}
  Variant(std::string v) : value_(std::move(v)) {}
  Variant(const char* v) : value_(std::string(v)) {}
  Variant(TObject* v) : value_(v) {}
  static Variant Null();
  static Variant FromDateTime(TDateTime v);

  VarType Type() const;
  bool IsEmpty() const { return Type() == VarType::Empty; }
  bool IsNull() const { return Type() == VarType::Null; }
  bool IsNumeric() const;  // Integer, Int64, Double (not DateTime)

  // Conversions; Empty gives 0, "", false; Null raises EVariantTypeCastError.
  // Booleans count as -1 (True) and 0; a DateTime as its day count.
  std::int32_t AsInteger() const;  // Double rounds half to even; out of range raises
  std::int64_t AsInt64() const;
  double AsDouble() const;
  bool AsBoolean() const;  // text "True"/"False" ignoring case, or a number != 0
  std::string AsString() const;
  TDateTime AsDateTime() const;  // text through StrToDateTime
  TObject* AsObject() const;     // Empty/Null give nullptr; others raise

  bool operator==(const Variant&) const = default;

 private:
  struct NullTag {
    bool operator==(const NullTag&) const = default;
  };
  struct DateTag {
    TDateTime value;
    bool operator==(const DateTag&) const = default;
  };
  std::variant<std::monostate, NullTag, std::int32_t, std::int64_t, double, bool, std::string,
               DateTag, TObject*>
      value_;
};

}  // namespace rtl

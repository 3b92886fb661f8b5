// Variant conversions. Each As* switches on the kind; numbers reach integers
// through one rounding routine (half to even, range-checked) and texts go
// through the rtl converters with the program's FormatSettings.
#include "rtl/variant.h"

#include <cmath>
#include <limits>
#include <type_traits>

#include "rtl/date_format.h"
#include "rtl/exceptions.h"
#include "rtl/float_format.h"
#include "rtl/str_to_num.h"
#include "rtl/strutils.h"

namespace rtl {

namespace {

// Rounds half to even; InvalidVarCast when not finite or outside int64.
std::int64_t RoundToInt64(double v) {
  if (!std::isfinite(v)) throw InvalidVarCast();
  double r = std::floor(v);
  const double diff = v - r;  // exact for doubles
  // A tie goes up only from an odd floor: 2.5 stays 2, 3.5 becomes 4, and -2.5 has the floor -3
  // and becomes -2. The test against 0 rather than 1 matters because fmod gives -1 for negative
  // odd numbers.
  if (diff > 0.5 || (diff == 0.5 && std::fmod(r, 2.0) != 0.0)) r += 1.0;
  constexpr double kLimit = 9223372036854775808.0;  // 2^63
  // Checked after rounding and before the cast, which is undefined outside the range. The upper
  // bound is exclusive because int64 ends at 2^63 - 1, while -2^63 itself fits.
  if (!(r >= -kLimit && r < kLimit)) throw InvalidVarCast();
  return static_cast<std::int64_t>(r);
}

double TextToDouble(const std::string& s) {
  double d = 0;
  if (!TryStrToFloat(s, d, GlobalFormatSettings())) throw InvalidVarCast();
  return d;
}

}  // namespace

Variant Variant::Null() {
  Variant v;
  // Needed because a default-constructed Variant is Empty, which converts to 0 or "", whereas Null
  // makes the value conversions throw.
  v.value_ = NullTag{};
  return v;
}

Variant Variant::FromDateTime(TDateTime v) {
  Variant r;
  // The tag keeps a date apart from a plain Double, so that AsString can format it as a date.
  r.value_ = DateTag{v};
  return r;
}

VarType Variant::Type() const {
  // The alternatives of value_ are listed in VarType's order.
  using V = decltype(value_);
  // The asserts pin the number of kinds and the places of String and DateTime. The remaining order
  // has to be kept by hand, since the index is cast straight to VarType.
  static_assert(std::variant_size_v<V> == static_cast<std::size_t>(VarType::Object) + 1);
  static_assert(std::is_same_v<std::variant_alternative_t<static_cast<std::size_t>(VarType::String), V>,
                               std::string>);
  static_assert(std::is_same_v<std::variant_alternative_t<static_cast<std::size_t>(VarType::DateTime), V>,
                               DateTag>);
  return static_cast<VarType>(value_.index());
}

bool Variant::IsNumeric() const {
  const VarType t = Type();
  return t == VarType::Integer || t == VarType::Int64 || t == VarType::Double;
}

std::int32_t Variant::AsInteger() const {
  if (const auto* s = std::get_if<std::string>(&value_)) {
    std::int32_t r = 0;
    // A text that fails here gets a second chance through AsInt64, which also accepts fractional
    // numbers and rounds them; the range check below then covers both texts and numbers.
    if (TryStrToInt(*s, r)) return r;
  }
  const std::int64_t v = AsInt64();
  if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max()) {
    throw InvalidVarCast();
  }
  return static_cast<std::int32_t>(v);
}

std::int64_t Variant::AsInt64() const {
  switch (Type()) {
    case VarType::Empty: return 0;
    case VarType::Integer: return std::get<std::int32_t>(value_);
    case VarType::Int64: return std::get<std::int64_t>(value_);
    case VarType::Double: return RoundToInt64(std::get<double>(value_));
    case VarType::DateTime: return RoundToInt64(std::get<DateTag>(value_).value);
    case VarType::Boolean: return std::get<bool>(value_) ? -1 : 0;
    case VarType::String: {
      const std::string& s = std::get<std::string>(value_);
      std::int64_t r = 0;
      // The integer reading comes first because a double has only 53 bits of precision:
      // 9007199254740993 would come back as 9007199254740992.
      if (TryStrToInt64(s, r)) return r;
      return RoundToInt64(TextToDouble(s));
    }
    // Null and Object leave the switch and reach the throw below; the cases are spelled out
    // instead of using a default.
    case VarType::Null:
    case VarType::Object: break;
  }
  throw InvalidVarCast();
}

double Variant::AsDouble() const {
  switch (Type()) {
    case VarType::Empty: return 0.0;
    case VarType::Integer: return std::get<std::int32_t>(value_);
    // Beyond 2^53 in magnitude the result can be a rounded neighbour of the integer.
    case VarType::Int64: return static_cast<double>(std::get<std::int64_t>(value_));
    case VarType::Double: return std::get<double>(value_);
    case VarType::DateTime: return std::get<DateTag>(value_).value;
    case VarType::Boolean: return std::get<bool>(value_) ? -1.0 : 0.0;
    case VarType::String: return TextToDouble(std::get<std::string>(value_));
    case VarType::Null:
    case VarType::Object: break;
  }
  throw InvalidVarCast();
}

bool Variant::AsBoolean() const {
  switch (Type()) {
    case VarType::Empty: return false;
    case VarType::Integer: return std::get<std::int32_t>(value_) != 0;
    case VarType::Int64: return std::get<std::int64_t>(value_) != 0;
    // Compared without rounding, so 0.4 is true here although AsInteger gives 0 for it.
    case VarType::Double: return std::get<double>(value_) != 0.0;
    case VarType::DateTime: return std::get<DateTag>(value_).value != 0.0;
    case VarType::Boolean: return std::get<bool>(value_);
    case VarType::String: {
      const std::string& s = std::get<std::string>(value_);
      // The words are tried before the numbers. A text that is neither a word nor a number ends in
      // the throw inside TextToDouble.
      if (SameText(s, "True")) return true;
      if (SameText(s, "False")) return false;
      std::int64_t i = 0;
      if (TryStrToInt64(s, i)) return i != 0;
      return TextToDouble(s) != 0.0;
    }
    case VarType::Null:
    case VarType::Object: break;
  }
  throw InvalidVarCast();
}

std::string Variant::AsString() const {
  switch (Type()) {
    case VarType::Empty: return {};
    case VarType::Integer: return IntToStr(std::get<std::int32_t>(value_));
    case VarType::Int64: return IntToStr(std::get<std::int64_t>(value_));
    // Uses the global format settings, as TextToDouble does for reading, so the text depends on
    // the settings in force at the time of the call.
    case VarType::Double: return FloatToStr(std::get<double>(value_), GlobalFormatSettings());
    case VarType::DateTime:
      return DateTimeToStr(std::get<DateTag>(value_).value, GlobalFormatSettings());
    case VarType::Boolean: return std::get<bool>(value_) ? "True" : "False";
    case VarType::String: return std::get<std::string>(value_);
    // Null throws here rather than giving an empty text; callers that may hold Null must test
    // IsNull first.
    case VarType::Null:
    case VarType::Object: break;
  }
  throw InvalidVarCast();
}

TDateTime Variant::AsDateTime() const {
  if (const auto* s = std::get_if<std::string>(&value_)) {
    TDateTime r = 0;
    // Texts are read as dates only, with no fallback to a plain number, unlike the number
    // conversions.
    if (!TryStrToDateTime(*s, r, GlobalFormatSettings())) throw InvalidVarCast();
    return r;
  }
  // Other kinds count as days, so an Integer 2 is day 2 and True is day -1. Null and Object throw
  // inside AsDouble.
  return AsDouble();
}

TObject* Variant::AsObject() const {
  switch (Type()) {
    case VarType::Empty:
    // Null is accepted here, in contrast to the value conversions, and cannot be told from Empty
    // by the result. The pointer returned stays owned by others.
    case VarType::Null: return nullptr;
    case VarType::Object: return std::get<TObject*>(value_);
    default: break;
  }
  throw InvalidVarCast();
}

}  // namespace rtl

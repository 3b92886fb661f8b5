// Booleans as text.
#include "rtl/bool_str.h"

#include "rtl/exceptions.h"
#include "rtl/str_to_num.h"
#include "rtl/strutils.h"

namespace rtl {

bool TryStrToBool(std::string_view s, bool& result, const FormatSettings& fs) {
  double number = 0;
  // Numbers are tried first, so "2" and "-1" give true and "0" gives false. When neither form
  // fits, result keeps its old value.
  if (TryStrToFloat(s, number, fs)) {
    result = number != 0;
    return true;
  }
  if (SameText(s, "True") || SameText(s, "False")) {
    result = SameText(s, "True");
    return true;
  }
  return false;
}

bool StrToBool(std::string_view s, const FormatSettings& fs) {
  bool b = false;
  if (!TryStrToBool(s, b, fs)) throw InvalidBoolean(s);
  return b;
}

std::string BoolToStr(bool b, bool useBoolStrs) {
  if (useBoolStrs) return b ? "True" : "False";
  // TryStrToBool reads both forms back to the same value, "-1" as a non-zero number.
  return b ? "-1" : "0";
}

}  // namespace rtl

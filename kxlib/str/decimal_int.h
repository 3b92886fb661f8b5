// The strict decimal integer reader of the string routines: an optional sign
// and digits, nothing else, within 32 bits. Texts cut from fixed positions
// (dates, times) and number runs use it, where blanks or hex are no number.
#pragma once

#include <cstdint>
#include <string_view>

#include "rtl/strutils.h"

namespace kx {

// Sets result and gives true when s is an optional sign and at least one
// digit within the int range; false, result untouched, for anything else.
inline bool ReadDecimalInt(std::string_view s, int& result) {
  std::size_t i = 0;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  if (i == s.size()) return false;
  std::int64_t v = 0;
  for (; i < s.size(); ++i) {
    if (!rtl::IsDigit(s[i])) return false;
    v = v * 10 + (s[i] - '0');
    if (v > 2147483648LL) return false;
  }
  if (negative) v = -v;
  if (v > 2147483647LL) return false;
  result = static_cast<int>(v);
  return true;
}

}  // namespace kx

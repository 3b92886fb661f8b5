// Texts to numbers without the C locale. StrToFloat checks the syntax by
// hand, rewrites the number as plain ASCII "d.ddd e<exp>" with the leading
// zeros gone and the exponent computed in 64 bits, and lets std::from_chars
// do the correctly rounded conversion; overflow is an error, underflow gives
// zero. StrToInt/StrToInt64 share one parser over the unsigned width: decimal
// with a range check per sign, or "$"/"0x" hexadecimal taken as two's
// complement of the type's width.
#include "rtl/str_to_num.h"

#include <array>
#include <charconv>
#include <cmath>
#include <string>
#include <system_error>

#include "rtl/exceptions.h"
#include "rtl/rtl_state.h"
#include "rtl/strutils.h"

namespace rtl {

namespace {

// Decimal exponents beyond this are far outside double's range either way;
// saturating there keeps the arithmetic small.
constexpr long long kExponentLimit = 1'000'000'000LL;

std::string_view TrimView(std::string_view s) {
  std::size_t b = 0;
  while (b < s.size() && IsTrimChar(s[b])) ++b;
  std::size_t e = s.size();
  while (e > b && IsTrimChar(s[e - 1])) --e;
  return s.substr(b, e - b);
}

bool ParseFloat(std::string_view s, double& result, char decimalSeparator) {
  s = TrimView(s);
  std::size_t i = 0;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';

  // Mantissa: significant digits (leading zeros dropped) and the decimal
  // exponent of the first of them, counted as 0.d1d2... * 10^pointExp.
  std::string digits;
  long long pointExp = 0;
  bool anyDigit = false;
  bool point = false;
  for (; i < s.size(); ++i) {
    const char c = s[i];
    if (IsDigit(c)) {
      anyDigit = true;
      if (digits.empty() && c == '0') {
        if (point) --pointExp;
      } else {
        digits.push_back(c);
        if (!point) ++pointExp;
      }
    } else if (c == decimalSeparator && !point) {
      point = true;
    } else {
      break;
    }
  }
  if (!anyDigit) return false;

  long long exp = 0;
  if (i < s.size() && (s[i] == 'E' || s[i] == 'e')) {
    ++i;
    bool expNegative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) expNegative = s[i++] == '-';
    if (i >= s.size() || !IsDigit(s[i])) return false;
    for (; i < s.size() && IsDigit(s[i]); ++i) {
      if (exp < kExponentLimit) exp = exp * 10 + (s[i] - '0');
    }
    if (expNegative) exp = -exp;
  }
  if (i != s.size()) return false;

  if (digits.empty()) {
    result = negative ? -0.0 : 0.0;
    return true;
  }
  // pointExp is bounded by the text's length, exp by kExponentLimit.
  const long long sciExp = pointExp + exp - 1;  // exponent of d1.d2d3...
  if (sciExp > 400) return false;
  if (sciExp < -400) {
    result = negative ? -0.0 : 0.0;
    return true;
  }
  std::string ascii;
  ascii.reserve(digits.size() + 8);
  ascii.push_back(digits[0]);
  ascii.push_back('.');
  ascii.append(digits, 1);
  ascii.push_back('e');
  std::array<char, 24> expText{};
  const auto expEnd = std::to_chars(expText.data(), expText.data() + expText.size(), sciExp).ptr;
  ascii.append(expText.data(), expEnd);
  double value = 0;
  const auto res = std::from_chars(ascii.data(), ascii.data() + ascii.size(), value,
                                   std::chars_format::scientific);
  if (res.ec == std::errc::result_out_of_range) {
    if (sciExp > 0) return false;
    value = 0;
  } else if (res.ec != std::errc() || !std::isfinite(value)) {
    return false;
  }
  result = negative ? -value : value;
  return true;
}

int HexValue(char c) {
  if (IsDigit(c)) return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Parses into the two's complement bit pattern of a `bits`-wide integer.
// Decimal: -2^(bits-1) .. 2^(bits-1)-1; hexadecimal: up to `bits` bits.
bool ParseInteger(std::string_view s, int bits, std::uint64_t& pattern) {
  s = TrimView(s);
  std::size_t i = 0;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  const std::uint64_t mask = bits >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << bits) - 1;
  std::uint64_t value = 0;
  bool hex = false;
  if (i < s.size() && s[i] == '$') {
    hex = true;
    ++i;
  } else if (i + 1 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
    hex = true;
    i += 2;
  }
  if (i >= s.size()) return false;
  if (hex) {
    for (; i < s.size(); ++i) {
      const int h = HexValue(s[i]);
      if (h < 0 || value > (mask >> 4)) return false;
      value = (value << 4) | static_cast<std::uint64_t>(h);
    }
  } else {
    const std::uint64_t limit = (mask >> 1) + (negative ? 1 : 0);
    for (; i < s.size(); ++i) {
      if (!IsDigit(s[i])) return false;
      const auto d = static_cast<std::uint64_t>(s[i] - '0');
      if (value > (limit - d) / 10) return false;
      value = value * 10 + d;
    }
  }
  if (negative) value = 0 - value;
  pattern = value & mask;
  return true;
}

}  // namespace

bool TryStrToFloat(std::string_view s, double& result, const FormatSettings& fs) {
  return ParseFloat(s, result, fs.DecimalSeparator);
}

bool TryStrToFloat(std::string_view s, double& result) {
  return TryStrToFloat(s, result, GlobalFormatSettings());
}

double StrToFloat(std::string_view s, const FormatSettings& fs) {
  double r = 0;
  if (!TryStrToFloat(s, r, fs)) throw InvalidFloat(s);
  return r;
}

double StrToFloat(std::string_view s) { return StrToFloat(s, GlobalFormatSettings()); }

bool TryStrToInt(std::string_view s, std::int32_t& result) {
  std::uint64_t pattern = 0;
  if (!ParseInteger(s, 32, pattern)) return false;
  result = static_cast<std::int32_t>(static_cast<std::uint32_t>(pattern));
  return true;
}

std::int32_t StrToInt(std::string_view s) {
  std::int32_t r = 0;
  if (!TryStrToInt(s, r)) throw InvalidInteger(s);
  return r;
}

std::int32_t StrToIntDef(std::string_view s, std::int32_t def) {
  std::int32_t r = 0;
  return TryStrToInt(s, r) ? r : def;
}

bool TryStrToInt64(std::string_view s, std::int64_t& result) {
  std::uint64_t pattern = 0;
  if (!ParseInteger(s, 64, pattern)) return false;
  result = static_cast<std::int64_t>(pattern);
  return true;
}

std::int64_t StrToInt64(std::string_view s) {
  std::int64_t r = 0;
  if (!TryStrToInt64(s, r)) throw InvalidInteger(s);
  return r;
}

}  // namespace rtl

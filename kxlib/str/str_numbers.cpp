// Numbers read from and written to texts. Readers first strip a text down to
// the characters a number may hold, then parse it by hand (std::from_chars
// for the value), so no C locale takes part. The fixed-point writers round
// the rtl's 18-digit decimal expansion themselves, which keeps the rounding
// rule and the handling of huge values and odd decimal counts in one place.
#include "kxlib/str/str_numbers.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "kxlib/str/decimal_int.h"
#include "rtl/exceptions.h"
#include "rtl/float_format.h"
#include "rtl/rtl_state.h"
#include "rtl/strutils.h"

namespace kx {

namespace {

// [+|-] digits [. digits] with "." as the point and at least one digit.
// False for any other text and for values beyond the double range; values
// too small for a double give 0.
bool ReadDecimal(std::string_view s, double& result) {
  std::size_t i = 0;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  std::string_view intDigits, fracDigits;
  const std::size_t intStart = i;
  while (i < s.size() && rtl::IsDigit(s[i])) ++i;
  intDigits = s.substr(intStart, i - intStart);
  if (i < s.size() && s[i] == '.') {
    const std::size_t fracStart = ++i;
    while (i < s.size() && rtl::IsDigit(s[i])) ++i;
    fracDigits = s.substr(fracStart, i - fracStart);
  }
  if (i != s.size() || (intDigits.empty() && fracDigits.empty())) return false;

  std::string plain = negative ? "-" : "";
  plain += intDigits.empty() ? std::string_view("0") : intDigits;
  if (!fracDigits.empty()) {
    plain += '.';
    plain += fracDigits;
  }
  double value = 0;
  const auto [end, ec] =
      std::from_chars(plain.data(), plain.data() + plain.size(), value, std::chars_format::fixed);
  if (ec == std::errc::result_out_of_range) {
    // Too large when the integer part holds a significant digit, else too small.
    if (intDigits.find_first_not_of('0') != std::string_view::npos) return false;
    value = negative ? -0.0 : 0.0;
  } else if (ec != std::errc() || end != plain.data() + plain.size()) {
    return false;
  }
  result = value;
  return true;
}

// Fixed-point text: rounded half away from zero to `decimals` places on the
// 18-digit expansion, places beyond it written as zeros, no minus sign when
// the rounded value is zero.
std::string FixedText(double x, int decimals, char separator) {
  if (std::isnan(x)) return "NAN";
  if (std::isinf(x)) return x > 0 ? "INF" : "-INF";
  decimals = std::max(decimals, 0);
  const rtl::FloatDecimal dec = rtl::FloatToDecimal(x, 18);
  // The value is 0.digits * 10^exponent.
  std::string digits = dec.Digits;
  long long exponent = dec.Exponent;
  const long long keep = exponent + decimals;  // digits down to the last place
  if (digits.empty() || keep < 0) {
    digits.clear();
  } else if (keep < static_cast<long long>(digits.size())) {
    const bool up = digits[static_cast<std::size_t>(keep)] >= '5';
    digits.resize(static_cast<std::size_t>(keep));
    if (up) {
      auto i = static_cast<long long>(digits.size()) - 1;
      while (i >= 0 && digits[static_cast<std::size_t>(i)] == '9') {
        digits[static_cast<std::size_t>(i)] = '0';
        --i;
      }
      if (i >= 0) {
        ++digits[static_cast<std::size_t>(i)];
      } else {
        digits.insert(digits.begin(), '1');
        ++exponent;
      }
    }
  }
  const bool zero = digits.find_first_not_of('0') == std::string::npos;
  auto digitAt = [&](long long index) {
    return index >= 0 && index < static_cast<long long>(digits.size())
               ? digits[static_cast<std::size_t>(index)]
               : '0';
  };

  std::string r;
  if (dec.Negative && !zero) r += '-';
  if (exponent <= 0) {
    r += '0';
  } else {
    for (long long i = 0; i < exponent; ++i) r += digitAt(i);
  }
  if (decimals > 0) {
    r += separator;
    for (long long j = 0; j < decimals; ++j) r += digitAt(exponent + j);
  }
  return r;
}

// " d.ddddddddddddddE+dddd": 15 significant digits, sign or blank in front.
std::string ExponentText(double x) {
  if (std::isnan(x)) return "NAN";
  if (std::isinf(x)) return x > 0 ? "INF" : "-INF";
  const rtl::FloatDecimal dec = rtl::FloatToDecimal(x, 15);
  const bool zero = dec.Digits.empty();
  std::string digits = zero ? std::string("0") : dec.Digits;
  digits.resize(15, '0');
  const int exponent = zero ? 0 : dec.Exponent - 1;
  std::string r(1, dec.Negative && !zero ? '-' : ' ');
  r += digits[0];
  r += '.';
  r.append(digits, 1, std::string::npos);
  r += 'E';
  r += exponent < 0 ? '-' : '+';
  const std::string e = rtl::IntToStr(exponent < 0 ? -exponent : exponent);
  if (e.size() < 4) r.append(4 - e.size(), '0');
  r += e;
  return r;
}

// Value of a character in hextoint: code - 55 from "A" on, else code - 48.
std::uint32_t HexCharValue(char c) {
  const int code = static_cast<unsigned char>(c);
  return static_cast<std::uint32_t>(code >= 65 ? code - 55 : code - 48);
}

// Sum of the last `places` characters' values times 16^k, modulo 2^32;
// earlier characters have a weight that wrapped to 0.
std::uint32_t HexSum(std::string_view text, std::size_t places) {
  const std::string t = rtl::Trim(text);
  std::uint32_t sum = 0;
  std::uint32_t weight = 1;
  const std::size_t n = std::min(places, t.size());
  for (std::size_t k = 0; k < n; ++k) {
    sum += HexCharValue(t[t.size() - 1 - k]) * weight;
    weight *= 16;
  }
  return sum;
}

// 0..15 for "0"-"9" and "A"-"F" after upper-casing, 0 for anything else.
int HexDigitValue(char c) {
  c = rtl::UpCase(c);
  if (rtl::IsDigit(c)) return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 0;
}

bool OnlyChars(std::string_view text, std::string_view allowed) {
  const std::string t = rtl::Trim(text);
  if (t.empty()) return false;
  return std::all_of(t.begin(), t.end(), [&](char c) {
    return rtl::IsDigit(c) || allowed.find(c) != std::string_view::npos;
  });
}

}  // namespace

int ZahlAus(std::string_view text) {
  const std::string t = rtl::Trim(text);
  std::size_t n = 0;
  while (n < t.size() && (rtl::IsDigit(t[n]) || t[n] == '+' || t[n] == ',' || t[n] == '-' ||
                          t[n] == '.')) {
    ++n;
  }
  int value = 0;
  return ReadDecimalInt(std::string_view(t).substr(0, n), value) ? value : 0;
}

double Str2float(std::string_view text) {
  if (text.empty()) return 0;
  const char decimalSeparator = rtl::GlobalFormatSettings().DecimalSeparator;
  std::string cleaned;  // as the error reports it
  std::string plain;    // the same with "." as the point
  for (char c : text) {
    if (rtl::IsDigit(c) || c == '-') {
      cleaned += c;
      plain += c;
    } else if (c == '.' || c == ',') {
      cleaned += decimalSeparator;
      plain += '.';
    }
  }
  double value = 0;
  if (!ReadDecimal(plain, value)) throw rtl::InvalidFloat(cleaned);
  return value;
}

double strtodouble(std::string_view text) {
  std::string plain;
  for (char c : text) {
    if (rtl::IsDigit(c) || c == '+' || c == '-' || c == '.') {
      plain += c;
    } else if (c == ',') {
      plain += '.';
    }
  }
  double value = 0;
  return ReadDecimal(plain, value) ? value : 0;
}

bool isnumeric(std::string_view text) { return OnlyChars(text, "+,-."); }

bool Istnum(std::string_view text) { return OnlyChars(text, "+,-"); }

std::int32_t hextoint(std::string_view text) {
  return static_cast<std::int32_t>(HexSum(text, 8));
}

std::int16_t hextosmallint(std::string_view text) {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(HexSum(text, 4)));
}

std::string HextoStr(std::string_view text) {
  std::string r;
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] != '$') {
      r += text[i++];
    } else if (i + 1 < text.size() && text[i + 1] == '$') {
      r += '$';
      i += 2;
    } else {
      const int high = i + 1 < text.size() ? HexDigitValue(text[i + 1]) : 0;
      const int low = i + 2 < text.size() ? HexDigitValue(text[i + 2]) : 0;
      r += static_cast<char>(static_cast<unsigned char>(16 * high + low));
      i = std::min(i + 3, text.size());
    }
  }
  return r;
}

int Asc2tobyte(char c1, char c2) {
  auto digit = [](char c) {
    const std::string_view table = HexStr;
    const std::size_t p = table.find(c);
    return p == std::string_view::npos ? 0 : static_cast<int>(p);
  };
  return 16 * digit(c2) + digit(c1);
}

// "0,1" .. "0,00001" (or with "."): the number of decimal places.
int flf(std::string_view text) {
  const std::string t = rtl::Trim(text);
  if (t.size() < 3 || t[0] != '0' || (t[1] != ',' && t[1] != '.')) return 0;
  const std::string_view places = std::string_view(t).substr(2);
  if (places.size() > 5 || places.back() != '1') return 0;
  if (places.find_first_not_of('0') != places.size() - 1) return 0;
  return static_cast<int>(places.size());
}

int Get_Bit_aus_Word(double x, int n) {
  if (n > 16 || !std::isfinite(x)) return 0;
  const double whole = std::trunc(x);
  if (whole < -9223372036854775808.0 || whole >= 9223372036854775808.0) return 0;
  const auto bits = static_cast<std::uint64_t>(static_cast<std::int64_t>(whole));
  const int bit = n <= 1 ? 0 : n - 1;
  return static_cast<int>((bits >> bit) & 1U);
}

std::string Real2strNK(double x, int n) {
  return FixedText(x, n, rtl::GlobalFormatSettings().DecimalSeparator);
}

std::string Real2str(double x, int /*w*/, int n) { return Real2strNK(x, n); }

std::string Realtostr(double x, int n, char separator) { return FixedText(x, n, separator); }

// A negative width writes the fixed form without padding.
std::string DOUBLEtostring(double x, int w, int d) {
  if (w == 0) return ExponentText(x);
  std::string s = FixedText(x, d, '.');
  if (w > 0 && s.size() < static_cast<std::size_t>(w)) s.insert(0, static_cast<std::size_t>(w) - s.size(), ' ');
  return s;
}

// Base 0 divides by zero; other bases without digits in the table are refused.
std::string LONGINTtostring(std::int32_t v, int k, int b) {
  if (b == 0) throw rtl::DivByZero();
  if (b < 1 || b > 16) throw rtl::InvalidInteger(rtl::IntToStr(b));
  if (k <= 0) return {};
  std::string r(static_cast<std::size_t>(k), '0');
  if (b == 1) return r;
  std::int64_t rest = v < 0 ? -static_cast<std::int64_t>(v) : v;
  for (auto i = r.size(); i > 0 && rest != 0; --i) {
    r[i - 1] = HexStr[rest % b];
    rest /= b;
  }
  return r;
}

std::string tobit64(std::int64_t v) {
  const auto bits = static_cast<std::uint64_t>(v);
  std::string r(64, '0');
  for (int i = 0; i < 64; ++i) {
    if ((bits >> i) & 1U) r[static_cast<std::size_t>(63 - i)] = '1';
  }
  return r;
}

std::string tobit16(std::uint16_t v) {
  std::string r(16, '0');
  for (int i = 0; i < 16; ++i) {
    if ((v >> i) & 1U) r[static_cast<std::size_t>(i)] = '1';
  }
  return r;
}

std::string Int2Nullstring(int v, int n) {
  if (n <= 0) return {};
  const auto width = static_cast<std::size_t>(n);
  std::string s = rtl::IntToStr(v);
  if (s.size() < width) s.insert(0, width - s.size(), '0');
  s.resize(width);
  return s;
}

std::string Maske(int n) {
  std::string s = "0." + std::string(static_cast<std::size_t>(std::clamp(n, 0, 5)), '0');
  s.insert(0, 10 - s.size(), '#');
  return s;
}

// n below -1 counts as -1; when w is too small for the mask there are no "#"
// and the text is longer than w.
std::string zf(int w, int n) {
  const long long places = std::max(n, -1);
  const long long hashes = std::max(0LL, static_cast<long long>(w) - places - 3);
  std::string r(static_cast<std::size_t>(hashes), '#');
  r += "0.";
  r.append(static_cast<std::size_t>(places + 1), '0');
  return r;
}

}  // namespace kx

// Floating-point numbers as text. Every form starts from the value's
// 18-significant-digit decimal expansion (std::to_chars, correctly rounded,
// locale-free) and rounds halves away from zero on those digits, so results
// depend only on the decimal digits and never on the binary tail or the C
// locale. Digit positions beyond the 18th are written as zeros.
//
// FormatFloat works in two passes over the chosen section: a scan that counts
// the digit placeholders (integer places, required integer digits, decimal
// places, grouping, exponent), and a walk that lays the digits out along the
// placeholders while copying every other character.
#include "rtl/float_format.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

#include "rtl/exceptions.h"
#include "rtl/rtl_state.h"

namespace rtl {

namespace {

constexpr int kMaxDigits = 18;       // significant digits of the expansion
constexpr int kGeneralPrecision = 15;
constexpr int kMaxExpDigits = 4;     // cap of the minimum exponent digits
constexpr int kMinFixedExponent = -4;  // 0.00001 = 0.1 * 10^-4 is still fixed-point

// All 18 significant digits of |value| (finite). Digits are kept untrimmed
// so a later rounding sees every one of them. Zero gives "" / exponent 0.
FloatDecimal Expand(double value) {
  FloatDecimal d;
  d.Negative = value < 0;
  if (value == 0 || !std::isfinite(value)) return d;
  std::array<char, 64> buf{};
  const auto res = std::to_chars(buf.data(), buf.data() + buf.size(), std::fabs(value),
                                 std::chars_format::scientific, kMaxDigits - 1);
  // Layout: d.ddddddddddddddddde[+-]xx
  const std::string_view text(buf.data(), static_cast<std::size_t>(res.ptr - buf.data()));
  d.Digits.reserve(kMaxDigits);
  d.Digits.push_back(text[0]);
  d.Digits.append(text.substr(2, kMaxDigits - 1));
  std::size_t e = text.find('e') + 1;
  const bool negExp = text[e] == '-';
  if (text[e] == '+' || text[e] == '-') ++e;
  int exp = 0;
  std::from_chars(text.data() + e, text.data() + text.size(), exp);
  d.Exponent = (negExp ? -exp : exp) + 1;
  return d;
}

// Keeps the first `keep` digits, rounding half away from zero on the digit
// after them, and drops trailing zeros. A result of zero has no digits.
void RoundTo(FloatDecimal& d, long long keep) {
  if (keep < static_cast<long long>(d.Digits.size())) {
    if (keep < 0) {
      d.Digits.clear();
    } else {
      const auto k = static_cast<std::size_t>(keep);
      const bool up = d.Digits[k] >= '5';
      d.Digits.resize(k);
      if (up) {
        std::size_t i = k;
        while (i > 0 && d.Digits[i - 1] == '9') d.Digits[--i] = '0';
        if (i == 0) {
          d.Digits.insert(d.Digits.begin(), '1');
          ++d.Exponent;
        } else {
          ++d.Digits[i - 1];
        }
      }
    }
  }
  while (!d.Digits.empty() && d.Digits.back() == '0') d.Digits.pop_back();
  if (d.Digits.empty()) d.Exponent = 0;
}

// Digit at 0-based position `i` of d, '0' outside the stored digits.
char DigitAt(const FloatDecimal& d, long long i) {
  return i >= 0 && i < static_cast<long long>(d.Digits.size()) ? d.Digits[static_cast<std::size_t>(i)]
                                                                : '0';
}

std::string NonFinite(double value) {
  if (std::isnan(value)) return "NAN";
  return value < 0 ? "-INF" : "INF";
}

// Decimal exponent text: sign as asked, at least `minDigits` digits.
std::string ExponentText(int exp, bool alwaysSign, long long minDigits) {
  std::string r;
  if (exp < 0) {
    r.push_back('-');
  } else if (alwaysSign) {
    r.push_back('+');
  }
  std::array<char, 16> buf{};
  const auto res = std::to_chars(buf.data(), buf.data() + buf.size(), exp < 0 ? -exp : exp);
  const auto len = static_cast<long long>(res.ptr - buf.data());
  if (minDigits > len) r.append(static_cast<std::size_t>(minDigits - len), '0');
  r.append(buf.data(), res.ptr);
  return r;
}

// Inserts `sep` between groups of three digits; none when sep is '\0'.
std::string Group(const std::string& digits, char sep) {
  if (sep == '\0' || digits.size() <= 3) return digits;
  std::string r;
  r.reserve(digits.size() + digits.size() / 3);
  for (std::size_t i = 0; i < digits.size(); ++i) {
    r.push_back(digits[i]);
    const std::size_t rest = digits.size() - i - 1;
    if (rest > 0 && rest % 3 == 0) r.push_back(sep);
  }
  return r;
}

// Integer and fraction digits of a rounded expansion, fraction exactly
// `decimals` long; the integer part is "0" when below one.
void SplitFixed(const FloatDecimal& d, long long decimals, std::string& ints, std::string& frac) {
  ints.clear();
  frac.clear();
  for (long long i = 0; i < d.Exponent; ++i) ints.push_back(DigitAt(d, i));
  if (ints.empty()) ints = "0";
  frac.reserve(static_cast<std::size_t>(std::max(0LL, decimals)));
  for (long long j = 0; j < decimals; ++j) frac.push_back(DigitAt(d, d.Exponent + j));
}

std::string FixedText(double value, int precision, int decimals, bool grouped, const FormatSettings& fs) {
  FloatDecimal d = Expand(value);
  RoundTo(d, std::min<long long>(precision, static_cast<long long>(d.Exponent) + decimals));
  std::string ints;
  std::string frac;
  SplitFixed(d, decimals, ints, frac);
  std::string r;
  if (d.Negative && !d.Digits.empty()) r.push_back('-');
  r += grouped ? Group(ints, fs.ThousandSeparator) : ints;
  if (decimals > 0) {
    r.push_back(fs.DecimalSeparator);
    r += frac;
  }
  return r;
}

// The amount's digits laid out with the currency symbol and sign of the settings.
std::string CurrencyText(double value, int precision, int decimals, const FormatSettings& fs) {
  const std::string text = FixedText(std::fabs(value), precision, decimals, true, fs);
  const bool negative = value < 0 && text.find_first_of("123456789") != std::string::npos;
  const std::string& cur = fs.CurrencyString;
  if (!negative) {
    switch (fs.CurrencyFormat) {
      case 1: return text + cur;
      case 2: return cur + " " + text;
      case 3: return text + " " + cur;
      default: return cur + text;
    }
  }
  switch (fs.NegCurrFormat) {
    case 1: return "-" + cur + text;
    case 2: return cur + "-" + text;
    case 3: return cur + text + "-";
    case 4: return "(" + text + cur + ")";
    case 5: return "-" + text + cur;
    case 6: return text + "-" + cur;
    case 7: return text + cur + "-";
    case 8: return "-" + text + " " + cur;
    case 9: return "-" + cur + " " + text;
    case 10: return text + " " + cur + "-";
    case 11: return cur + " " + text + "-";
    case 12: return cur + " -" + text;
    case 13: return text + "- " + cur;
    case 14: return "(" + cur + " " + text + ")";
    case 15: return "(" + text + " " + cur + ")";
    default: return "(" + cur + text + ")";
  }
}

std::string ExponentFormText(double value, int precision, int expDigits, const FormatSettings& fs) {
  FloatDecimal d = FloatToDecimal(value, precision);
  std::string r;
  if (d.Negative && !d.Digits.empty()) r.push_back('-');
  r.push_back(DigitAt(d, 0));
  if (precision > 1) {
    r.push_back(fs.DecimalSeparator);
    for (int i = 1; i < precision; ++i) r.push_back(DigitAt(d, i));
  }
  r.push_back('E');
  r += ExponentText(d.Digits.empty() ? 0 : d.Exponent - 1, true, expDigits);
  return r;
}

std::string GeneralText(double value, int precision, int expDigits, const FormatSettings& fs) {
  const FloatDecimal d = FloatToDecimal(value, precision);
  if (d.Digits.empty()) return "0";
  std::string r;
  if (d.Negative) r.push_back('-');
  const auto n = static_cast<int>(d.Digits.size());
  if (d.Exponent > precision || d.Exponent < kMinFixedExponent) {
    r.push_back(d.Digits[0]);
    if (n > 1) {
      r.push_back(fs.DecimalSeparator);
      r.append(d.Digits, 1);
    }
    r.push_back('E');
    r += ExponentText(d.Exponent - 1, false, expDigits);
  } else if (d.Exponent <= 0) {
    r.push_back('0');
    r.push_back(fs.DecimalSeparator);
    r.append(static_cast<std::size_t>(-d.Exponent), '0');
    r += d.Digits;
  } else {
    for (int i = 0; i < d.Exponent; ++i) r.push_back(DigitAt(d, i));
    if (n > d.Exponent) {
      r.push_back(fs.DecimalSeparator);
      r.append(d.Digits, static_cast<std::size_t>(d.Exponent));
    }
  }
  return r;
}

// ---- FormatFloat ----

bool IsQuote(char c) { return c == '"' || c == '\''; }

// Index just past the quoted text starting at i (or the end when unclosed).
std::size_t SkipQuoted(std::string_view s, std::size_t i) {
  const std::size_t close = s.find(s[i], i + 1);
  return close == std::string_view::npos ? s.size() : close + 1;
}

// Appends the text inside the quotes starting at i; returns the index after them.
std::size_t CopyQuoted(std::string& r, std::string_view s, std::size_t i) {
  std::size_t close = s.find(s[i], i + 1);
  if (close == std::string_view::npos) close = s.size();
  r.append(s.substr(i + 1, close - (i + 1)));
  return std::min(close + 1, s.size());
}

// Up to three sections split at ';' outside quotes; the rest is ignored.
std::array<std::string_view, 3> SplitSections(std::string_view format) {
  std::array<std::string_view, 3> sections{};
  std::size_t start = 0;
  std::size_t n = 0;
  std::size_t i = 0;
  while (i < format.size() && n < 3) {
    if (IsQuote(format[i])) {
      i = SkipQuoted(format, i);
    } else if (format[i] == ';') {
      sections[n++] = format.substr(start, i - start);
      start = ++i;
    } else {
      ++i;
    }
  }
  if (n < 3) sections[n] = format.substr(std::min(start, format.size()));
  return sections;
}

// What the scan of one section found.
struct SectionLayout {
  long long intPlaces = 0;     // '0'/'#' before the decimal point
  long long intRequired = 0;   // of those, the ones from the first '0' on
  long long decMax = 0;        // places after the point up to the last '0'/'#'
  long long decMin = 0;        // places after the point up to the last '0'
  bool grouping = false;       // ',' before the decimal point
  bool scientific = false;
  std::size_t expPos = 0;      // index of the 'E'/'e' of the exponent
  bool expPlus = false;        // "E+": sign always; "E-": only when negative
  long long expDigits = 0;     // '0's after the exponent sign
};

SectionLayout ScanSection(std::string_view s) {
  SectionLayout l;
  bool point = false;
  bool zeroSeen = false;
  long long decCount = 0;
  std::size_t i = 0;
  while (i < s.size()) {
    const char c = s[i];
    if (IsQuote(c)) {
      i = SkipQuoted(s, i);
      continue;
    }
    if (c == '0' || c == '#') {
      if (!point) {
        ++l.intPlaces;
        if (c == '0') zeroSeen = true;
        if (zeroSeen) ++l.intRequired;
      } else {
        l.decMax = ++decCount;
        if (c == '0') l.decMin = decCount;
      }
    } else if (c == '.') {
      point = true;
    } else if (c == ',') {
      if (!point) l.grouping = true;
    } else if ((c == 'E' || c == 'e') && i + 1 < s.size() && (s[i + 1] == '+' || s[i + 1] == '-')) {
      l.scientific = true;
      l.expPos = i;
      l.expPlus = s[i + 1] == '+';
      std::size_t j = i + 2;
      while (j < s.size() && s[j] == '0') ++j;
      l.expDigits = static_cast<long long>(j - i - 2);
      break;
    }
    ++i;
  }
  return l;
}

// Digits of |value| laid out for one section.
struct SectionDigits {
  std::string ints;   // integer digits, already padded to the required count
  std::string frac;   // fraction digits, trimmed down to the required count
  int exponent = 0;   // shown exponent (scientific only)
  bool zero = false;  // the value rounds to zero under this section
};

SectionDigits MakeDigits(double magnitude, const SectionLayout& l) {
  SectionDigits out;
  FloatDecimal d = Expand(magnitude);
  if (l.scientific) {
    const long long places = (l.intPlaces == 0 && l.decMax == 0) ? 1 : l.intPlaces;
    const long long significant = std::clamp<long long>(places + l.decMax, 1, kMaxDigits);
    RoundTo(d, significant);
    out.zero = d.Digits.empty();
    if (!out.zero) {
      for (long long i = 0; i < places; ++i) out.ints.push_back(DigitAt(d, i));
      out.exponent = static_cast<int>(d.Exponent - places);
    }
    for (long long j = 0; j < l.decMax; ++j) out.frac.push_back(out.zero ? '0' : DigitAt(d, places + j));
  } else {
    RoundTo(d, static_cast<long long>(d.Exponent) + l.decMax);
    out.zero = d.Digits.empty();
    SplitFixed(d, l.decMax, out.ints, out.frac);
    if (out.ints == "0") out.ints.clear();
  }
  if (static_cast<long long>(out.ints.size()) < l.intRequired)
    out.ints.insert(0, static_cast<std::size_t>(l.intRequired - static_cast<long long>(out.ints.size())), '0');
  while (static_cast<long long>(out.frac.size()) > l.decMin && out.frac.back() == '0') out.frac.pop_back();
  return out;
}

// Walks the section: integer digits go to the integer placeholders (the
// first one takes any surplus), fraction digits to the places after the
// point, quoted and other characters are copied, ',' and extra '.' vanish.
std::string LayOut(std::string_view s, const SectionLayout& l, const SectionDigits& dg,
                   const FormatSettings& fs) {
  std::string r;
  const auto n = static_cast<long long>(dg.ints.size());
  const char sep = l.grouping && !l.scientific ? fs.ThousandSeparator : '\0';
  long long intSeen = 0;
  long long fracSeen = 0;
  bool point = false;
  bool intsDone = false;
  auto emitInts = [&](long long from, long long to) {
    for (long long k = std::max(0LL, from); k < to && k < n; ++k) {
      r.push_back(dg.ints[static_cast<std::size_t>(k)]);
      const long long rest = n - k - 1;
      if (sep != '\0' && rest > 0 && rest % 3 == 0) r.push_back(sep);
    }
  };
  auto emitAllInts = [&] {
    if (!intsDone) emitInts(0, n);
    intsDone = true;
  };
  std::size_t i = 0;
  while (i < s.size()) {
    const char c = s[i];
    if (IsQuote(c)) {
      i = CopyQuoted(r, s, i);
      continue;
    }
    if (l.scientific && i == l.expPos) {
      emitAllInts();
      r.push_back(c);
      r += ExponentText(dg.exponent, l.expPlus, l.expDigits);
      i += 2 + static_cast<std::size_t>(l.expDigits);
      // Everything after the exponent is literal text except placeholders.
      while (i < s.size()) {
        const char t = s[i];
        if (IsQuote(t)) {
          i = CopyQuoted(r, s, i);
          continue;
        }
        if (t != '0' && t != '#' && t != ',' && t != '.') r.push_back(t);
        ++i;
      }
      break;
    }
    if (c == '0' || c == '#') {
      if (!point) {
        // Placeholder k of P shows digit n-P+k; the first also shows the surplus.
        const long long target = n - l.intPlaces + intSeen;
        emitInts(intSeen == 0 ? 0 : target, target + 1);
        ++intSeen;
        if (intSeen == l.intPlaces) intsDone = true;
      } else {
        if (fracSeen < static_cast<long long>(dg.frac.size())) r.push_back(dg.frac[static_cast<std::size_t>(fracSeen)]);
        ++fracSeen;
      }
    } else if (c == '.') {
      if (!point) {
        point = true;
        emitAllInts();
        if (!dg.frac.empty()) r.push_back(fs.DecimalSeparator);
      }
    } else if (c != ',') {
      r.push_back(c);
    }
    ++i;
  }
  return r;
}

}  // namespace

FloatDecimal FloatToDecimal(double value, int precision) {
  FloatDecimal d = Expand(value);
  RoundTo(d, std::clamp(precision, 1, kMaxDigits));
  return d;
}

std::string FloatToStr(double value, const FormatSettings& fs) {
  return FloatToStrF(value, TFloatFormat::ffGeneral, kGeneralPrecision, 0, fs);
}

std::string FloatToStr(double value) { return FloatToStr(value, GlobalFormatSettings()); }

std::string FloatToStrF(double value, TFloatFormat format, int precision, int digits,
                        const FormatSettings& fs) {
  if (!std::isfinite(value)) return NonFinite(value);
  precision = std::clamp(precision, 1, kMaxDigits);
  switch (format) {
    case TFloatFormat::ffGeneral:
      return GeneralText(value, precision, std::clamp(digits, 0, kMaxExpDigits), fs);
    case TFloatFormat::ffExponent:
      return ExponentFormText(value, precision, std::clamp(digits, 0, kMaxExpDigits), fs);
    case TFloatFormat::ffFixed:
      return FixedText(value, precision, std::clamp(digits, 0, kMaxDigits), false, fs);
    case TFloatFormat::ffNumber:
      return FixedText(value, precision, std::clamp(digits, 0, kMaxDigits), true, fs);
    case TFloatFormat::ffCurrency:
      return CurrencyText(value, precision, std::clamp(digits, 0, kMaxDigits), fs);
  }
  return FixedText(value, precision, std::clamp(digits, 0, kMaxDigits), false, fs);
}

std::string FloatToStrF(double value, TFloatFormat format, int precision, int digits) {
  return FloatToStrF(value, format, precision, digits, GlobalFormatSettings());
}

std::string CurrToStr(double value, const FormatSettings& fs) {
  // Currency holds the amount in ten-thousandths in 64 bits, rounded half to even.
  constexpr double kScale = 10000.0;
  constexpr double kLimit = 9223372036854775807.0;
  const double scaled = std::nearbyint(value * kScale);
  if (!(std::fabs(scaled) < kLimit)) throw InvalidOp();
  const auto units = static_cast<long long>(scaled);
  const unsigned long long magnitude = units < 0 ? 0ULL - static_cast<unsigned long long>(units)
                                                 : static_cast<unsigned long long>(units);
  std::string r = units < 0 ? "-" : "";
  r += std::to_string(magnitude / 10000);
  std::string frac = std::to_string(magnitude % 10000 + 10000).substr(1);
  while (!frac.empty() && frac.back() == '0') frac.pop_back();
  if (!frac.empty()) {
    r.push_back(fs.DecimalSeparator);
    r += frac;
  }
  return r;
}

// A value that rounds to zero under the chosen section is shown by the zero
// section, or by the positive one when there is none, and never with a sign:
// FormatFloat("0", -0.4) gives "0".
std::string FormatFloat(std::string_view format, double value, const FormatSettings& fs) {
  if (!std::isfinite(value)) return NonFinite(value);
  const auto sections = SplitSections(format);
  const bool negative = value < 0;
  const bool ownNegative = negative && !sections[1].empty();
  const std::string_view chosen = ownNegative ? sections[1] : sections[0];
  if (chosen.empty()) return FloatToStr(value, fs);
  SectionLayout layout = ScanSection(chosen);
  SectionDigits digits = MakeDigits(std::fabs(value), layout);
  if (!digits.zero) {
    std::string r = negative && !ownNegative ? "-" : "";
    return r + LayOut(chosen, layout, digits, fs);
  }
  const std::string_view zero = sections[2].empty() ? sections[0] : sections[2];
  if (zero.empty()) return FloatToStr(0.0, fs);
  layout = ScanSection(zero);
  digits = MakeDigits(0.0, layout);
  return LayOut(zero, layout, digits, fs);
}

std::string FormatFloat(std::string_view format, double value) {
  return FormatFloat(format, value, GlobalFormatSettings());
}

}  // namespace rtl

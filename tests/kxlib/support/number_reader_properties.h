// What the number readers of str_numbers.h promise for every byte string,
// as one check shared by the unit test and the fuzz target. The properties
// tie the readers to each other (a text one reader takes as a number the
// others read alike) rather than restating any one of them.
#pragma once

#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

#include "kxlib/str/str_numbers.h"
#include "rtl/exceptions.h"
#include "rtl/rtl_state.h"
#include "rtl/strutils.h"

namespace kxtest {

namespace number_reader_detail {

struct FloatRead {
  bool ok = false;
  double value = 0;
};

// Str2float under the given decimal separator; only its conversion error
// counts as "no number", anything else it throws propagates.
inline FloatRead Str2floatWith(std::string_view text, char separator) {
  char& current = rtl::GlobalFormatSettings().DecimalSeparator;
  const char saved = current;
  current = separator;
  FloatRead r;
  try {
    r.value = kx::Str2float(text);
    r.ok = true;
  } catch (const rtl::EConvertError&) {
  }
  current = saved;
  return r;
}

// "$hh" for every byte, upper- and lower-case digits alternating.
inline std::string HexEscaped(std::string_view bytes) {
  std::string out;
  bool lower = false;
  for (char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    const char* digits = lower ? "0123456789abcdef" : kx::HexStr;
    out += '$';
    out += digits[b >> 4];
    out += digits[b & 15];
    lower = !lower;
  }
  return out;
}

// Every "$" doubled.
inline std::string DollarEscaped(std::string_view bytes) {
  std::string out;
  for (char c : bytes) {
    out += c;
    if (c == '$') out += '$';
  }
  return out;
}

// Value of the last eight digits of an upper-case hex text, modulo 2^32.
inline std::int32_t LastEightHexDigits(std::string_view hex) {
  if (hex.size() > 8) hex.remove_prefix(hex.size() - 8);
  std::uint32_t v = 0;
  std::from_chars(hex.data(), hex.data() + hex.size(), v, 16);
  return static_cast<std::int32_t>(v);
}

}  // namespace number_reader_detail

// The first property the readers break on text, "" when they keep them all.
inline std::string BrokenNumberReaderProperty(std::string_view text) {
  using namespace number_reader_detail;
  const FloatRead point = Str2floatWith(text, '.');
  const FloatRead comma = Str2floatWith(text, ',');
  const double loose = kx::strtodouble(text);
  const std::string trimmed = rtl::Trim(text);
  const std::string padded = " " + std::string(text) + "\t";

  if (!std::isfinite(loose) || (point.ok && !std::isfinite(point.value)))
    return "strtodouble and Str2float give finite values only";
  if (point.ok != comma.ok || (point.ok && point.value != comma.value))
    return "Str2float reads the same value whatever the decimal separator";
  if (text.find('+') == std::string_view::npos && loose != (point.ok ? point.value : 0.0))
    return "without '+', strtodouble reads what Str2float reads, else 0";

  const bool numeric = kx::isnumeric(text);
  if (kx::Istnum(text) && !numeric) return "Istnum implies isnumeric";
  if (kx::isnumeric(padded) != numeric || kx::Istnum(padded) != kx::Istnum(text))
    return "isnumeric and Istnum ignore surrounding blanks";

  const int whole = kx::ZahlAus(text);
  if (kx::ZahlAus(std::string(text) + "V") != whole) return "ZahlAus reads the leading number only";
  if (numeric && whole != 0 && (loose != whole || !point.ok || point.value != whole))
    return "an integer ZahlAus reads is read alike by strtodouble and Str2float";

  const std::int32_t hex = kx::hextoint(text);
  if (kx::hextosmallint(text) != static_cast<std::int16_t>(static_cast<std::uint16_t>(hex)))
    return "hextosmallint is the low half of hextoint";
  if (!trimmed.empty() && trimmed.find_first_not_of(kx::HexStr) == std::string::npos &&
      hex != LastEightHexDigits(trimmed))
    return "hextoint reads upper-case hex digits, the last eight counting";

  const std::string decoded = kx::HextoStr(text);
  if (decoded.size() > text.size()) return "HextoStr never lengthens a text";
  if (kx::HextoStr(HexEscaped(text)) != text) return "HextoStr decodes \"$hh\" for every byte";
  if (kx::HextoStr(DollarEscaped(text)) != text) return "HextoStr decodes \"$$\" to \"$\"";

  static constexpr double kPlaces[] = {0.1, 0.01, 0.001, 0.0001, 0.00001};
  const int places = kx::flf(text);
  if (places < 0 || places > 5) return "flf counts 0 to 5 places";
  if (places > 0 && loose != kPlaces[places - 1]) return "flf counts the places of the text's own value";
  return {};
}

}  // namespace kxtest

// TDateFormater: the format texts of TOSTRING and TODATE ("DD.MM.YYYY",
// "HH24:NN AMPM", quoted literals). The format is cut into element and
// literal tokens once, when the function node is built; the formater then
// writes date-times as text, reads text back into date-times and tells the
// widest text it can write (the function's result size).
//
// Cutting: outside quotes the longest element name wins at each position
// (MONTH before MON, MM and M; HH24 before HH), element names fold ASCII
// case, and any other character is literal text; '...' and "..." are
// literal text without their quotes; an unclosed quote makes the rest literal.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "rtl/datetime.h"

namespace db {

// The element names; an element's id is its index.
inline constexpr std::array<std::string_view, 28> DateFormatElements = {
    "YYYY", "YY",   "YEAR", "Q",   "MONTH", "MON", "MM", "M",  "RM", "DDD", "DD", "DAY", "DY",  "DW",
    "D",    "HH12", "HH24", "HH",  "H12",   "H24", "H",  "NN", "N",  "SS",  "S",  "ZZZ", "Z",   "AMPM"};

// Element ids by name.
enum TDateFormatElement : std::uint8_t {
  dfYYYY, dfYY, dfYEAR, dfQ, dfMONTH, dfMON, dfMM, dfM, dfRM, dfDDD, dfDD, dfDAY, dfDY, dfDW,
  dfD, dfHH12, dfHH24, dfHH, dfH12, dfH24, dfH, dfNN, dfN, dfSS, dfS, dfZZZ, dfZ, dfAMPM,
  dfLiteral  // literal text
};

// One piece of a format: an element or literal text.
struct TDateFormatToken {
  std::uint8_t Kind = dfLiteral;  // element id 0..27, dfLiteral (28) for literal text
  std::string Text;               // the element as written, or the literal text
};

class TDateFormater {
 public:
  // Cuts `format` into tokens.
  explicit TDateFormater(std::string_view format);

  // TOSTRING: the value written by the tokens; month and day names from the
  // program's FormatSettings. EConvertError for a value outside years 1..9999.
  std::string DateTimeToText(rtl::TDateTime value) const;
  // TODATE: `text` read by the tokens. Numbers that are none and dates or
  // times outside the calendar raise EConvertError, as does a month name
  // that is neither the program's nor English; AMPM meeting anything but
  // AM or PM raises UTblException 2146. Without a year, month or day the
  // date part is 30 December 1899.
  rtl::TDateTime TextToDateTime(std::string_view text) const;
  // The longest text DateTimeToText can give: the sum of the tokens' widths.
  std::int32_t GetResultSize() const;

  // The element id of an upper-case piece, or dfLiteral.
  static std::uint8_t LookupElement(std::string_view piece);

  std::vector<TDateFormatToken> Tokens;  // the format's tokens in order

 private:
  void ParseFormat(std::string_view format);
};

}  // namespace db

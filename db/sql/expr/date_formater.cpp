// Cutting date formats, writing and reading date-times by their tokens.
#include "db/sql/expr/date_formater.h"

#include <algorithm>
#include <cstddef>

#include "db/sql/expr/date_routines.h"
#include "db/storage/values/tbl_exception.h"
#include "rtl/ansi_case.h"
#include "rtl/date_utils.h"
#include "rtl/exceptions.h"
#include "rtl/rtl_state.h"
#include "rtl/str_to_num.h"
#include "rtl/strutils.h"

namespace db {
namespace {

// The widest text of each element, by id.
constexpr std::array<std::int32_t, 28> kElementWidths = {4, 2, 4, 1, 9, 3, 2, 2, 4, 3,  2, 12, 3, 2,
                                                         2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 3,  3, 2};

// Worked out at compile time from the element table, so a longer element added there also widens
// the search in ParseFormat.
constexpr std::size_t LongestElementName() {
  std::size_t longest = 0;
  for (const std::string_view name : DateFormatElements) longest = std::max(longest, name.size());
  return longest;
}
constexpr std::size_t kLongestElementName = LongestElementName();

constexpr std::array<std::string_view, 12> kRomanMonths = {"I",   "II", "III", "IV", "V",  "VI",
                                                           "VII", "VIII", "IX", "X",  "XI", "XII"};

[[noreturn]] void UnknownDateFormatType() { throw rtl::Exception("Unknown DateFormatType"); }

// The number with at least `digits` digits.
std::string Padded(int value, std::size_t digits) {
  std::string text = std::to_string(value);
  // Only pads, never cuts: 7 with two digits gives "07", while 2024 with two digits stays "2024".
  if (text.size() < digits) text.insert(0, digits - text.size(), '0');
  return text;
}

// Reading position over a TODATE text.
class TDateReader {
 public:
  explicit TDateReader(std::string_view text) : text_(text) {}

  // The character at the position and up to n - 1 further digits, as an integer.
  int Number(std::size_t n) {
    // The first character is taken without a digit test, so a wrong one reaches StrToInt instead
    // of being passed over. With n = 2, "7/" reads 7 and leaves the "/", and "123" reads 12.
    std::size_t end = std::min(pos_ + 1, text_.size());
    while (end < text_.size() && end - pos_ < n && rtl::IsDigit(text_[end])) ++end;
    return Convert(end);
  }
  // Exactly n characters (fewer at the end), as an integer.
  int Fixed(std::size_t n) { return Convert(std::min(pos_ + n, text_.size())); }
  // Up to n characters as they stand.
  std::string_view Take(std::size_t n) {
    // At the end of the text the piece is empty rather than an error; the caller has to judge it.
    const std::string_view piece = text_.substr(std::min(pos_, text_.size()), n);
    pos_ += piece.size();
    return piece;
  }
  // Stops at the end of the text, so a text shorter than the format's literals is not refused
  // here.
  void Skip(std::size_t n) { pos_ = std::min(pos_ + n, text_.size()); }

  // A Roman month: the character at the position and following "I", "V" or
  // "X", four characters at most.
  int RomanMonth() {
    if (pos_ >= text_.size()) throw rtl::InvalidDate(text_);
    std::size_t end = pos_ + 1;
    while (end < text_.size() && end - pos_ < 4 && (text_[end] == 'I' || text_[end] == 'V' || text_[end] == 'X')) {
      ++end;
    }
    const std::string_view run = text_.substr(pos_, end - pos_);
    pos_ = end;
    // The subtractive forms come first, because the rule below, base plus run length, does not
    // hold for them.
    if (run == "IV") return 4;
    if (run == "IX") return 9;
    // Among the twelve months only "VIII" has four characters.
    if (run.size() == 4) return 8;
    // The first letter gives the base and the length the rest: "III" is 3, "VII" is 4 + 3 = 7, "X"
    // is 9 + 1 = 10 and "XII" is 9 + 3 = 12.
    const int offset = static_cast<int>(run.size());
    if (run[0] == 'I') return offset;
    if (run[0] == 'V') return 4 + offset;
    return 9 + offset;
  }

  // A month name of the program's settings or an English one (full, or its
  // first three letters), ignoring case; the longest match wins.
  int MonthName(const rtl::FormatSettings& fs) {
    std::size_t bestLength = 0;
    int bestMonth = 0;
    const auto consider = [&](std::string_view name, int month) {
      // Only a strictly longer name replaces the best one, so on equal length the earlier
      // candidate stays, the settings' names being tried before the English ones. A name reaching
      // past the end of the text cannot match.
      if (name.empty() || name.size() <= bestLength || pos_ + name.size() > text_.size()) return;
      if (rtl::AnsiUpperCase(text_.substr(pos_, name.size())) == rtl::AnsiUpperCase(name)) {
        bestLength = name.size();
        bestMonth = month;
      }
    };
    for (int m = 0; m < 12; ++m) {
      consider(fs.LongMonthNames[static_cast<std::size_t>(m)], m + 1);
      consider(fs.ShortMonthNames[static_cast<std::size_t>(m)], m + 1);
      consider(EnglishMonthNames[static_cast<std::size_t>(m)], m + 1);
      consider(EnglishMonthNames[static_cast<std::size_t>(m)].substr(0, 3), m + 1);
    }
    if (bestMonth == 0) throw rtl::InvalidDate(text_);
    // Moving on by the longest match matters: for "March", stopping after "Mar" would leave "ch"
    // for the next token.
    pos_ += bestLength;
    return bestMonth;
  }

 private:
  int Convert(std::size_t end) {
    const std::size_t start = std::min(pos_, text_.size());
    const std::string_view piece = text_.substr(start, end - start);
    // The position moves before the conversion, and it never passes the end of the text.
    pos_ = std::max(end, start);
    return rtl::StrToInt(piece);
  }

  std::string_view text_;
  std::size_t pos_ = 0;
};

}  // namespace

TDateFormater::TDateFormater(std::string_view format) { ParseFormat(format); }

// Expects piece in upper case, as ParseFormat passes it. The index in DateFormatElements is itself
// the token kind, so the table's order and the df ids must agree; dfLiteral means no element
// matched.
std::uint8_t TDateFormater::LookupElement(std::string_view piece) {
  for (std::size_t id = 0; id < DateFormatElements.size(); ++id) {
    if (DateFormatElements[id] == piece) return static_cast<std::uint8_t>(id);
  }
  return dfLiteral;
}

// Cuts the format from left to right into elements and literal text; unmatched characters collect
// in pending until an element, a quote or the end flushes them. "yyyy-mm-dd" becomes dfYYYY, "-",
// dfMM, "-", dfDD.
void TDateFormater::ParseFormat(std::string_view format) {
  Tokens.clear();
  std::string pending;
  const auto flush = [&] {
    if (!pending.empty()) Tokens.push_back({dfLiteral, std::move(pending)});
    // A moved-from string has no guaranteed content, so it is cleared before it collects again.
    pending.clear();
  };
  std::size_t pos = 0;
  while (pos < format.size()) {
    const char c = format[pos];
    if (c == '\'' || c == '"') {
      flush();
      const std::size_t close = format.find(c, pos + 1);
      // Nothing is lost on the break: the flush after the loop stores the pending rest.
      if (close == std::string_view::npos) {  // the rest is literal text
        pending = std::string(format.substr(pos + 1));
        break;
      }
      // Quoted text becomes a token of its own, without its quotes and without a search for
      // elements. The other kind of quote may stand inside it.
      Tokens.push_back({dfLiteral, std::string(format.substr(pos + 1, close - pos - 1))});
      pos = close + 1;
      continue;
    }
    bool matched = false;
    // The longest piece is tried first, so "YYYY" is one element and not "YY" twice.
    for (std::size_t length = std::min(kLongestElementName, format.size() - pos); length > 0; --length) {
      const std::string_view piece = format.substr(pos, length);
      const std::uint8_t kind = LookupElement(rtl::UpperCase(piece));
      if (kind != dfLiteral) {
        flush();
        // The token keeps the piece as it was written, because TextToDateTime takes the length to
        // skip from it.
        Tokens.push_back({kind, std::string(piece)});
        pos += length;
        matched = true;
        break;
      }
    }
    if (!matched) {
      pending += c;
      ++pos;
    }
  }
  flush();
}

std::string TDateFormater::DateTimeToText(rtl::TDateTime value) const {
  const rtl::DateParts date = rtl::DecodeDate(value);
  const rtl::TimeParts time = rtl::DecodeTime(value);
  const rtl::FormatSettings& fs = rtl::GlobalFormatSettings();
  // Months and weekdays count from 1, the name arrays from 0; weekday 0 is Sunday.
  const auto month = static_cast<std::size_t>(date.Month - 1);
  const auto weekday = static_cast<std::size_t>(DateWeekdaySundayFirst(value) - 1);
  std::string text;
  for (const TDateFormatToken& token : Tokens) {
    switch (token.Kind) {
      case dfYYYY: case dfYEAR: text += Padded(date.Year, 4); break;
      case dfYY: text += Padded(date.Year % 100, 2); break;
      // Whole-number division groups the months by three: May gives (5 - 1) / 3 + 1 = 2.
      case dfQ: text += std::to_string((date.Month - 1) / 3 + 1); break;
      case dfMONTH: text += fs.LongMonthNames[month]; break;
      case dfMON: text += fs.ShortMonthNames[month]; break;
      case dfMM: text += Padded(date.Month, 2); break;
      case dfM: text += std::to_string(date.Month); break;
      case dfRM: text += kRomanMonths[month]; break;
      case dfDDD: text += std::to_string(DateDayOfYear(value)); break;
      case dfDD: text += Padded(date.Day, 2); break;
      case dfDAY: text += fs.LongDayNames[weekday]; break;
      case dfDY: text += fs.ShortDayNames[weekday]; break;
      case dfDW: text += std::to_string(DateWeekdayMondayFirst(value)); break;
      case dfD: text += std::to_string(date.Day); break;
      case dfHH12: case dfHH: text += Padded(time.Hour % 12, 2); break;
      case dfHH24: text += Padded(time.Hour, 2); break;
      case dfH12: case dfH: text += std::to_string(time.Hour % 12); break;
      case dfH24: text += std::to_string(time.Hour); break;
      case dfNN: text += Padded(time.Min, 2); break;
      case dfN: text += std::to_string(time.Min); break;
      case dfSS: text += Padded(time.Sec, 2); break;
      case dfS: text += std::to_string(time.Sec); break;
      case dfZZZ: text += Padded(time.MSec, 3); break;
      case dfZ: text += std::to_string(time.MSec); break;
      case dfAMPM: text += time.Hour < 12 ? "AM" : "PM"; break;
      case dfLiteral: text += token.Text; break;
      default: UnknownDateFormatType();
    }
  }
  return text;
}

rtl::TDateTime TDateFormater::TextToDateTime(std::string_view text) const {
  // Zero stands for "not read"; the final choice between a time and a full date-time rests on it
  // for year, month and day.
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, msec = 0;
  TDateReader reader(text);
  // The tokens consume the text in format order from one shared reader, so each starts where the
  // one before it stopped. When two elements set the same part, the later one wins.
  for (const TDateFormatToken& token : Tokens) {
    switch (token.Kind) {
      case dfYYYY: case dfYEAR: year = reader.Fixed(4); break;
      case dfYY: {
        const int value = reader.Fixed(2);
        // Two-digit years split at 30: 29 becomes 2029 and 30 becomes 1930.
        year = value < 30 ? 2000 + value : 1900 + value;
        break;
      }
      // A quarter stands for its first month: 3 gives (3 - 1) * 3 + 1 = 7. The day has to come
      // from another element.
      case dfQ: month = (reader.Fixed(1) - 1) * 3 + 1; break;
      case dfMONTH: case dfMON: month = reader.MonthName(rtl::GlobalFormatSettings()); break;
      // The padded and the short form read alike, so "3" and "03" both satisfy either.
      case dfMM: case dfM: month = reader.Number(2); break;
      case dfRM: month = reader.RomanMonth(); break;
      case dfDD: case dfD: day = reader.Number(2); break;
      case dfHH12: case dfHH24: case dfHH: case dfH12: case dfH24: case dfH: hour = reader.Number(2); break;
      case dfNN: case dfN: minute = reader.Number(2); break;
      case dfSS: case dfS: second = reader.Number(2); break;
      // The digits are a count of milliseconds, not a decimal fraction: "5" is 5 ms, not 500.
      case dfZZZ: case dfZ: msec = reader.Number(3); break;
      // The marker adjusts the hour read so far, so it has to follow the hour element in the
      // format; an hour read later would overwrite the adjustment.
      case dfAMPM: {
        const std::string_view word = reader.Take(2);
        const std::string upper = rtl::UpperCase(word);
        if (upper == "PM") {
          hour += 12;
        } else if (upper != "AM") {
          throw UTblException(2146, "", {std::string(word)});
        }
        break;
      }
      // These set no part of the result. As many characters are skipped as the token has in the
      // format, without comparing them, so a "/" in the text passes for a "-" in the format.
      case dfDDD: case dfDAY: case dfDY: case dfDW: case dfLiteral: reader.Skip(token.Text.size()); break;
      default: UnknownDateFormatType();
    }
  }
  // Unless year, month and day were all read, only the time is returned and any date part that was
  // read is dropped.
  if (year == 0 || month == 0 || day == 0) return rtl::EncodeTime(hour, minute, second, msec);
  return rtl::EncodeDateTime(year, month, day, hour, minute, second, msec);
}

std::int32_t TDateFormater::GetResultSize() const {
  std::int32_t size = 0;
  for (const TDateFormatToken& token : Tokens) {
    // Element ids lie below dfLiteral and index the width table directly, so a new element needs
    // its width at the same position. The sum is an upper bound: literals add their exact length,
    // elements their widest text.
    if (token.Kind < dfLiteral) {
      size += kElementWidths[token.Kind];
    } else if (token.Kind == dfLiteral) {
      size += static_cast<std::int32_t>(token.Text.size());
    } else {
      UnknownDateFormatType();
    }
  }
  return size;
}

}  // namespace db

// Truth values and compact date/time texts. The writers build their fixed
// digit patterns by hand from the decoded parts (a value that cannot be
// decoded writes zeros); the readers cut the text at fixed positions and
// fall back to a default instead of raising, because they read file names,
// keys and operator input where a bad value must not stop the program.
#include "kxlib/str/str_bool_date.h"

#include <array>
#include <cstdint>

#include "kxlib/str/decimal_int.h"
#include "kxlib/base/kx_state.h"
#include "rtl/date_format.h"
#include "rtl/strutils.h"

namespace kx {

namespace {

const StrState& Texts() { return State().Str; }

// value with leading zeros to `width` digits (value is 0..9999 here).
void AppendDigits(std::string& out, int value, int width) {
  std::string digits = rtl::IntToStr(value);
  if (static_cast<int>(digits.size()) < width) out.append(width - digits.size(), '0');
  out += digits;
}

struct Parts {
  rtl::DateParts date;
  rtl::TimeParts time;
};

// Zeros for a value outside the representable years.
Parts Split(TDateTime value) {
  Parts p;
  if (!rtl::TryDecodeDate(value, p.date)) p.date = {};
  if (!rtl::TryDecodeTime(value, p.time)) p.time = {};
  return p;
}

TDateTime DefaultDate() {
  TDateTime d = 0;
  rtl::TryEncodeDate(2099, 12, 31, d);
  return d;
}

}  // namespace

bool istrue(std::string_view text) {
  static constexpr std::array<const char*, 14> kTrueWords{
      "yes", "true", "ja",     "on",    "pass", "1",    "-1",
      "ein", "wahr", "active", "aktiv", "IO",   "I.O.", "OK"};
  const std::string t = rtl::Trim(text);
  if (t.empty()) return false;
  for (const char* word : kTrueWords) {
    if (rtl::SameText(t, word)) return true;
  }
  return false;
}

std::string Bool2str(bool b) { return b ? Texts().True_String : Texts().False_String; }
std::string Bool2Passfail(bool b) { return b ? Texts().Pass_String : Texts().fail_String; }
std::string Bool2aktiv(bool b) { return b ? Texts().Aktiv_String : Texts().Inaktiv_String; }
std::string Bool2LocStr(bool b) { return b ? Texts().Wahr_String : Texts().Falsch_String; }
std::string Bool2ONOFF(bool b) { return b ? Texts().ein_String : Texts().aus_String; }

std::string booltoStr(bool b) {
  return Texts().uselocalizedBoolean ? Bool2LocStr(b) : Bool2str(b);
}

std::string bool2IntChar(bool b) { return b ? "1" : "0"; }
int Bool2Int(bool b) { return b ? 1 : 0; }
std::string efc(bool b) { return b ? "0" : "1"; }

std::string strbool(bool b, std::string_view f, std::string_view t) {
  return std::string(b ? t : f);
}

int intbool(bool b, int f, int t) { return b ? t : f; }

bool testbitString(std::string_view text, int p) {
  if (p < 1 || static_cast<std::size_t>(p) > text.size()) return false;
  switch (text[static_cast<std::size_t>(p) - 1]) {
    case '1': case 'J': case 'T': case 'Y': case 'j': case 't': case 'y':
      return true;
    default:
      return false;
  }
}

std::string DateToDateString(TDateTime value) {
  const Parts p = Split(value);
  std::string r;
  AppendDigits(r, p.date.Day, 2);
  AppendDigits(r, p.date.Month, 2);
  AppendDigits(r, p.date.Year, 4);
  return r;
}

std::string DateToYYYYMMDD(TDateTime value) {
  const Parts p = Split(value);
  std::string r;
  AppendDigits(r, p.date.Year, 4);
  AppendDigits(r, p.date.Month, 2);
  AppendDigits(r, p.date.Day, 2);
  return r;
}

std::string DateTimeToDateTimestring(TDateTime value) {
  const Parts p = Split(value);
  std::string r;
  AppendDigits(r, p.date.Year % 100, 2);
  AppendDigits(r, p.date.Month, 2);
  AppendDigits(r, p.date.Day, 2);
  AppendDigits(r, p.time.Hour, 2);
  AppendDigits(r, p.time.Min, 2);
  AppendDigits(r, p.time.Sec, 2);
  return r;
}

// "yy.mm.dd hh:nn:ss" from 1.0 on, else "hh:nn:ss:zzz"; ":" is the process
// time separator.
std::string Time2Str(TDateTime value) {
  const char sep = rtl::GlobalFormatSettings().TimeSeparator;
  const Parts p = Split(value);
  std::string r;
  if (value >= 1.0) {
    AppendDigits(r, p.date.Year % 100, 2);
    r += '.';
    AppendDigits(r, p.date.Month, 2);
    r += '.';
    AppendDigits(r, p.date.Day, 2);
    r += ' ';
  }
  AppendDigits(r, p.time.Hour, 2);
  r += sep;
  AppendDigits(r, p.time.Min, 2);
  r += sep;
  AppendDigits(r, p.time.Sec, 2);
  if (!(value >= 1.0)) {
    r += sep;
    AppendDigits(r, p.time.MSec, 3);
  }
  return r;
}

// yyyymmdd or yymmdd, cut at fixed positions of the untrimmed text.
TDateTime strtodate(std::string_view text) {
  const TDateTime fallback = DefaultDate();
  if (rtl::Trim(text).empty() || text == "000000" || text == "00000000" || text == "0") {
    return fallback;
  }
  const std::string t = text.size() == 6 ? "20" + std::string(text) : std::string(text);
  int year = 0, month = 0, day = 0;
  if (!ReadDecimalInt(rtl::Copy(t, 1, 4), year) || !ReadDecimalInt(rtl::Copy(t, 5, 2), month) ||
      !ReadDecimalInt(rtl::Copy(t, 7, 2), day)) {
    return fallback;
  }
  TDateTime result = 0;
  return rtl::TryEncodeDate(year, month, day, result) ? result : fallback;
}

// hhmmss; anything unreadable is midnight.
TDateTime strtotime(std::string_view text) {
  if (rtl::Trim(text).empty() || text == "000000" || text == "0") return 0;
  int hour = 0, min = 0, sec = 0;
  if (!ReadDecimalInt(rtl::Copy(text, 1, 2), hour) || !ReadDecimalInt(rtl::Copy(text, 3, 2), min) ||
      !ReadDecimalInt(rtl::Copy(text, 5, 2), sec)) {
    return 0;
  }
  TDateTime result = 0;
  return rtl::TryEncodeTime(hour, min, sec, 0, result) ? result : 0;
}

// The locale's form first, then day.month.year hh:nn:ss with a private copy
// of the settings (the process-wide ones stay untouched), else now.
TDateTime str2datetime(std::string_view text) {
  TDateTime result = 0;
  if (rtl::TryStrToDateTime(text, result, rtl::GlobalFormatSettings())) return result;
  rtl::FormatSettings german = rtl::GlobalFormatSettings();
  german.DateSeparator = '.';
  german.TimeSeparator = ':';
  german.ShortDateFormat = "dd.MM.yyyy";
  german.LongTimeFormat = "hh:nn:ss";
  german.ShortTimeFormat = "hh:nn";
  if (rtl::TryStrToDateTime(text, result, german)) return result;
  return rtl::Now();
}

}  // namespace kx

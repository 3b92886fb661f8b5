// Date-time texts. FormatDateTime walks the format once, left to right, with
// an index that never passes the end; the specifiers that expand to other
// formats (c, ddddd, dddddd, t, tt) nest at most kMaxNesting deep, so a
// ShortDateFormat that names itself cannot recurse. The value is decoded
// once; an undecodable value formats as zeros and empty names. An empty
// format means "c".
// The readers scan numbers in the short date format's d/m/y order, blanks
// (spaces) around numbers and separators allowed.
#include "rtl/date_format.h"

#include <array>
#include <charconv>

#include "rtl/datetime.h"
#include "rtl/exceptions.h"
#include "rtl/strutils.h"

namespace rtl {

namespace {

// FormatDateTime starts at level 0, so one expansion runs at level 1 and anything it tries to
// expand itself adds nothing.
constexpr int kMaxNesting = 2;

bool IsSpecifierLetter(char upper) {
  switch (upper) {
    case 'A': case 'C': case 'D': case 'H': case 'M': case 'N':
    case 'S': case 'T': case 'Y': case 'Z':
      return true;
    default:
      return false;
  }
}

// at must not exceed s.size(), or the unsigned subtraction wraps; the callers pass positions
// within the text or at its end.
bool StartsWithText(std::string_view s, std::size_t at, std::string_view prefix) {
  return s.size() - at >= prefix.size() && SameText(s.substr(at, prefix.size()), prefix);
}

class DateFormatter {
 public:
  DateFormatter(TDateTime value, const FormatSettings& fs) : fs_(fs) {
    TryDecodeDate(value, date_);
    TryDecodeTime(value, time_);
    // Year 0 marks a failed decode. The day of the week then stays 0, and Name gets index -1 and
    // writes nothing.
    if (date_.Year != 0) dayOfWeek_ = DayOfWeek(value);
  }

  // Each round takes one character, then the case decides how much more of f it consumes. Nested
  // calls append to the same out_, but have their own lastToken and 12-hour flag.
  void Append(std::string_view f, int level) {
    if (level >= kMaxNesting) return;
    char lastToken = ' ';
    bool use12Hour = false;
    std::size_t i = 0;
    while (i < f.size()) {
      const char starter = f[i++];
      char token = UpCase(starter);
      if (IsSpecifierLetter(token)) {
        // An M right after an hour means minutes, as in "hh:mm". Separators and quoted text don't
        // touch lastToken, so the colon doesn't break the link. The token is then remembered as N,
        // so a later M is a month again.
        if (token == 'M' && lastToken == 'H') token = 'N';
        lastToken = token;
      }
      // The run of the same letter (either case) that starts here.
      const auto count = [&] {
        std::size_t n = 1;
        // Compares with the starter, not the token, which may have been changed from M to N.
        // Counting also moves i past the run, so it must be called just once per specifier.
        for (; i < f.size() && UpCase(f[i]) == UpCase(starter); ++i) ++n;
        return n;
      };
      switch (token) {
        case 'Y':
          // For 2005, "y" and "yy" both give "05", and three or more letters give "2005". Number
          // never shortens a value, hence the remainder.
          if (count() <= 2) Number(date_.Year % 100, 2);
          else Number(date_.Year, 4);
          break;
        case 'M': {
          const std::size_t n = count();
          if (n <= 2) Number(date_.Month, static_cast<int>(n));
          else if (n == 3) Name(fs_.ShortMonthNames, date_.Month - 1);
          else Name(fs_.LongMonthNames, date_.Month - 1);
          break;
        }
        case 'D': {
          const std::size_t n = count();
          if (n <= 2) Number(date_.Day, static_cast<int>(n));
          else if (n == 3) Name(fs_.ShortDayNames, dayOfWeek_ - 1);
          else if (n == 4) Name(fs_.LongDayNames, dayOfWeek_ - 1);
          else if (n == 5) Append(fs_.ShortDateFormat, level + 1);
          else Append(fs_.LongDateFormat, level + 1);
          break;
        }
        case 'H': {
          const std::size_t n = count();
          // Looks ahead from behind the hour run, because the marker normally comes after the hour
          // it changes. Once set, the flag also holds for later hours in this format.
          use12Hour = use12Hour || AmPmFollows(f, i);
          int h = time_.Hour;
          if (use12Hour) {
            // Hour 0 becomes 12 and 13 becomes 1, while 12 stays 12 and is told apart only by the
            // marker.
            if (h == 0) h = 12;
            else if (h > 12) h -= 12;
          }
          Number(h, n > 2 ? 2 : static_cast<int>(n));
          break;
        }
        case 'N': {
          const std::size_t n = count();
          Number(time_.Min, n > 2 ? 2 : static_cast<int>(n));
          break;
        }
        case 'S': {
          const std::size_t n = count();
          Number(time_.Sec, n > 2 ? 2 : static_cast<int>(n));
          break;
        }
        case 'Z': {
          const std::size_t n = count();
          // The letters only set the minimum width: 7 ms gives "7" with "z" and "007" with "zzz".
          Number(time_.MSec, n > 3 ? 3 : static_cast<int>(n));
          break;
        }
        case 'T':
          Append(count() == 1 ? fs_.ShortTimeFormat : fs_.LongTimeFormat, level + 1);
          break;
        case 'A': {
          const std::size_t at = i - 1;
          const bool pm = time_.Hour >= 12;
          if (StartsWithText(f, at, "am/pm")) {
            // The text is copied from the format and so keeps its case: "AM/PM" gives "PM",
            // "am/pm" gives "pm". Only "ampm" uses the strings of the settings.
            out_.append(f.substr(pm ? at + 3 : at, 2));
            i = at + 5;
            use12Hour = true;
          } else if (StartsWithText(f, at, "a/p")) {
            out_.append(f.substr(pm ? at + 2 : at, 1));
            i = at + 3;
            use12Hour = true;
          } else if (StartsWithText(f, at, "ampm")) {
            out_.append(pm ? fs_.TimePMString : fs_.TimeAMString);
            i = at + 4;
            use12Hour = true;
          } else {
            out_.push_back(starter);
          }
          break;
        }
        case 'C':
          // Called only to skip the run, so "cc" expands once.
          count();
          Append(fs_.ShortDateFormat, level + 1);
          // At exactly midnight the time is left out and only the date is written.
          if (time_.Hour != 0 || time_.Min != 0 || time_.Sec != 0 || time_.MSec != 0) {
            out_.push_back(' ');
            Append(fs_.LongTimeFormat, level + 1);
          }
          break;
        case '/':
          if (fs_.DateSeparator != '\0') out_.push_back(fs_.DateSeparator);
          break;
        case ':':
          if (fs_.TimeSeparator != '\0') out_.push_back(fs_.TimeSeparator);
          break;
        case '\'':
        case '"': {
          // Quoted text ends only at the same kind of quote, so the other kind can appear inside
          // it. Without a closing quote it runs to the end of the format.
          const std::size_t start = i;
          while (i < f.size() && f[i] != starter) ++i;
          out_.append(f.substr(start, i - start));
          if (i < f.size()) ++i;  // the closing quote
          break;
        }
        default:
          out_.push_back(starter);
          break;
      }
    }
  }

  std::string Take() { return std::move(out_); }

 private:
  // Whether an am/pm, a/p or ampm follows before the next hour specifier.
  static bool AmPmFollows(std::string_view f, std::size_t from) {
    bool quoted = false;
    for (std::size_t p = from; p < f.size(); ++p) {
      const char c = f[p];
      if (c == '\'' || c == '"') {
        quoted = !quoted;
      } else if (!quoted && (c == 'a' || c == 'A')) {
        return StartsWithText(f, p, "am/pm") || StartsWithText(f, p, "a/p") ||
               StartsWithText(f, p, "ampm");
      } else if (!quoted && (c == 'h' || c == 'H')) {
        return false;
      }
    }
    return false;
  }

  void Number(int value, int digits) {
    std::array<char, 16> buf{};
    const auto res = std::to_chars(buf.data(), buf.data() + buf.size(), value);
    const auto len = static_cast<int>(res.ptr - buf.data());
    // Pads with zeros up to the wanted width but never cuts: 5 with two digits gives "05", 123
    // stays "123".
    if (len < digits) out_.append(static_cast<std::size_t>(digits - len), '0');
    out_.append(buf.data(), res.ptr);
  }

  template <std::size_t N>
  void Name(const std::array<std::string, N>& names, int index) {
    // Month 0 or an unknown day arrives as index -1 and adds nothing.
    if (index >= 0 && static_cast<std::size_t>(index) < N) out_ += names[static_cast<std::size_t>(index)];
  }

  const FormatSettings& fs_;
  DateParts date_;
  TimeParts time_;
  int dayOfWeek_ = 0;  // 0 when the value has no valid date
  std::string out_;
};

// Reads numbers, separators and words off a text; blanks are spaces.
class Scanner {
 public:
  explicit Scanner(std::string_view s) : s_(s) {}

  void Blanks() {
    while (pos_ < s_.size() && s_[pos_] == ' ') ++pos_;
  }
  bool AtEnd() const { return pos_ >= s_.size(); }
  // Looks back at the character before the position, so it still works after Blanks has skipped
  // the gap.
  bool AfterBlank() const { return pos_ > 0 && s_[pos_ - 1] == ' '; }

  // Digits up to a value of four digits; `length` counts the digits read.
  bool Number(int& value, std::size_t& length) {
    Blanks();
    const std::size_t start = pos_;
    // Reading stops once the value reaches 1000, so it never exceeds 9999 and can't overflow.
    // "20240305" yields 2024 and leaves "0305" for the next read.
    int n = 0;
    while (pos_ < s_.size() && IsDigit(s_[pos_]) && n < 1000) n = n * 10 + (s_[pos_++] - '0');
    if (pos_ == start) return false;
    value = n;
    length = pos_ - start;
    return true;
  }
  bool Number(int& value) {
    std::size_t length = 0;
    return Number(value, length);
  }

  bool Char(char c) {
    Blanks();
    if (pos_ < s_.size() && s_[pos_] == c) {
      ++pos_;
      return true;
    }
    return false;
  }

  // A non-empty word, ignoring ASCII case.
  bool Word(std::string_view word) {
    Blanks();
    // An empty word would match anywhere, so a blank AM or PM string in the settings is refused
    // here.
    if (word.empty() || !StartsWithText(s_, pos_, word)) return false;
    pos_ += word.size();
    return true;
  }

 private:
  std::string_view s_;
  std::size_t pos_ = 0;
};

enum class DateOrder { MDY, DMY, YMD };

// The order of the first day, month or year letter of the short date format.
DateOrder OrderOf(std::string_view format) {
  // "dd.mm.yyyy" meets a D first and gives DMY; a format without any of the three letters falls
  // back to MDY.
  for (char c : format) {
    switch (UpCase(c)) {
      case 'Y': return DateOrder::YMD;
      case 'M': return DateOrder::MDY;
      case 'D': return DateOrder::DMY;
      default: break;
    }
  }
  return DateOrder::MDY;
}

int CurrentYear() {
  DateParts p;
  TryDecodeDate(Now(), p);
  return p.Year;  // 0 when the clock gives no valid date
}

bool ScanDate(Scanner& sc, const FormatSettings& fs, TDateTime& date) {
  const DateOrder order = OrderOf(fs.ShortDateFormat);
  int n1 = 0, n2 = 0, n3 = 0;
  std::size_t len1 = 0, len3 = 0;
  // The date needs at least two numbers with a separator between them. On failure the scanner
  // stays where it stopped, so callers must start over with a new one.
  if (!(sc.Number(n1, len1) && sc.Char(fs.DateSeparator) && sc.Number(n2))) return false;
  long long year = 0;
  int month = 0, day = 0;
  if (sc.Char(fs.DateSeparator)) {
    if (!sc.Number(n3, len3)) return false;
    std::size_t yearLength = len3;
    switch (order) {
      case DateOrder::MDY: year = n3; month = n1; day = n2; break;
      case DateOrder::DMY: year = n3; month = n2; day = n1; break;
      case DateOrder::YMD: year = n1; month = n2; day = n3; yearLength = len1; break;
    }
    // Counts typed digits, not the value: "24" is completed to a full year, while "0024" stays
    // year 24.
    if (yearLength <= 2) {
      // Into the 100 years that start `window` years before the current one.
      const int current = CurrentYear();
      if (current == 0) return false;
      const long long window = fs.TwoDigitYearCenturyWindow;
      const long long centuryBase = current - window;
      // With the current year 2024 and a window of 50, centuryBase is 1974 and 1900 is added
      // first. "80" gives 1980; "24" gives 1924, which lies before 1974 and moves on to 2024. With
      // a window of 0 the year stays in the current century.
      year += centuryBase / 100 * 100;
      if (window > 0 && year < centuryBase) year += 100;
    }
  } else {
    // With two numbers the current year is assumed. In year-first order they are read as month and
    // day, the same as in month-first order.
    year = CurrentYear();
    if (order == DateOrder::DMY) {
      day = n1;
      month = n2;
    } else {
      month = n1;
      day = n2;
    }
  }
  sc.Char(fs.DateSeparator);  // "5.3.2024." is a date too
  sc.Blanks();
  // The range is checked before the cast to int; it also refuses the 0 that CurrentYear returns
  // without a valid clock date.
  return year >= 1 && year <= 9999 && TryEncodeDate(static_cast<int>(year), month, day, date);
}

bool ScanTime(Scanner& sc, const FormatSettings& fs, TDateTime& time) {
  const auto am = [&] { return sc.Word(fs.TimeAMString) || sc.Word("AM"); };
  const auto pm = [&] { return sc.Word(fs.TimePMString) || sc.Word("PM"); };
  // The marker may stand before the hour or after the time; -1 means none has been found yet. The
  // words of the settings are tried before the English ones.
  int baseHour = am() ? 0 : pm() ? 12 : -1;
  int hour = 0, min = 0, sec = 0, msec = 0;
  if (!sc.Number(hour)) return false;
  if (sc.Char(fs.TimeSeparator)) {
    if (!sc.Number(min)) return false;
    if (sc.Char(fs.TimeSeparator)) {
      if (!sc.Number(sec)) return false;
      if (sc.Char(fs.DecimalSeparator) || sc.Char('.')) {
        // The digits are taken as a count of milliseconds, not as a fraction: "10:20:30.5" gives 5
        // ms.
        if (!sc.Number(msec)) return false;
      }
    }
  }
  if (baseHour < 0) baseHour = am() ? 0 : pm() ? 12 : -1;
  if (baseHour >= 0) {
    // With a marker only hours 1 to 12 are accepted: 12 AM becomes 0, 12 PM stays 12 and 1 PM
    // becomes 13.
    if (hour == 0 || hour > 12) return false;
    if (hour == 12) hour = 0;
    hour += baseHour;
  }
  // Trailing blanks are skipped so that the callers' AtEnd test passes.
  sc.Blanks();
  return TryEncodeTime(hour, min, sec, msec, time);
}

}  // namespace

std::string FormatDateTime(std::string_view format, TDateTime value, const FormatSettings& fs) {
  DateFormatter f(value, fs);
  f.Append(format.empty() ? std::string_view("c") : format, 0);
  return f.Take();
}

std::string FormatDateTime(std::string_view format, TDateTime value) {
  return FormatDateTime(format, value, GlobalFormatSettings());
}

std::string DateTimeToStr(TDateTime value, const FormatSettings& fs) { return FormatDateTime("c", value, fs); }
std::string DateTimeToStr(TDateTime value) { return DateTimeToStr(value, GlobalFormatSettings()); }

std::string DateToStr(TDateTime value, const FormatSettings& fs) {
  return FormatDateTime(fs.ShortDateFormat, value, fs);
}
std::string DateToStr(TDateTime value) { return DateToStr(value, GlobalFormatSettings()); }

std::string TimeToStr(TDateTime value, const FormatSettings& fs) {
  return FormatDateTime(fs.LongTimeFormat, value, fs);
}
std::string TimeToStr(TDateTime value) { return TimeToStr(value, GlobalFormatSettings()); }

bool TryStrToDate(std::string_view s, TDateTime& result, const FormatSettings& fs) {
  Scanner sc(s);
  TDateTime date = 0;
  // Cleared first, so a failed call leaves 0 and not the caller's old value.
  result = 0;
  if (!ScanDate(sc, fs, date) || !sc.AtEnd()) return false;
  result = date;
  return true;
}

bool TryStrToTime(std::string_view s, TDateTime& result, const FormatSettings& fs) {
  Scanner sc(s);
  TDateTime time = 0;
  result = 0;
  if (!ScanTime(sc, fs, time) || !sc.AtEnd()) return false;
  result = time;
  return true;
}

bool TryStrToDateTime(std::string_view s, TDateTime& result, const FormatSettings& fs) {
  Scanner sc(s);
  TDateTime date = 0;
  TDateTime time = 0;
  if (ScanDate(sc, fs, date)) {
    if (sc.AtEnd()) {
      result = date;
      return true;
    }
    // A blank must separate date and time. ScanDate has already skipped it, which is why the check
    // looks backwards.
    if (sc.AfterBlank() && ScanTime(sc, fs, time) && sc.AtEnd()) {
      // In a TDateTime the fraction counts away from zero, so for negative dates the time is
      // subtracted: day -1 at 06:00 is -1.25, not -0.75.
      result = date >= 0 ? date + time : date - time;
      return true;
    }
  }
  // Reads the whole text again from the start, since the scanner above may have used up part of
  // it.
  return TryStrToTime(s, result, fs);  // a time alone is a time on day 0
}

TDateTime StrToDate(std::string_view s, const FormatSettings& fs) {
  TDateTime r = 0;
  if (!TryStrToDate(s, r, fs)) throw InvalidDate(s);
  return r;
}
TDateTime StrToDate(std::string_view s) { return StrToDate(s, GlobalFormatSettings()); }

TDateTime StrToTime(std::string_view s, const FormatSettings& fs) {
  TDateTime r = 0;
  if (!TryStrToTime(s, r, fs)) throw InvalidTime(s);
  return r;
}
TDateTime StrToTime(std::string_view s) { return StrToTime(s, GlobalFormatSettings()); }

TDateTime StrToDateTime(std::string_view s, const FormatSettings& fs) {
  TDateTime r = 0;
  if (!TryStrToDateTime(s, r, fs)) throw InvalidDateTime(s);
  return r;
}
TDateTime StrToDateTime(std::string_view s) { return StrToDateTime(s, GlobalFormatSettings()); }

}  // namespace rtl

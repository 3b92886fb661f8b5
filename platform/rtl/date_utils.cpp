// Calendar arithmetic on the straight millisecond line. A value is turned
// into milliseconds once (TryDateTimeToMSecs, rounded to whole
// milliseconds), worked on in 64-bit integers and turned back
// (TryMSecsToDateTime); day numbers are those milliseconds floor-divided by
// a day. Counts are range-checked before they are multiplied, so no count
// can overflow into a valid-looking date.
#include "rtl/date_utils.h"

#include <array>
#include <charconv>
#include <string>

#include "rtl/exceptions.h"

namespace rtl {

namespace {

constexpr std::int64_t kMsPerDay = 86400000;
constexpr std::int64_t kMSecsPerHour = 3600000;
constexpr std::int64_t kMSecsPerMinute = 60000;
constexpr std::int64_t kMSecsPerWeek = 7 * kMsPerDay;
// Milliseconds from 0001-01-01 to 10000-01-01: no valid shift is longer.
constexpr std::int64_t kMaxSpan = 3652059 * kMsPerDay;
constexpr std::int64_t kUnixEpoch = 25569 * kMsPerDay;  // 1970-01-01

// Turns a failed conversion into InvalidDate carrying the offending number as text. The other
// helpers and most date functions here get their milliseconds through this call, so the range
// check happens before any arithmetic.
std::int64_t ToMSecs(TDateTime value) {
  std::int64_t ms = 0;
  if (!TryDateTimeToMSecs(value, ms)) {
    std::array<char, 32> buf{};
    const auto res = std::to_chars(buf.data(), buf.data() + buf.size(), value);
    throw InvalidDate(std::string(buf.data(), res.ptr));
  }
  return ms;
}

// Counterpart of ToMSecs for results: a sum that left years 1..9999 ends here as EConvertError, so
// callers may compute freely and leave the final range check to this call.
TDateTime FromMSecs(std::int64_t ms) {
  TDateTime r = 0;
  if (!TryMSecsToDateTime(ms, r)) throw EConvertError(msg::SDateEncodeError);
  return r;
}

// C++ division truncates toward zero, so a quotient with a remainder and operands of different
// sign is lowered by one. -1 ms divided by a day gives 0 and becomes -1: the last millisecond
// before day 0 belongs to day -1.
std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
  const std::int64_t q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

std::int64_t DayIndex(TDateTime value) { return FloorDiv(ToMSecs(value), kMsPerDay); }

// Milliseconds of the day a date value stands for (EncodeDate's results are whole days).
std::int64_t DateMSecs(int year, int month, int day) {
  // Whole days up to year 9999 are exact in a double, so the cast loses nothing. An impossible
  // date leaves EncodeDate as EConvertError.
  return static_cast<std::int64_t>(EncodeDate(year, month, day)) * kMsPerDay;
}

// The value is converted before the count is checked, so an invalid value is reported as
// InvalidDate even when the count is out of range too.
TDateTime Shift(TDateTime value, std::int64_t count, std::int64_t unit) {
  const std::int64_t ms = ToMSecs(value);
  // Dividing the limit by the unit avoids multiplying an unchecked count. After this test count *
  // unit is at most kMaxSpan in size, and adding ms stays far inside 64 bits.
  if (count > kMaxSpan / unit || count < -kMaxSpan / unit) throw EConvertError(msg::SDateEncodeError);
  return FromMSecs(ms + count * unit);
}

// Measures elapsed time, not calendar days crossed: 23:00 to 01:00 the next day is 7200000 ms,
// which DaysBetween turns into 0 and HoursBetween into 2.
std::int64_t Between(TDateTime now, TDateTime then) {
  const std::int64_t d = ToMSecs(now) - ToMSecs(then);
  return d < 0 ? -d : d;
}

int Sign(std::int64_t d) { return d < 0 ? -1 : (d > 0 ? 1 : 0); }

}  // namespace

int YearOf(TDateTime value) { return DecodeDate(value).Year; }
int MonthOf(TDateTime value) { return DecodeDate(value).Month; }
int DayOf(TDateTime value) { return DecodeDate(value).Day; }
// DecodeTime reports an out-of-range value as InvalidTime, where the date parts above raise
// InvalidDate.
int HourOf(TDateTime value) { return DecodeTime(value).Hour; }
int MinuteOf(TDateTime value) { return DecodeTime(value).Min; }
int SecondOf(TDateTime value) { return DecodeTime(value).Sec; }
int MilliSecondOf(TDateTime value) { return DecodeTime(value).MSec; }

// The inner % 7 can be negative before day 0, so 7 is added and the remainder taken again. Index
// -6 gives -1, then 6, and the result is 7, a Sunday.
int DayOfTheWeek(TDateTime value) {
  // Day index 0 (1899-12-30) was a Saturday.
  return static_cast<int>(((DayIndex(value) + 5) % 7 + 7) % 7) + 1;
}

int DayOfTheYear(TDateTime value) {
  const std::int64_t day = DayIndex(value);
  return static_cast<int>(day - DateMSecs(YearOf(value), 1, 1) / kMsPerDay) + 1;
}

int WeekOf(TDateTime value) {
  // The week belongs to the year of its Thursday.
  const std::int64_t thursday = DayIndex(value) + 4 - DayOfTheWeek(value);
  // The Thursday's day index is itself a whole TDateTime, so YearOf can read it. Friday 1 January
  // 2021 has its Thursday on 31 December 2020, 365 days after that year's start; 365 / 7 + 1 makes
  // it week 53.
  const int year = YearOf(static_cast<double>(thursday));
  return static_cast<int>((thursday - DateMSecs(year, 1, 1) / kMsPerDay) / 7) + 1;
}

std::int64_t DaysBetween(TDateTime now, TDateTime then) { return Between(now, then) / kMsPerDay; }
std::int64_t HoursBetween(TDateTime now, TDateTime then) { return Between(now, then) / kMSecsPerHour; }
std::int64_t MinutesBetween(TDateTime now, TDateTime then) { return Between(now, then) / kMSecsPerMinute; }
std::int64_t SecondsBetween(TDateTime now, TDateTime then) { return Between(now, then) / 1000; }
std::int64_t MilliSecondsBetween(TDateTime now, TDateTime then) { return Between(now, then); }

TDateTime IncYear(TDateTime value, std::int64_t years) {
  // Checked before the multiplication so that years * 12 cannot overflow; 10000 years are exactly
  // the 120000 months IncMonth accepts.
  if (years > 10000 || years < -10000) throw EConvertError(msg::SDateEncodeError);
  return IncMonth(value, years * 12);
}

TDateTime IncMonth(TDateTime value, std::int64_t months) {
  const std::int64_t ms = ToMSecs(value);
  // Floor division keeps this between 0 and 86399999 before day 0 as well, so it can simply be
  // added to the new day's milliseconds.
  const std::int64_t timeOfDay = ms - FloorDiv(ms, kMsPerDay) * kMsPerDay;
  if (months > 120000 || months < -120000) throw EConvertError(msg::SDateEncodeError);
  const DateParts p = DecodeDate(value);
  // Months are counted on one line with January as 0, so carrying into other years needs no
  // special case. 31 January 2024 plus one month is 24288 + 0 + 1 = 24289, giving year 2024, month
  // 2, and the day is cut to 29.
  const std::int64_t total = p.Year * 12LL + (p.Month - 1) + months;
  const std::int64_t year = FloorDiv(total, 12);
  if (year < 1 || year > 9999) throw EConvertError(msg::SDateEncodeError);
  const int y = static_cast<int>(year);
  const int m = static_cast<int>(total - year * 12) + 1;
  const int last = rtl::DaysInMonth(y, m);
  return FromMSecs(DateMSecs(y, m, p.Day < last ? p.Day : last) + timeOfDay);
}

TDateTime IncWeek(TDateTime value, std::int64_t weeks) { return Shift(value, weeks, kMSecsPerWeek); }
TDateTime IncDay(TDateTime value, std::int64_t days) { return Shift(value, days, kMsPerDay); }
TDateTime IncHour(TDateTime value, std::int64_t hours) { return Shift(value, hours, kMSecsPerHour); }
TDateTime IncMinute(TDateTime value, std::int64_t minutes) { return Shift(value, minutes, kMSecsPerMinute); }
TDateTime IncSecond(TDateTime value, std::int64_t seconds) { return Shift(value, seconds, 1000); }
TDateTime IncMilliSecond(TDateTime value, std::int64_t msecs) { return Shift(value, msecs, 1); }

TDateTime StartOfTheDay(TDateTime value) { return FromMSecs(DayIndex(value) * kMsPerDay); }
// The 1 is subtracted before FromMSecs checks the range. On 9999-12-31 the next day's start would
// be refused, but the millisecond before it is accepted.
TDateTime EndOfTheDay(TDateTime value) { return FromMSecs((DayIndex(value) + 1) * kMsPerDay - 1); }

TDateTime StartOfTheMonth(TDateTime value) {
  const DateParts p = DecodeDate(value);
  return FromMSecs(DateMSecs(p.Year, p.Month, 1));
}

TDateTime EndOfTheMonth(TDateTime value) {
  const DateParts p = DecodeDate(value);
  return FromMSecs(DateMSecs(p.Year, p.Month, rtl::DaysInMonth(p.Year, p.Month)) + kMsPerDay - 1);
}

TDateTime StartOfTheYear(TDateTime value) { return FromMSecs(DateMSecs(YearOf(value), 1, 1)); }
TDateTime EndOfTheYear(TDateTime value) { return FromMSecs(DateMSecs(YearOf(value), 12, 31) + kMsPerDay - 1); }

int DaysInMonth(TDateTime value) {
  const DateParts p = DecodeDate(value);
  return rtl::DaysInMonth(p.Year, p.Month);
}

int DaysInYear(TDateTime value) { return IsLeapYear(YearOf(value)) ? 366 : 365; }

bool IsSameDay(TDateTime value, TDateTime basis) { return DayIndex(value) == DayIndex(basis); }

// Each call reads the clock again, so Today() and Tomorrow() called on either side of midnight lie
// two days apart.
TDateTime Today() { return StartOfTheDay(Date()); }
TDateTime Yesterday() { return IncDay(Today(), -1); }
TDateTime Tomorrow() { return IncDay(Today(), 1); }

// No time zone is applied: the value is counted as it stands. Half a second before the epoch is
// -500 / 1000, which gives 0, the same as the epoch itself.
std::int64_t DateTimeToUnix(TDateTime value) { return (ToMSecs(value) - kUnixEpoch) / 1000; }

TDateTime UnixToDateTime(std::int64_t seconds) {
  // Bounds the count so that the multiplication cannot overflow; FromMSecs then decides whether
  // the moment lies in a valid year.
  if (seconds > kMaxSpan / 1000 || seconds < -kMaxSpan / 1000) throw EConvertError(msg::SDateEncodeError);
  return FromMSecs(kUnixEpoch + seconds * 1000);
}

bool IsValidDate(int year, int month, int day) {
  TDateTime r = 0;
  return TryEncodeDate(year, month, day, r);
}

bool IsValidTime(int hour, int min, int sec, int msec) {
  // TryEncodeTime refuses hour 24, so a caller that goes on to encode the time must handle this
  // accepted case itself.
  if (hour == 24) return min == 0 && sec == 0 && msec == 0;
  TDateTime r = 0;
  return TryEncodeTime(hour, min, sec, msec, r);
}

int CompareDate(TDateTime a, TDateTime b) { return Sign(DayIndex(a) - DayIndex(b)); }
// Compares rounded milliseconds, so doubles that differ by less than that can be equal. -0.25 and
// 0.25 also compare as 0, since both mean 06:00 on day 0.
int CompareDateTime(TDateTime a, TDateTime b) { return Sign(ToMSecs(a) - ToMSecs(b)); }

}  // namespace rtl

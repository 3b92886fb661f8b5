// TDateTime arithmetic. Every split of a value goes through SplitValue, which
// rounds to whole milliseconds in 64-bit integers, so the date and the time
// read from one value always agree (23:59:59.9996 is the next day's 00:00).
// Calendar math is proleptic Gregorian on day numbers that count 0001-01-01
// as day 1; 1899-12-30 (TDateTime 0) is day 693594.
#include "rtl/datetime.h"

#include <array>
#include <charconv>
#include <chrono>
#include <cmath>
#include <ctime>
#include <string>

#include "rtl/exceptions.h"

namespace rtl {

namespace {

constexpr std::int64_t kMSecsPerDay = 86400000;
constexpr std::int64_t kDateDelta = 693594;  // day number of 1899-12-30
constexpr std::int64_t kMinDays = -693593;   // 0001-01-01
constexpr std::int64_t kMaxDays = 2958465;   // 9999-12-31

// Row 0 is for common years and row 1 for leap years; columns are month - 1.
constexpr std::array<std::array<int, 12>, 2> kMonthDays{{
    {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31},
    {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31},
}};

// Whole days (truncated toward zero) and the milliseconds of the day.
struct Split {
  // A value between -1 and 0 has days 0, so its sign is lost here; msec stays within 0..86399999
  // for either sign.
  std::int64_t days = 0;
  std::int64_t msec = 0;
};

// False for values that are not finite or fall outside years 1..9999.
bool SplitValue(TDateTime value, Split& out) {
  // The bounds keep the product far inside the int64 range.
  if (!std::isfinite(value) || value < MinDateTime - 2 || value > MaxDateTime + 2) return false;
  const auto total = static_cast<std::int64_t>(std::round(value * MSecsPerDay));
  const std::int64_t days = total / kMSecsPerDay;
  // This is the exact range test; the one above is deliberately wider. -693593.25 lies below
  // MinDateTime yet is 06:00 on 0001-01-01, and a value just under the upper end may round up into
  // year 10000.
  if (days < kMinDays || days > kMaxDays) return false;
  const std::int64_t rest = total % kMSecsPerDay;
  out.days = days;
  // Before day 0 the fraction counts away from zero, so only its size matters: -1.25 gives days -1
  // and a rest of -21600000, which is 06:00.
  out.msec = rest < 0 ? -rest : rest;
  return true;
}

// Each division peels off whole cycles and leaves the days into the next smaller one. Day 0 starts
// as n = 693593: four 400-year cycles leave 109205, two centuries 36157, 24 four-year cycles 1093
// and two years 363, so the year is 1899 and the month loop ends at 30 December.
DateParts DayToDate(std::int64_t days) {
  // 0-based days since 0001-01-01, split into 400-, 100-, 4- and 1-year cycles.
  auto n = static_cast<int>(days + kDateDelta - 1);
  // A century is one day short of 25 four-year cycles because its last year is usually no leap
  // year; every fourth century gets that day back.
  constexpr int kD1 = 365, kD4 = 4 * kD1 + 1, kD100 = 25 * kD4 - 1, kD400 = 4 * kD100 + 1;
  int year = 400 * (n / kD400) + 1;
  n %= kD400;
  int i = n / kD100;
  if (i == 4) i = 3;  // the last day of a 400-year cycle
  year += 100 * i;
  n -= i * kD100;
  year += 4 * (n / kD4);
  n %= kD4;
  i = n / kD1;
  if (i == 4) i = 3;  // the last day of a leap year
  year += i;
  n -= i * kD1;
  // n is now the 0-based day of the year and smaller than the year's length, so the loop below
  // stops before it runs past December.
  const auto& table = kMonthDays[IsLeapYear(year) ? 1 : 0];
  int month = 0;
  while (n >= table[static_cast<std::size_t>(month)]) n -= table[static_cast<std::size_t>(month++)];
  return DateParts{year, month + 1, n + 1};
}

std::string ValueText(TDateTime value) {
  std::array<char, 32> buf{};
  const auto res = std::to_chars(buf.data(), buf.data() + buf.size(), value);
  return std::string(buf.data(), res.ptr);
}

}  // namespace

bool IsLeapYear(int year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

int DaysInMonth(int year, int month) {
  if (month < 1 || month > 12) return 0;
  return kMonthDays[IsLeapYear(year) ? 1 : 0][static_cast<std::size_t>(month - 1)];
}

bool TryEncodeDate(int year, int month, int day, TDateTime& result) {
  // DaysInMonth returns 0 for an invalid month, so every day fails the last test and the table is
  // never read out of bounds. On failure result keeps its old value.
  if (year < 1 || year > 9999 || day < 1 || day > DaysInMonth(year, month)) return false;
  const auto& table = kMonthDays[IsLeapYear(year) ? 1 : 0];
  std::int64_t dayOfYear = day;
  for (int m = 1; m < month; ++m) dayOfYear += table[static_cast<std::size_t>(m - 1)];
  const std::int64_t y = year - 1;
  // Days of the y full years before this one, with their leap days, then the day within the year.
  // For 1970-01-01, y is 1969: 718685 + 492 - 19 + 4 + 1 - 693594 = 25569.
  result = static_cast<double>(y * 365 + y / 4 - y / 100 + y / 400 + dayOfYear - kDateDelta);
  return true;
}

bool TryEncodeTime(int hour, int min, int sec, int msec, TDateTime& result) {
  if (hour < 0 || hour > 23 || min < 0 || min > 59 || sec < 0 || sec > 59 || msec < 0 || msec > 999)
    return false;
  // At most 86399999, so the encoded time stays below 1.0 and cannot push a date into the next
  // day.
  const std::int64_t ms = ((hour * 60LL + min) * 60 + sec) * 1000 + msec;
  result = static_cast<double>(ms) / MSecsPerDay;
  return true;
}

TDateTime EncodeDate(int year, int month, int day) {
  TDateTime r = 0;
  if (!TryEncodeDate(year, month, day, r)) throw EConvertError(msg::SDateEncodeError);
  return r;
}

TDateTime EncodeTime(int hour, int min, int sec, int msec) {
  TDateTime r = 0;
  if (!TryEncodeTime(hour, min, sec, msec, r)) throw EConvertError(msg::STimeEncodeError);
  return r;
}

TDateTime EncodeDateTime(int year, int month, int day, int hour, int min, int sec, int msec) {
  const TDateTime date = EncodeDate(year, month, day);
  const TDateTime time = EncodeTime(hour, min, sec, msec);
  // The time must move a negative date away from zero to match SplitValue: day -1 at 06:00 is
  // -1.25, whereas -0.75 would read as 18:00 on day 0.
  return date >= 0 ? date + time : date - time;
}

bool TryDecodeDate(TDateTime value, DateParts& result) {
  Split s;
  if (!SplitValue(value, s)) {
    result = DateParts{};
    return false;
  }
  result = DayToDate(s.days);
  return true;
}

bool TryDecodeTime(TDateTime value, TimeParts& result) {
  Split s;
  if (!SplitValue(value, s)) {
    result = TimeParts{};
    return false;
  }
  const auto ms = static_cast<int>(s.msec);
  // 45296789 ms splits into 12, 34, 56 and 789.
  result = TimeParts{ms / 3600000, ms / 60000 % 60, ms / 1000 % 60, ms % 1000};
  return true;
}

DateParts DecodeDate(TDateTime value) {
  DateParts r;
  if (!TryDecodeDate(value, r)) throw InvalidDate(ValueText(value));
  return r;
}

TimeParts DecodeTime(TDateTime value) {
  TimeParts r;
  if (!TryDecodeTime(value, r)) throw InvalidTime(ValueText(value));
  return r;
}

// The sum is at least 1 for every value SplitValue accepts, so the remainder is never negative.
// Day 0 gives 693594 % 7 = 6, hence 7 for Saturday.
int DayOfWeek(TDateTime value) {
  Split s;
  if (!SplitValue(value, s)) throw InvalidDate(ValueText(value));
  // Day 1 (0001-01-01) was a Monday.
  return static_cast<int>((s.days + kDateDelta) % 7) + 1;
}

bool TryDateTimeToMSecs(TDateTime value, std::int64_t& msecs) {
  Split s;
  if (!SplitValue(value, s)) return false;
  // msec is added even when days is negative, which turns the platform's mirrored fraction into a
  // straight line. -0.25 and 0.25 both become 21600000, so converting back yields 0.25 for either.
  msecs = s.days * kMSecsPerDay + s.msec;
  return true;
}

bool TryMSecsToDateTime(std::int64_t msecs, TDateTime& value) {
  constexpr std::int64_t kLow = kMinDays * kMSecsPerDay;
  // Exclusive limit: the first millisecond of 10000-01-01.
  constexpr std::int64_t kHigh = (kMaxDays + 1) * kMSecsPerDay;
  if (msecs < kLow || msecs >= kHigh) return false;
  // Floor division: the day the moment falls on, then the time into it.
  std::int64_t days = msecs / kMSecsPerDay;
  std::int64_t rest = msecs % kMSecsPerDay;
  if (rest < 0) {
    rest += kMSecsPerDay;
    --days;
  }
  const double time = static_cast<double>(rest) / MSecsPerDay;
  // Restores the mirrored form: -64800000 ms became day -1 with 21600000 ms into it, so the value
  // is -1 - 0.25 = -1.25.
  value = days >= 0 ? static_cast<double>(days) + time : static_cast<double>(days) - time;
  return true;
}

TDateTime Now() {
  // A clock set in State() replaces the system clock entirely, and its value is returned
  // unchecked.
  if (State().Clock) return State().Clock();
  using namespace std::chrono;
  const auto ms = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
  auto secs = ms / 1000;
  auto msec = ms % 1000;
  // Before 1970 the remainder is negative; borrowing a second keeps msec in 0..999, as
  // TryEncodeTime requires.
  if (msec < 0) {
    msec += 1000;
    --secs;
  }
  const auto t = static_cast<std::time_t>(secs);
  std::tm local{};
  if (localtime_r(&t, &local) == nullptr) return 0;
  TDateTime date = 0;
  TDateTime time = 0;
  const long long year = 1900LL + local.tm_year;
  // The year is tested while still a long long, so the cast to int cannot cut it. A leap second
  // reported as 60 is lowered to 59, which TryEncodeTime accepts.
  if (year < 1 || year > 9999 ||
      !TryEncodeDate(static_cast<int>(year), local.tm_mon + 1, local.tm_mday, date) ||
      !TryEncodeTime(local.tm_hour, local.tm_min, local.tm_sec > 59 ? 59 : local.tm_sec,
                     static_cast<int>(msec), time))
    return 0;
  return date >= 0 ? date + time : date - time;
}

TDateTime Date() {
  const TDateTime now = Now();
  Split s;
  // A replaced clock may return a value SplitValue refuses; the fraction is then just cut off.
  return SplitValue(now, s) ? static_cast<double>(s.days) : std::trunc(now);
}

// Reads the clock separately from Date(), so code needing a matching pair should split a single
// Now().
TDateTime Time() {
  Split s;
  return SplitValue(Now(), s) ? static_cast<double>(s.msec) / MSecsPerDay : 0.0;
}

}  // namespace rtl

// Calendar arithmetic on TDateTime: parts of a value, whole units between
// two values, shifting by units, the bounds of a day, month or year, Unix
// time and comparisons. Every computation runs on the straight millisecond
// line of TryDateTimeToMSecs, never on the raw double, so values before
// 1899-12-30 (whose time of day counts away from zero) and fractions a hair
// below a whole unit give the same answers as any other value.
// Values outside years 1..9999 raise InvalidDate; results outside them raise
// EConvertError with SDateEncodeError, as EncodeDate does.
#pragma once

#include <cstdint>

#include "rtl/datetime.h"

namespace rtl {

int YearOf(TDateTime value);         // 1..9999
int MonthOf(TDateTime value);        // 1..12
int DayOf(TDateTime value);          // day of the month, 1..31
int HourOf(TDateTime value);         // 0..23
int MinuteOf(TDateTime value);       // 0..59
int SecondOf(TDateTime value);       // 0..59
int MilliSecondOf(TDateTime value);  // 0..999
int DayOfTheWeek(TDateTime value);   // ISO 8601: 1 = Monday ... 7 = Sunday
int DayOfTheYear(TDateTime value);   // 1 = 1 January
// ISO 8601 week, 1..53: week 1 holds the year's first Thursday, so early
// January can be week 52 or 53 and late December week 1.
int WeekOf(TDateTime value);

// Whole units between two values, partial units dropped; never negative,
// the order of the arguments does not matter.
std::int64_t DaysBetween(TDateTime now, TDateTime then);
std::int64_t HoursBetween(TDateTime now, TDateTime then);
std::int64_t MinutesBetween(TDateTime now, TDateTime then);
std::int64_t SecondsBetween(TDateTime now, TDateTime then);
std::int64_t MilliSecondsBetween(TDateTime now, TDateTime then);

// The value moved by whole months or years, the time of day kept; a day
// beyond the target month's end becomes its last day (31 Jan + 1 month is
// 28 or 29 Feb).
TDateTime IncYear(TDateTime value, std::int64_t years = 1);
TDateTime IncMonth(TDateTime value, std::int64_t months = 1);
// The value moved by a fixed span of time (negative counts go back).
TDateTime IncWeek(TDateTime value, std::int64_t weeks = 1);
TDateTime IncDay(TDateTime value, std::int64_t days = 1);
TDateTime IncHour(TDateTime value, std::int64_t hours = 1);
TDateTime IncMinute(TDateTime value, std::int64_t minutes = 1);
TDateTime IncSecond(TDateTime value, std::int64_t seconds = 1);
TDateTime IncMilliSecond(TDateTime value, std::int64_t msecs = 1);

// First (00:00:00.000) and last (23:59:59.999) moment of the value's day, month or year.
TDateTime StartOfTheDay(TDateTime value);
TDateTime EndOfTheDay(TDateTime value);
TDateTime StartOfTheMonth(TDateTime value);
TDateTime EndOfTheMonth(TDateTime value);
TDateTime StartOfTheYear(TDateTime value);
TDateTime EndOfTheYear(TDateTime value);

int DaysInMonth(TDateTime value);  // days of the value's month, 28..31
int DaysInYear(TDateTime value);   // 365 or 366

// True when both values fall on the same calendar day.
bool IsSameDay(TDateTime value, TDateTime basis);

TDateTime Today();      // Date(): today at 00:00
TDateTime Yesterday();  // the day before Today()
TDateTime Tomorrow();   // the day after Today()

// Whole seconds since 1970-01-01 00:00, counted toward zero (negative before).
std::int64_t DateTimeToUnix(TDateTime value);
// The TDateTime of a Unix time in seconds.
TDateTime UnixToDateTime(std::int64_t seconds);

bool IsValidDate(int year, int month, int day);  // year 1..9999, a day of that month
// Hour 0..23, min and sec 0..59, msec 0..999; also 24:00:00.000, the end of a day.
bool IsValidTime(int hour, int min, int sec, int msec);

// -1, 0 or 1 as a lies before, on or after b: by calendar day, or to the millisecond.
int CompareDate(TDateTime a, TDateTime b);
int CompareDateTime(TDateTime a, TDateTime b);

}  // namespace rtl

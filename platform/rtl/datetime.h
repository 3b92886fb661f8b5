// TDateTime: days since 1899-12-30 as a double, the fraction the time of day.
// Splitting rounds to whole milliseconds first; the date part is the value
// truncated toward zero and the time part its absolute fraction, so -1.25 is
// 29 Dec 1899 06:00. Years 1 to 9999. A time of day stays below 1.0: 24:00
// is no valid time, so a date and a time always combine to the same day.
#pragma once

#include <cstdint>

#include "rtl/rtl_state.h"

namespace rtl {

inline constexpr double MSecsPerDay = 86400000.0;
// TDateTime of 0001-01-01 and of 9999-12-31 23:59:59.999.
inline constexpr double MinDateTime = -693593.0;
inline constexpr double MaxDateTime = 2958465.99999999;

bool IsLeapYear(int year);
int DaysInMonth(int year, int month);  // 0 for an invalid month

bool TryEncodeDate(int year, int month, int day, TDateTime& result);
bool TryEncodeTime(int hour, int min, int sec, int msec, TDateTime& result);
TDateTime EncodeDate(int year, int month, int day);  // EConvertError when invalid
// Hour 0..23, min and sec 0..59, msec 0..999.
TDateTime EncodeTime(int hour, int min, int sec, int msec);  // EConvertError when invalid
// A negative date-time combines as the platform does: date - time.
TDateTime EncodeDateTime(int year, int month, int day, int hour, int min, int sec, int msec);

struct DateParts {
  int Year = 0, Month = 0, Day = 0;
};
struct TimeParts {
  int Hour = 0, Min = 0, Sec = 0, MSec = 0;
};
// False (and zeros) for values outside years 1..9999 or not finite.
bool TryDecodeDate(TDateTime value, DateParts& result);
bool TryDecodeTime(TDateTime value, TimeParts& result);
DateParts DecodeDate(TDateTime value);  // EConvertError when out of range
TimeParts DecodeTime(TDateTime value);
// 1 = Sunday ... 7 = Saturday; EConvertError when out of range.
int DayOfWeek(TDateTime value);

// Milliseconds since 1899-12-30 00:00 on a straight time line, so -1.25
// (29 Dec 1899 06:00) lies 18 hours before 0; false when out of range.
bool TryDateTimeToMSecs(TDateTime value, std::int64_t& msecs);
// The inverse of TryDateTimeToMSecs; false outside years 1..9999.
bool TryMSecsToDateTime(std::int64_t msecs, TDateTime& value);

// Local time from State().Clock, else the system clock.
TDateTime Now();
TDateTime Date();  // Now() without its time
TDateTime Time();  // the time of day of Now()

}  // namespace rtl

// The small date routines of the SQL date functions and the English day and
// month names of DAYNAME and MONTHNAME. They take the engine's date-time
// values (days since 1899-12-30) and use the run-time library's calendar;
// values outside years 1 to 9999 raise its EConvertError.
#pragma once

#include <array>
#include <string_view>

#include "rtl/datetime.h"

namespace db {

// "Sunday" ... "Saturday", indexed by the Sunday-first day of the week - 1.
inline constexpr std::array<std::string_view, 7> EnglishDayNames = {
    "Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
// "January" ... "December", indexed by the month - 1.
inline constexpr std::array<std::string_view, 12> EnglishMonthNames = {
    "January", "February", "March",     "April",   "May",      "June",
    "July",    "August",   "September", "October", "November", "December"};

int DateYear(rtl::TDateTime value);                // the year
rtl::TDateTime DateYearStart(rtl::TDateTime value);  // 1 January of the value's year, 00:00
int DateDayOfYear(rtl::TDateTime value);           // 1 for 1 January
int DateMonth(rtl::TDateTime value);               // 1 .. 12
int DateWeekdayMondayFirst(rtl::TDateTime value);  // Monday 1 ... Sunday 7
int DateWeekdaySundayFirst(rtl::TDateTime value);  // Sunday 1 ... Saturday 7
int DateHour(rtl::TDateTime value);                // 0 .. 23

}  // namespace db

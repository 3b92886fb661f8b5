// FormatSettings: the separators, date/time formats and names that number and
// date conversions use. Every conversion takes one explicitly; the
// process-wide instance lives in RtlState (rtl_state.h).
#pragma once

#include <array>
#include <string>

namespace rtl {

struct FormatSettings {
  char DecimalSeparator = '.';
  char ThousandSeparator = ',';  // '\0' means none
  char ListSeparator = ',';
  char DateSeparator = '/';
  char TimeSeparator = ':';
  std::string ShortDateFormat = "MM/dd/yyyy";
  std::string LongDateFormat = "dddd, MMMM d, yyyy";
  std::string ShortTimeFormat = "hh:nn";
  std::string LongTimeFormat = "hh:nn:ss";
  std::string TimeAMString = "AM";
  std::string TimePMString = "PM";
  std::array<std::string, 12> ShortMonthNames{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                               "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::array<std::string, 12> LongMonthNames{"January", "February", "March",     "April",
                                              "May",     "June",     "July",      "August",
                                              "September", "October", "November", "December"};
  // Index 0 is Sunday, as DayOfWeek() - 1.
  std::array<std::string, 7> ShortDayNames{"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  std::array<std::string, 7> LongDayNames{"Sunday",   "Monday", "Tuesday", "Wednesday",
                                          "Thursday", "Friday", "Saturday"};
  // Two-digit years fall into the 100 years ending `TwoDigitYearCenturyWindow`
  // years after the current year.
  int TwoDigitYearCenturyWindow = 50;
};

// Settings of a POSIX locale ("" = the environment's LC_NUMERIC/LC_TIME):
// decimal and thousands separators from the numeric radix and grouping
// character, date order, separators and names from LC_TIME; the list
// separator is ';' when the decimal separator is ',' and ',' otherwise.
// An unknown locale gives the "C" settings.
FormatSettings FormatSettingsFromLocale(const char* localeName = "");

}  // namespace rtl

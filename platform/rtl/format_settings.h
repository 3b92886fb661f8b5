// FormatSettings: the separators, date/time formats and names that number and
// date conversions use. Every conversion takes one explicitly; the
// process-wide instance lives in RtlState (rtl_state.h).
#pragma once

#include <array>
#include <string>
#include <string_view>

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
  // Currency amounts (FloatToStrF ffCurrency): the symbol and where it stands,
  // for positive amounts 0 "$1", 1 "1$", 2 "$ 1", 3 "1 $"; for negative ones
  // 0 "($1)", 1 "-$1", 2 "$-1", 3 "$1-", 4 "(1$)", 5 "-1$", 6 "1-$", 7 "1$-",
  // 8 "-1 $", 9 "-$ 1", 10 "1 $-", 11 "$ 1-", 12 "$ -1", 13 "1- $", 14 "($ 1)", 15 "(1 $)".
  std::string CurrencyString = "$";
  int CurrencyFormat = 0;
  int NegCurrFormat = 0;
  // Two-digit years fall into the 100 years ending `TwoDigitYearCenturyWindow`
  // years after the current year.
  int TwoDigitYearCenturyWindow = 50;
};

// Settings of a POSIX locale ("" = the environment's LC_NUMERIC/LC_TIME):
// decimal and thousands separators from the numeric radix and grouping
// character, date order, separators and names from LC_TIME; the list
// separator is ';' when the decimal separator is ',' and ',' otherwise.
// Names are converted from the locale's codeset to Windows-1252; a separator
// that is not one Windows-1252 character falls back to the "C" locale's one.
// The currency symbol and its places come from LC_MONETARY when the locale
// has a symbol. An unknown locale (or nullptr) gives the "C" settings.
FormatSettings FormatSettingsFromLocale(const char* localeName = "");

// The short date format and date separator that a strftime date format
// (Windows-1252 text) stands for: "%d.%m.%Y" -> "dd.MM.yyyy" and '.'. Blanks
// around a separator are dropped ("%Y. %m. %d." -> "yyyy.MM.dd"); fields
// without a one-character separator (a letter, quote or '?' does not count)
// are joined by "/" with DateSeparator '/'. Left as they are when the
// format lacks a numeric day, month or year or holds one twice.
void ApplyPosixDateFormat(std::string_view dateFormat, FormatSettings& fs);
// The time separator of a strftime time format: "%H.%M.%S" -> '.'; ':' when
// it has none that is one character.
void ApplyPosixTimeFormat(std::string_view timeFormat, FormatSettings& fs);

}  // namespace rtl

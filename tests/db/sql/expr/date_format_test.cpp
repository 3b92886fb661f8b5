// TDateFormater: cutting formats (longest element first, quotes, unclosed
// quotes), TOSTRING of every element with the noon and midnight rule,
// widths, TODATE with Roman months, two-digit years, quarters, month names
// (the program's, pinned German ones, and English), AM/PM and its error
// 2146, the zero day, conversion errors; the date routines and English names.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "db/sql/expr/date_formater.h"
#include "db/sql/expr/date_routines.h"
#include "db/storage/support/engine_fixture.h"
#include "rtl/date_format.h"
#include "rtl/datetime.h"
#include "rtl/rtl_state.h"

namespace db::testing {
namespace {

// Checks date formats in both directions and the small date routines beside them. DfTokens shows
// how a format is cut, direct DateTimeToText calls show how a date is written, mostly for
// kDfSample, and DfRead reads a text back and turns either a date or an error into one comparable
// string. The expected names are English unless PinGermanNames has run; it changes the
// program-wide settings, so a test has to call it before it formats or reads German names.
class DateFormat : public EngineTest {
 protected:
  // German names and dd.MM.yyyy, set by hand so no system locale is needed.
  static void PinGermanNames() {
    // Taken by reference, so the assignments below change the global settings themselves and not a
    // copy.
    rtl::FormatSettings& fs = rtl::GlobalFormatSettings();
    // \xE4 is one byte, the a-umlaut of a single-byte Western code page. A hex escape runs on as
    // long as hex digits follow, so it ends here only because "r" is not one; before a letter from
    // a to f the string would have to be split.
    fs.LongMonthNames = {"Januar", "Februar", "M\xE4rz",    "April",    "Mai",      "Juni",
                         "Juli",   "August",  "September", "Oktober", "November", "Dezember"};
    fs.ShortMonthNames = {"Jan", "Feb", "Mrz", "Apr", "Mai", "Jun", "Jul", "Aug", "Sep", "Okt", "Nov", "Dez"};
    // Day lists start with Sunday: Tuesday is the third entry, index 2.
    fs.LongDayNames = {"Sonntag", "Montag", "Dienstag", "Mittwoch", "Donnerstag", "Freitag", "Samstag"};
    fs.ShortDayNames = {"So", "Mo", "Di", "Mi", "Do", "Fr", "Sa"};
  }
};

// 2024-09-05 (a Thursday) 14:07:03.045.
const rtl::TDateTime kDfSample = rtl::EncodeDateTime(2024, 9, 5, 14, 7, 3, 45);

// The kinds and texts of a format's tokens: "DD|'. '|MM".
std::string DfTokens(const std::string& format) {
  std::string text;
  // Tokens is a data member, so binding the loop to it keeps the temporary formatter alive until
  // the loop ends. A function returning a reference would not do that before C++23.
  for (const TDateFormatToken& token : TDateFormater(format).Tokens) {
    if (!text.empty()) text += "|";
    // Elements print their name from the table, so "yyyy" shows as YYYY. Literals go in quotes,
    // which keeps even an empty one visible as ''.
    text += token.Kind == dfLiteral ? "'" + token.Text + "'" : std::string(DateFormatElements[token.Kind]);
  }
  return text;
}

// TODATE as "yyyy-mm-dd hh:nn:ss.zzz", or the error.
std::string DfRead(const std::string& format, const std::string& text) {
  try {
    return rtl::FormatDateTime("yyyy-mm-dd hh:nn:ss.zzz", TDateFormater(format).TextToDateTime(text));
  } catch (const UTblException& e) {
    const std::string& message = e.Message();
    // Keeps the number and the message but cuts the native error suffix; where there is no suffix,
    // find gives npos and substr returns the whole message.
    return "#" + std::to_string(e.NativeError()) + " " + message.substr(0, message.find(" - Native error: "));
  } catch (const rtl::EConvertError& e) {
    return std::string("EConvertError ") + e.what();
  }
}

// At each position the longest element wins: HH24HH12HHH gives HH24, HH12, then HH, and the last H
// alone. Letters that start no element collect into a literal, so "AM" alone becomes the literal A
// and the element M.
TEST_F(DateFormat, FormatsCutIntoElementsAndLiterals) {
  const struct {
    const char* Format;
    const char* Tokens;
  } cases[] = {
      {"Day: DD", "DAY|': '|DD"},
      {"MONTH MON MM M", "MONTH|' '|MON|' '|MM|' '|M"},
      {"HH24HH12HHH", "HH24|HH12|HH|H"},
      {"DDDDD", "DDD|DD"},
      {"yyyy-mm-dd", "YYYY|'-'|MM|'-'|DD"},  // elements ignore case
      {"Date DD", "D|'ate '|DD"},
      {"'Date' DD", "'Date'|' '|DD"},
      {"\"it's\" DD", "'it's'|' '|DD"},
      {"DD''MM", "DD|''|MM"},                // two quotes: an empty literal
      {"DD 'Date MM", "DD|' '|'Date MM'"},   // unclosed: the rest is literal
      {"AMPM AM", "AMPM|' A'|M"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(DfTokens(c.Format), c.Tokens) << c.Format;
}

// Day 249 is the 244 days of January to August in a leap year plus 5. DW counts from Monday, so
// Thursday is 4. One-letter elements do not pad: Z writes 45 where ZZZ writes 045.
TEST_F(DateFormat, ToStringWritesEveryElement) {
  const struct {
    const char* Format;
    const char* Text;
  } cases[] = {
      {"YYYY-MM-DD HH24:NN:SS.ZZZ", "2024-09-05 14:07:03.045"},
      {"DD.RM.YY", "05.IX.24"},
      {"Q", "3"},
      {"HH:NN AMPM", "02:07 PM"},
      {"DDD", "249"},
      {"DW", "4"},
      {"YEAR M D H24 H12 H N S Z", "2024 9 5 14 2 2 7 3 45"},
      {"MONTH MON DAY DY", "September Sep Thursday Thu"},
      {"Date DD", "5ate 05"},
      {"'Date' DD", "Date 05"},
      {"DD 'Date MM", "05 Date MM"},
  };
  for (const auto& c : cases) EXPECT_EQ(TDateFormater(c.Format).DateTimeToText(kDfSample), c.Text) << c.Format;
}

// The written hour is the hour modulo 12, so 12:30 gives 00 with PM.
TEST_F(DateFormat, TwelveHourElementsCountNoonAndMidnightAsZero) {
  const TDateFormater formater("HH12 H12 HH H AMPM");
  EXPECT_EQ(formater.DateTimeToText(rtl::EncodeDateTime(2024, 9, 5, 12, 30, 0, 0)), "00 0 00 0 PM");
  EXPECT_EQ(formater.DateTimeToText(rtl::EncodeDateTime(2024, 9, 5, 0, 30, 0, 0)), "00 0 00 0 AM");
  EXPECT_EQ(formater.DateTimeToText(rtl::EncodeDateTime(2024, 9, 5, 23, 0, 0, 0)), "11 11 11 11 PM");
  // Reading mirrors this: PM adds 12 to the hour, so 00 becomes 12 and 11 becomes 23, while 12 PM
  // would be 24 and is refused.
  EXPECT_EQ(DfRead("HH:NN AMPM", "00:30 PM"), "1899-12-30 12:30:00.000");
  EXPECT_EQ(DfRead("HH:NN AMPM", "00:30 am"), "1899-12-30 00:30:00.000");
  EXPECT_EQ(DfRead("HH:NN AMPM", "11:30 pM"), "1899-12-30 23:30:00.000");
  EXPECT_EQ(DfRead("HH:NN AMPM", "12:30 PM").substr(0, 13), "EConvertError");  // hour 24
}

TEST_F(DateFormat, WidthsAreTheWidestTexts) {
  EXPECT_EQ(TDateFormater("DD.MM.YYYY").GetResultSize(), 10);
  EXPECT_EQ(TDateFormater("MONTH YYYY").GetResultSize(), 14);
  EXPECT_EQ(TDateFormater("RM").GetResultSize(), 4);
  EXPECT_EQ(TDateFormater("DAY").GetResultSize(), 12);
  // Quotes take no width, and the unclosed one at the end adds nothing to the three letters.
  EXPECT_EQ(TDateFormater("'lit''").GetResultSize(), 3);
  // Every element once (4+2+4+1+9+3+2+2+4+3+2+12+3+2+2+2+2+2+2+2+2+2+2+2+2+3+3+2)
  // and a "/" after each.
  std::string all;
  // The slash keeps neighbouring names from being cut as one longer element. A new element changes
  // both numbers of the sum below.
  for (const std::string_view name : DateFormatElements) all += std::string(name) + "/";
  EXPECT_EQ(TDateFormater(all).GetResultSize(), 83 + 28);
}

// Two-digit years up to 29 fall in 20xx, and from 30 in 19xx. Q supplies the first month of its
// quarter, so quarter 2 with day 01 is 1 April. Without a day the date part stays the zero day,
// even if a year was read. Z reads a whole number of milliseconds: "45" is .045, not .450.
TEST_F(DateFormat, ToDateReadsEveryElement) {
  const struct {
    const char* Format;
    const char* Text;
    const char* Result;
  } cases[] = {
      {"DD.RM.YY", "05.IX.24", "2024-09-05 00:00:00.000"},
      {"DD.RM.YY", "05.IV.24", "2024-04-05 00:00:00.000"},
      {"DD.RM.YYYY", "05.VIII.2024", "2024-08-05 00:00:00.000"},
      {"DD.RM.YYYY", "05.XII.2024", "2024-12-05 00:00:00.000"},
      {"DD.RM.YYYY", "05.VI.2024", "2024-06-05 00:00:00.000"},
      {"DD.MM.YY", "31.12.29", "2029-12-31 00:00:00.000"},
      {"DD.MM.YY", "01.01.30", "1930-01-01 00:00:00.000"},
      {"YYYY Q DD", "2024 2 01", "2024-04-01 00:00:00.000"},
      {"YYYY Q DD", "2024 1 15", "2024-01-15 00:00:00.000"},
      {"YYYY Q", "2024 1", "1899-12-30 00:00:00.000"},  // no day: the zero day
      {"HH24:NN", "14:07", "1899-12-30 14:07:00.000"},
      {"YYYY-M-D H:N:S.Z", "2024-9-5 4:7:3.45", "2024-09-05 04:07:03.045"},
      {"YYYY-MM-DD HH24:NN:SS.ZZZ", "2024-09-05 14:07:03.045", "2024-09-05 14:07:03.045"},
      {"DD-MON-YYYY", "05-Sep-2024", "2024-09-05 00:00:00.000"},
      {"DD-MON-YYYY", "05-sep-2024", "2024-09-05 00:00:00.000"},
      {"DD-MONTH-YYYY", "05-SEPTEMBER-2024", "2024-09-05 00:00:00.000"},
      {"DD MONTH YYYY", "05 May 2024", "2024-05-05 00:00:00.000"},
      {"DDD DD.MM.YYYY", "xyz05.09.2024", "2024-09-05 00:00:00.000"},  // DDD, DAY, DY, DW skip
      {"DAY DD.MM.YYYY", "Thu05.09.2024", "2024-09-05 00:00:00.000"},
      {"DW/DD.MM.YYYY", "4 /05.09.2024", "2024-09-05 00:00:00.000"},
      {"YYYY", "2024", "1899-12-30 00:00:00.000"},
      // errors
      {"DD.MM.YYYY", "ab.09.2024", "EConvertError 'a' ist kein g\xFCltiger Integerwert"},
      {"DD.MM.YYYY", "31.02.2024", "EConvertError"},
      {"DD.MM.YYYY", "05.09.", "EConvertError '' ist kein g\xFCltiger Integerwert"},
      {"HH24", "24", "EConvertError"},
      {"DD-MON-YYYY", "05-Xyz-2024", "EConvertError '05-Xyz-2024' ist kein g\xFCltiges Datum"},
      {"HH AMPM", "10 XM", "#2146 AM/PM word expected, but 'XM' found"},
      {"HH AMPM", "10 P", "#2146 AM/PM word expected, but 'P' found"},
  };
  for (const auto& c : cases) {
    const std::string result = DfRead(c.Format, c.Text);
    // A bare "EConvertError" checks only the kind of error, its 13 letters; a longer expected text
    // must match in full.
    if (std::string(c.Result) == "EConvertError") {
      EXPECT_EQ(result.substr(0, 13), c.Result) << c.Format << " / " << c.Text << ": " << result;
    } else {
      EXPECT_EQ(result, c.Result) << c.Format << " / " << c.Text;
    }
  }
}

TEST_F(DateFormat, MonthAndDayNamesFollowTheProgramsSettings) {
  PinGermanNames();
  const rtl::TDateTime march = rtl::EncodeDate(2024, 3, 5);
  EXPECT_EQ(TDateFormater("MONTH MON DAY DY").DateTimeToText(march), "M\xE4rz Mrz Dienstag Di");
  EXPECT_EQ(DfRead("DD-MON-YYYY", "05-Mrz-2024"), "2024-03-05 00:00:00.000");
  EXPECT_EQ(DfRead("DD. MONTH YYYY", "05. m\xE4rz 2024"), "2024-03-05 00:00:00.000");
  EXPECT_EQ(DfRead("DD. MONTH YYYY", "05. Oktober 2024"), "2024-10-05 00:00:00.000");
  // "Mar" is not among the pinned names, where March is "Mrz", so this match comes from the
  // English ones.
  EXPECT_EQ(DfRead("DD-MON-YYYY", "05-Mar-2024"), "2024-03-05 00:00:00.000");  // English still read
  EXPECT_EQ(DfRead("DD MONTH YYYY", "05 October 2024"), "2024-10-05 00:00:00.000");
  // "Juni" beats "Jun" (longest match), which would leave "i" for the next element.
  EXPECT_EQ(DfRead("MONTH/YYYY/DD", "Juni/2024/01"), "2024-06-01 00:00:00.000");
  // DAYNAME and MONTHNAME stay English.
  EXPECT_EQ(EnglishDayNames[DateWeekdaySundayFirst(march) - 1], "Tuesday");
  // DateMonth counts from 1 and the table from 0, hence the minus one: March is month 3, index 2.
  EXPECT_EQ(EnglishMonthNames[DateMonth(march) - 1], "March");
}

TEST_F(DateFormat, UnknownTokenKindsAreRefused) {
  TDateFormater formater("DD");
  // The element table has 28 names, indexes 0 to 27, so kind 29 lies past its end. The valid DD
  // before it does not stop the error.
  formater.Tokens.push_back({29, "?"});
  EXPECT_THROW(
      {
        try {
          formater.DateTimeToText(kDfSample);
        } catch (const rtl::Exception& e) {
          EXPECT_STREQ(e.what(), "Unknown DateFormatType");
          // Rethrown so that EXPECT_THROW still sees the exception after its text was checked.
          throw;
        }
      },
      rtl::Exception);
  // The width is worked out by a separate call, which must refuse the unknown kind as well.
  EXPECT_THROW(formater.GetResultSize(), rtl::Exception);
}

TEST_F(DateFormat, DateRoutines) {
  EXPECT_EQ(DateYear(kDfSample), 2024);
  EXPECT_EQ(DateYearStart(kDfSample), rtl::EncodeDate(2024, 1, 1));
  EXPECT_EQ(DateDayOfYear(kDfSample), 249);
  EXPECT_EQ(DateDayOfYear(rtl::EncodeDate(2024, 1, 1)), 1);
  // The last millisecond of a leap year still counts as day 366: the time of day must not round up
  // into the next day.
  EXPECT_EQ(DateDayOfYear(rtl::EncodeDateTime(2024, 12, 31, 23, 59, 59, 999)), 366);
  EXPECT_EQ(DateMonth(kDfSample), 9);
  EXPECT_EQ(DateWeekdayMondayFirst(kDfSample), 4);
  EXPECT_EQ(DateWeekdaySundayFirst(kDfSample), 5);
  // Sunday is where the two countings differ most: 7 when the week starts on Monday, 1 when it
  // starts on Sunday.
  EXPECT_EQ(DateWeekdayMondayFirst(rtl::EncodeDate(2024, 9, 8)), 7);  // a Sunday
  EXPECT_EQ(DateWeekdaySundayFirst(rtl::EncodeDate(2024, 9, 8)), 1);
  EXPECT_EQ(DateHour(kDfSample), 14);
  EXPECT_EQ(EnglishDayNames[0], "Sunday");
  EXPECT_EQ(EnglishMonthNames[11], "December");
}

}  // namespace
}  // namespace db::testing

// DateUtils from scripts: one row per call (a Pascal expression and what
// print() shows, or the exception class and message), date results shown
// through Stamp() to the millisecond; then the by-reference DecodeDateTime,
// the clock-bound Today/Yesterday/Tomorrow, errors at the script's line and
// completion.
#include <algorithm>

#include "rtl/datetime.h"
#include "rtl/rtl_state.h"
#include "script_fixture.h"

namespace script::testing {
namespace {

struct DateCase {
  // Pasted unchanged as the argument of print(), so it has to be a single expression; dates are
  // wrapped in Stamp where their calendar form matters.
  const char* expr;
  // An error is given without the position that the engine appends, since the test cuts that off.
  const char* expected;  // the printed text, or "<Class>: <message>"
};

// Expected wherever a result leaves the years 1 to 9999 or a date part is impossible: a year after
// 9999, a month before January of year 1, or 30 February. The byte \xFC is the Latin-1 u umlaut,
// not UTF-8.
#define ENCODE_DATE_ERROR "EConvertError: Ung\xFC" "ltiges Argument f\xFC" "r Datumskodierung"

// The whole part of a date counts days from 30 December 1899, and the fraction is the time of day
// even below zero. So -1.75 is later than -1.25, and spans cannot come from plain subtraction:
// from -1.75 to 0.25 is 29 December 18:00 to 30 December 06:00, 12 hours and not 48. Weeks follow
// ISO 8601, where 3 January 2021 still belongs to week 53 and 30 December 2024 already to week 1.
// Hour 24 passes IsValidTime when the other parts are zero, yet EncodeDateTime refuses it.
const DateCase kDateUtils[] = {
    // parts; -1.25 is 29 Dec 1899 06:00, -1.75 the same day's 18:00
    {"YearOf(EncodeDate(2024, 2, 29))", "2024"},
    {"MonthOf(-1.25)", "12"},
    {"DayOf(-1.25)", "29"},
    {"HourOf(-1.75)", "18"},
    {"MinuteOf(EncodeTime(13, 45, 30, 250))", "45"},
    {"SecondOf(EncodeTime(13, 45, 30, 250))", "30"},
    {"MilliSecondOf(EncodeTime(13, 45, 30, 250))", "250"},
    {"DayOfTheWeek(EncodeDate(2024, 1, 7))", "7"},
    {"DayOfTheWeek(EncodeDate(2024, 1, 8))", "1"},
    {"DayOfTheWeek(-1.75)", "5"},
    {"DayOfTheYear(EncodeDate(2024, 12, 31))", "366"},
    {"DayOfTheYear(EncodeDate(2023, 12, 31))", "365"},
    {"WeekOf(EncodeDate(2021, 1, 3))", "53"},
    {"WeekOf(EncodeDate(2024, 12, 30))", "1"},
    {"WeekOf(EncodeDate(2023, 1, 1))", "52"},
    {"YearOf(1e20)", "EConvertError: '1e+20' ist kein g\xFC" "ltiges Datum"},
    // whole units between, in either order
    {"DaysBetween(EncodeDateTime(1999, 12, 31, 23, 59, 0, 0), EncodeDateTime(2000, 1, 1, 23, 58, 0, 0))", "0"},
    {"DaysBetween(EncodeDate(2024, 3, 1), EncodeDate(2024, 1, 1))", "60"},
    {"HoursBetween(EncodeDateTime(2024, 1, 1, 10, 0, 0, 0), EncodeDateTime(2024, 1, 1, 9, 0, 0, 0))", "1"},
    {"HoursBetween(-1.75, 0.25)", "12"},
    {"MinutesBetween(EncodeTime(0, 15, 0, 0), EncodeTime(0, 14, 0, 0))", "1"},
    {"SecondsBetween(EncodeTime(0, 0, 2, 999), 0)", "2"},
    {"MilliSecondsBetween(-1.25, -1.75)", "43200000"},
    {"DaysBetween(-2.5, 1.5)", "3"},
    // moved by a count (optional, default 1); month ends clip
    {"Stamp(IncMonth(EncodeDate(2024, 1, 31)))", "2024-02-29 00:00:00.000"},
    {"Stamp(IncMonth(EncodeDate(2023, 1, 31)))", "2023-02-28 00:00:00.000"},
    {"Stamp(IncMonth(EncodeDateTime(2024, 3, 31, 8, 30, 0, 0), -1))", "2024-02-29 08:30:00.000"},
    {"Stamp(IncMonth(EncodeDate(2024, 11, 30), 3))", "2025-02-28 00:00:00.000"},
    {"Stamp(IncMonth(-1.25))", "1900-01-29 06:00:00.000"},
    {"Stamp(IncYear(EncodeDate(2024, 2, 29)))", "2025-02-28 00:00:00.000"},
    {"Stamp(IncYear(EncodeDate(2024, 2, 29), -4))", "2020-02-29 00:00:00.000"},
    {"Stamp(IncYear(EncodeDate(9999, 1, 1)))", ENCODE_DATE_ERROR},
    {"Stamp(IncMonth(EncodeDate(1, 1, 1), -1))", ENCODE_DATE_ERROR},
    {"Stamp(IncWeek(EncodeDate(2024, 2, 26)))", "2024-03-04 00:00:00.000"},
    {"Stamp(IncDay(-1.25, 2))", "1899-12-31 06:00:00.000"},
    {"Stamp(IncHour(-1.75, 6))", "1899-12-30 00:00:00.000"},
    {"Stamp(IncMinute(0, -1))", "1899-12-29 23:59:00.000"},
    {"Stamp(IncSecond(EncodeDateTime(2024, 2, 28, 23, 59, 59, 0)))", "2024-02-29 00:00:00.000"},
    {"Stamp(IncMilliSecond(EncodeDate(2024, 1, 1), -1))", "2023-12-31 23:59:59.999"},
    {"Stamp(IncMilliSecond(EncodeDateTime(9999, 12, 31, 23, 59, 59, 999)))", ENCODE_DATE_ERROR},
    {"Stamp(IncHour(0, 9223372036854775807))", ENCODE_DATE_ERROR},
    // bounds of a day, month and year
    {"Stamp(StartOfTheDay(EncodeDateTime(2024, 2, 29, 13, 5, 0, 0)))", "2024-02-29 00:00:00.000"},
    {"Stamp(EndOfTheDay(-1.25))", "1899-12-29 23:59:59.999"},
    {"Stamp(StartOfTheMonth(EncodeDate(2024, 2, 17)))", "2024-02-01 00:00:00.000"},
    {"Stamp(EndOfTheMonth(EncodeDate(2024, 2, 17)))", "2024-02-29 23:59:59.999"},
    {"Stamp(StartOfTheYear(EncodeDate(2024, 7, 1)))", "2024-01-01 00:00:00.000"},
    {"Stamp(EndOfTheYear(EncodeDate(2024, 7, 1)))", "2024-12-31 23:59:59.999"},
    {"DaysInMonth(EncodeDate(2024, 2, 1))", "29"},
    {"DaysInMonth(EncodeDate(2100, 2, 1))", "28"},
    {"DaysInYear(EncodeDate(2000, 5, 1))", "366"},
    {"DaysInYear(EncodeDate(1900, 5, 1))", "365"},
    // encoding and validity
    {"Stamp(EncodeDateTime(1899, 12, 29, 6, 0, 0, 0))", "1899-12-29 06:00:00.000"},
    {"FloatToStr(EncodeDateTime(1899, 12, 29, 18, 0, 0, 0))", "-1.75"},
    {"EncodeDateTime(2024, 2, 30, 0, 0, 0, 0)", ENCODE_DATE_ERROR},
    {"EncodeDateTime(2024, 2, 29, 24, 0, 0, 0)", "EConvertError: Ung\xFC" "ltiges Argument f\xFC" "r Zeitkodierung"},
    {"EncodeDateTime(2024, 1, 5000000000, 0, 0, 0, 0)", ENCODE_DATE_ERROR},
    {"IsValidDate(2024, 2, 29)", "True"},
    {"IsValidDate(2023, 2, 29)", "False"},
    {"IsValidDate(2024, 1, 5000000000)", "False"},
    {"IsValidTime(24, 0, 0, 0)", "True"},
    {"IsValidTime(24, 0, 0, 1)", "False"},
    {"IsValidTime(23, 60, 0, 0)", "False"},
    // Unix time
    {"DateTimeToUnix(EncodeDate(2000, 1, 1))", "946684800"},
    {"DateTimeToUnix(-1.25)", "-2209226400"},
    {"Stamp(UnixToDateTime(946684800))", "2000-01-01 00:00:00.000"},
    {"Stamp(UnixToDateTime(-2209226400))", "1899-12-29 06:00:00.000"},
    {"UnixToDateTime(253402300800)", ENCODE_DATE_ERROR},
    // comparisons follow the calendar, not the raw numbers
    {"IsSameDay(-1.75, -1.25)", "True"},
    {"IsSameDay(-1.25, -0.25)", "False"},
    {"CompareDate(-1.75, -1.25)", "0"},
    {"CompareDateTime(-1.75, -1.25)", "1"},
    {"CompareDateTime(EncodeDate(2024, 1, 1), EncodeDate(2024, 1, 2))", "-1"},
    {"CompareDate(EncodeDateTime(2024, 1, 2, 12, 0, 0, 0), EncodeDate(2024, 1, 1))", "1"},
};

// Adds a table row as parameter to the shared script fixture; the plain tests further down use
// that fixture directly.
class DateUtilsTest : public ScriptTest, public ::testing::WithParamInterface<DateCase> {};

TEST_P(DateUtilsTest, Evaluates) {
  const DateCase& c = GetParam();
  // Stamp is declared in the script itself, and in its format nn stands for minutes because mm is
  // the month. If the expression raises an error, print is never reached and the outcome is in
  // r.error.
  const RunResult r = Run(
      "function Stamp(x: Variant): string; begin Result := FormatDateTime('yyyy-mm-dd hh:nn:ss.zzz', x) end;\n"
      "begin print(" +
      std::string(c.expr) + ") end.");
  if (r.error.empty()) {
    EXPECT_EQ(Joined(r.lines), c.expected) << c.expr;
  } else {
    // The last " (line" is searched for, so the same words inside a message would survive. If
    // there is no such suffix, rfind gives npos and substr keeps the whole text.
    const std::string msg = r.error.substr(0, r.error.rfind(" (line"));
    EXPECT_EQ(r.errorClass + ": " + msg, c.expected) << c.expr;
  }
}

// Each row becomes a test of its own, so one failing row does not hide the others.
INSTANTIATE_TEST_SUITE_P(Routines, DateUtilsTest, ::testing::ValuesIn(kDateUtils));

TEST_F(ScriptTest, DecodeDateTimeWritesEveryPart) {
  // The second call has to overwrite all seven variables left by the first. The plain %d does not
  // pad, so 18:00:00.000 prints as 18:0:0.0.
  const RunResult r = Run(
      "var y, m, d, h, n, s, z: Integer;\n"
      "begin DecodeDateTime(-1.75, y, m, d, h, n, s, z); print(Format('%d-%d-%d %d:%d:%d.%d', [y, m, d, h, n, s, z]));\n"
      "  DecodeDateTime(EncodeDateTime(2024, 2, 29, 13, 45, 30, 250), y, m, d, h, n, s, z);"
      " print(Format('%d-%d-%d %d:%d:%d.%d', [y, m, d, h, n, s, z])) end.");
  EXPECT_EQ(Joined(r.lines), "1899-12-29 18:0:0.0|2024-2-29 13:45:30.250");
  EXPECT_EQ(r.error, "");
}

TEST_F(ScriptTest, TodayYesterdayTomorrowFollowTheClock) {
  // The fixed clock must be set before the script runs. 1 March of a leap year makes Yesterday
  // cross a month end to 29 February, and the 14:07 shows that Today drops the time.
  rtl::State().Clock = [] { return rtl::EncodeDateTime(2024, 3, 1, 14, 7, 9, 500); };
  const RunResult r = Run(
      "begin print(FormatDateTime('yyyy-mm-dd hh:nn', Today)); print(FormatDateTime('yyyy-mm-dd', Yesterday));"
      " print(FormatDateTime('yyyy-mm-dd', Tomorrow)) end.");
  EXPECT_EQ(Joined(r.lines), "2024-03-01 00:00|2024-02-29|2024-03-02");
}

// A wrong argument kind stops the script at its line; the engine runs the next script.
TEST_F(ScriptTest, BadDateArgumentsFailAtTheirLine) {
  // The three calls pass a text that is no date, a text as the count and an array as a date.
  for (const char* bad : {"YearOf('abc')", "IncMonth(Now, 'x')", "DaysBetween(Now, [1, 2])"}) {
    const RunResult r = Run(std::string("begin\n  print(1);\n  print(") + bad + ")\nend.");
    EXPECT_EQ(Joined(r.lines), "1") << bad;
    // Only the line number is pinned; whatever follows the comma is left open.
    EXPECT_NE(r.error.find("(line 3,"), std::string::npos) << bad << ": " << r.error;
    EXPECT_EQ(Joined(Run("begin print(YearOf(EncodeDate(2024, 5, 1))) end.").lines), "2024") << bad;
  }
}

TEST_F(ScriptTest, DateUtilsNamesAreOfferedForCompletion) {
  // ASSERT ends the test if even an empty program fails, before the engine is asked for its names.
  ASSERT_EQ(Run("begin end.").error, "");
  const auto names = engine->VisibleNames("");
  // The sample mixes functions with DecodeDateTime, which hands its results back through its
  // parameters, so both sorts of routine must be offered.
  for (const char* name : {"WeekOf", "IncMonth", "MilliSecondsBetween", "EndOfTheYear", "DecodeDateTime",
                           "UnixToDateTime", "CompareDateTime"}) {
    EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;
  }
}

}  // namespace
}  // namespace script::testing

// FormatDateTime and the date-time readers in D.M.Y and M/D/Y settings built
// by hand (no installed locale needed), with a fixed clock for the current
// year; plus arbitrary bytes as formats and texts.
#include "rtl/date_format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "rtl/datetime.h"
#include "rtl/exceptions.h"
#include "rtl/rtl_state.h"

namespace rtl {
namespace {

// Checks date and time formatting and reading against tables of expected results. Three builders
// supply the settings that most tests pass explicitly, so those results do not depend on the
// machine's locale. The readers also take the current year from the clock in the shared RTL state,
// to fill in a missing year or place a two-digit one; the DateReaders fixture therefore resets
// that state around each test and installs a fixed clock. The last tests feed formatted text back
// to the readers and run random bytes through both directions.
FormatSettings German() {
  FormatSettings fs;
  fs.DecimalSeparator = ',';
  fs.ThousandSeparator = '.';
  fs.ListSeparator = ';';
  fs.DateSeparator = '.';
  fs.TimeSeparator = ':';
  fs.ShortDateFormat = "dd.MM.yyyy";
  fs.LongDateFormat = "dddd, d. MMMM yyyy";
  // Names are Windows-1252 bytes, where \xE4 is 'ä', and the formatter must hand them on
  // unchanged.
  fs.ShortMonthNames = {"Jan", "Feb", "M\xE4r", "Apr", "Mai", "Jun",
                        "Jul", "Aug", "Sep",     "Okt", "Nov", "Dez"};
  fs.LongMonthNames = {"Januar", "Februar", "M\xE4" "rz", "April",   "Mai",      "Juni",
                       "Juli",   "August",  "September",  "Oktober", "November", "Dezember"};
  // Day names start with Sunday, so the Tuesday of kSample is the third entry, "Di".
  fs.ShortDayNames = {"So", "Mo", "Di", "Mi", "Do", "Fr", "Sa"};
  fs.LongDayNames = {"Sonntag", "Montag", "Dienstag", "Mittwoch", "Donnerstag", "Freitag", "Samstag"};
  return fs;
}

// Sets only what differs in reading and writing dates; the English names expected below, as in
// "Tuesday, March 5", come from the defaults.
FormatSettings Us() {
  FormatSettings fs;
  fs.ShortDateFormat = "MM/dd/yyyy";
  fs.DateSeparator = '/';
  fs.TimeSeparator = ':';
  return fs;
}

FormatSettings Iso() {
  FormatSettings fs;
  fs.ShortDateFormat = "yyyy-MM-dd";
  fs.DateSeparator = '-';
  return fs;
}

// 2024-03-05 (a Tuesday) 14:07:09.042
const TDateTime kSample = 45356.0 + (((14 * 60 + 7) * 60 + 9) * 1000 + 42) / MSecsPerDay;

// "mm" is the month unless an hour comes before it: "mm hh mm mm" gives 03 14 07 03, where only
// the "mm" right after "hh" is minutes. Literal text between them, as in "hh x mm", does not break
// this link.
TEST(FormatDateTime, Specifiers) {
  // An am/pm marker changes hours that stand before it, so "h:nn am/pm" gives 2:07 pm. In quotes
  // it is plain text and the hour stays 14.
  struct Case {
    const char* format;
    const char* expected;
  } cases[] = {
      {"dd.mm.yyyy", "05.03.2024"},
      {"d/m/yy", "5.3.24"},
      {"DD.MM.YYYY", "05.03.2024"},
      {"y yyy", "24 2024"},
      {"hh:mm:ss", "14:07:09"},
      {"h:m", "14:7"},
      {"HH:MM", "14:07"},
      {"hh' Uhr 'mm", "14 Uhr 07"},
      {"hh x mm", "14 x 07"},
      {"mm hh mm mm", "03 14 07 03"},
      {"Mm", "03"},
      {"yyyy-mm-dd hh:nn:ss.zzz", "2024-03-05 14:07:09.042"},
      {"z|zz|zzzz", "42|42|042"},
      {"nnn sss hhh", "07 09 14"},
      {"ddd dddd", "Di Dienstag"},
      {"mmm mmmm mmmmm", "M\xE4r M\xE4rz M\xE4rz"},
      {"ddddd", "05.03.2024"},
      {"dddddd", "Dienstag, 5. M\xE4rz 2024"},
      {"c", "05.03.2024 14:07:09"},
      {"", "05.03.2024 14:07:09"},
      {"t|tt", "14:07|14:07:09"},
      {"h:nn am/pm", "2:07 pm"},
      {"hh:nn AM/PM", "02:07 PM"},
      {"h:nn a/p", "2:07 p"},
      {"h:nn AMPM", "2:07 PM"},
      {"h 'a/p' h", "14 a/p 14"},
      {"a", "a"},
      {"\"yyyy\" yyyy", "yyyy 2024"},
      {"'it''s'", "its"},
      {"'abc", "abc"},
      {"dd'", "05"},
      {"\"", ""},
      {"#x\xE4q", "#x\xE4q"},
  };
  // Overlong runs fall back to the longest known form, so "nnn" gives 07 and "mmmmm" the full
  // month name. An unclosed quote runs to the end of the format, and a doubled quote closes and
  // reopens, which makes 'it''s' come out as its.
  const FormatSettings fs = German();
  for (const auto& c : cases) EXPECT_EQ(FormatDateTime(c.format, kSample, fs), c.expected) << c.format;
}

TEST(FormatDateTime, SeparatorsAndOtherValues) {
  // In the row with -1.25, the whole part goes back one day from 30.12.1899 and the fraction still
  // counts forward from midnight, giving 29.12.1899 06:00. For 1e300 the format "c" prints zeros
  // for the date and leaves out the time.
  struct Case {
    FormatSettings fs;
    const char* format;
    TDateTime value;
    const char* expected;
  } cases[] = {
      {Us(), "c", kSample, "03/05/2024 14:07:09"},
      {Us(), "ddddd t", kSample, "03/05/2024 14:07"},
      {Us(), "dddd, mmmm d", kSample, "Tuesday, March 5"},
      {Iso(), "c", kSample, "2024-03-05 14:07:09"},
      {German(), "c", -1.25, "29.12.1899 06:00:00"},
      {German(), "hh am/pm", 0.0, "12 am"},
      {German(), "hh am/pm", 0.5, "12 pm"},
      {German(), "yy yyyy", EncodeDate(1, 1, 1), "01 0001"},
      {German(), "c", MaxDateTime, "31.12.9999 23:59:59"},
      // Undecodable values give zeros and no names.
      {German(), "dd.mm.yyyy hh:nn:ss.zzz [ddd] [mmmm]", std::numeric_limits<double>::quiet_NaN(),
       "00.00.0000 00:00:00.000 [] []"},
      {German(), "c", 1e300, "00.00.0000"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatDateTime(c.format, c.value, c.fs), c.expected) << c.format;

  FormatSettings none = German();
  // A zero separator writes nothing, so "dd/mm" becomes 0503 rather than text with a zero byte in
  // it.
  none.DateSeparator = '\0';
  none.TimeSeparator = '\0';
  EXPECT_EQ(FormatDateTime("dd/mm hh:nn", kSample, none), "0503 1407");
}

TEST(FormatDateTime, SelfReferringFormatsStop) {
  FormatSettings fs = German();
  // "c", "ddddd" and the others expand to these settings, which here name themselves or each other
  // again. Without a stop the expansion would never end; the size limit below checks that it does.
  fs.ShortDateFormat = "c ddddd";
  fs.LongDateFormat = "dddddd c";
  fs.ShortTimeFormat = "t tt";
  fs.LongTimeFormat = "tt c";
  for (const char* format : {"c", "ddddd", "dddddd", "t", "tt"}) {
    const std::string r = FormatDateTime(format, kSample, fs);
    EXPECT_LT(r.size(), 100u) << format;
  }
}

TEST(DateTimeToStr, LeavesOutMidnight) {
  const FormatSettings fs = German();
  EXPECT_EQ(DateTimeToStr(EncodeDate(2024, 3, 5), fs), "05.03.2024");
  // One millisecond past midnight is no longer midnight, so the time appears although it shows
  // only zeros.
  EXPECT_EQ(DateTimeToStr(EncodeDate(2024, 3, 5) + 1 / MSecsPerDay, fs), "05.03.2024 00:00:00");
  EXPECT_EQ(DateTimeToStr(kSample, fs), "05.03.2024 14:07:09");
  EXPECT_EQ(DateToStr(kSample, fs), "05.03.2024");
  EXPECT_EQ(TimeToStr(kSample, fs), "14:07:09");
  EXPECT_EQ(DateToStr(kSample, Us()), "03/05/2024");
}

class DateReaders : public ::testing::Test {
 protected:
  // The state outlives a single test, so it is reset before and after; the clock is installed
  // after the reset so that the reset cannot undo it.
  void SetUp() override {
    ResetState();
    SetYear(2025);
  }
  void TearDown() override { ResetState(); }
  // The clock returns a fixed moment in the middle of the year, so results do not depend on the
  // day the test runs.
  static void SetYear(int year) {
    const TDateTime now = EncodeDateTime(year, 6, 15, 12, 0, 0, 0);
    State().Clock = [now] { return now; };
  }
};

enum class Kind { Date, Time, DateTime };

// The expected value matters only when ok is true; rows for rejected texts carry 0.
struct ReadCase {
  Kind kind;
  FormatSettings fs;
  std::string text;
  bool ok;
  TDateTime expected;
};

TDateTime D(int y, int m, int d) { return EncodeDate(y, m, d); }
TDateTime T(int h, int n, int s = 0, int ms = 0) { return EncodeTime(h, n, s, ms); }

TEST_F(DateReaders, Table) {
  // The order of day, month and year follows ShortDateFormat, so "3/5" is 5 March in the US
  // settings. A missing year comes from the clock, here 2025. "24" is read as 2024 but "0024" as
  // the year 24, since only short years are moved into a century.
  const FormatSettings de = German();
  const FormatSettings us = Us();
  // The row with a zero byte passes its length of 11; otherwise the text would end at "05.03",
  // which is a valid date. With am or pm the hour must be 1 to 12, so "0:00 AM" and "13:00 PM"
  // fail. Digits after the seconds are a count of milliseconds: "09,42" means 42 ms, not 420.
  const ReadCase cases[] = {
      {Kind::Date, de, "05.03.2024", true, D(2024, 3, 5)},
      {Kind::Date, de, "  5.3.2024  ", true, D(2024, 3, 5)},
      {Kind::Date, de, "5 . 3 . 2024", true, D(2024, 3, 5)},
      {Kind::Date, de, "05.03.2024.", true, D(2024, 3, 5)},
      {Kind::Date, de, "5.3.", false, 0},
      {Kind::Date, de, "5.3", true, D(2025, 3, 5)},
      {Kind::Date, de, "05.03.24", true, D(2024, 3, 5)},
      {Kind::Date, de, "01.01.0024", true, D(24, 1, 1)},
      {Kind::Date, de, "31.12.9999", true, D(9999, 12, 31)},
      {Kind::Date, de, "29.02.2024", true, D(2024, 2, 29)},
      {Kind::Date, de, "29.02.2023", false, 0},
      {Kind::Date, de, "01.13.2024", false, 0},
      {Kind::Date, de, "00.01.2024", false, 0},
      {Kind::Date, de, "01.01.0000", false, 0},
      {Kind::Date, de, "01.01.10000", false, 0},
      {Kind::Date, de, "123456.1.2024", false, 0},
      {Kind::Date, de, "05/03/2024", false, 0},
      {Kind::Date, de, "05.03.2024x", false, 0},
      {Kind::Date, de, "05.03.2024 14:07", false, 0},
      {Kind::Date, de, "5.", false, 0},
      {Kind::Date, de, "", false, 0},
      {Kind::Date, de, std::string("05.03\0.2024", 11), false, 0},
      {Kind::Date, us, "03/05/2024", true, D(2024, 3, 5)},
      {Kind::Date, us, "3/5", true, D(2025, 3, 5)},
      {Kind::Date, us, "13/05/2024", false, 0},
      {Kind::Date, Iso(), "2024-03-05", true, D(2024, 3, 5)},
      {Kind::Date, Iso(), "24-3-5", true, D(2024, 3, 5)},
      {Kind::Date, Iso(), "3-5", true, D(2025, 3, 5)},

      {Kind::Time, de, "14:07", true, T(14, 7)},
      {Kind::Time, de, " 14:07:09 ", true, T(14, 7, 9)},
      {Kind::Time, de, "14:07:09.042", true, T(14, 7, 9, 42)},
      {Kind::Time, de, "14:07:09,42", true, T(14, 7, 9, 42)},
      {Kind::Time, de, "14", true, T(14, 0)},
      {Kind::Time, de, "2:07 PM", true, T(14, 7)},
      {Kind::Time, de, "2:07pm", true, T(14, 7)},
      {Kind::Time, de, "pm 2:07", true, T(14, 7)},
      {Kind::Time, de, "12:00 AM", true, T(0, 0)},
      {Kind::Time, de, "12:30 PM", true, T(12, 30)},
      {Kind::Time, de, "0:00 AM", false, 0},
      {Kind::Time, de, "13:00 PM", false, 0},
      {Kind::Time, de, "24:00", false, 0},
      {Kind::Time, de, "14:60", false, 0},
      {Kind::Time, de, "14:07:09.1000", false, 0},
      {Kind::Time, de, "14:", false, 0},
      {Kind::Time, de, ":07", false, 0},
      {Kind::Time, de, "14:07x", false, 0},
      {Kind::Time, de, "14.07", false, 0},

      {Kind::DateTime, de, "05.03.2024 14:07:09", true, D(2024, 3, 5) + T(14, 7, 9)},
      {Kind::DateTime, de, " 05.03.2024   2:07 pm ", true, D(2024, 3, 5) + T(14, 7)},
      {Kind::DateTime, de, "05.03.2024", true, D(2024, 3, 5)},
      {Kind::DateTime, de, "14:07", true, T(14, 7)},
      {Kind::DateTime, de, "29.12.1899 06:00", true, -1.25},
      {Kind::DateTime, de, "05.03.202414:07", false, 0},
      {Kind::DateTime, de, "05.03.2024 14:07 x", false, 0},
      {Kind::DateTime, de, "05.03.2024 25:00", false, 0},
      {Kind::DateTime, us, "03/05/2024 14:07", true, D(2024, 3, 5) + T(14, 7)},
      {Kind::DateTime, us, "05.03.2024 14:07", false, 0},
  };
  for (const auto& c : cases) {
    TDateTime r = 99;
    bool ok = false;
    switch (c.kind) {
      case Kind::Date: ok = TryStrToDate(c.text, r, c.fs); break;
      case Kind::Time: ok = TryStrToTime(c.text, r, c.fs); break;
      case Kind::DateTime: ok = TryStrToDateTime(c.text, r, c.fs); break;
    }
    EXPECT_EQ(ok, c.ok) << "'" << c.text << "'";
    // The values are compared only when reading succeeded as expected; a wrong ok has already been
    // reported above.
    if (ok && c.ok) {
      EXPECT_DOUBLE_EQ(r, c.expected) << "'" << c.text << "'";
    }
  }
}

TEST_F(DateReaders, TwoDigitYearsFollowTheWindow) {
  // The window starts at the current year minus its size. For 2025 and 50 that is 1975, so "75"
  // gives 1975 and "74" moves on to 2074. For 2070 it starts at 2020, so "19" becomes 2119.
  struct Case {
    int currentYear, window;
    const char* text;
    int year;
  } cases[] = {
      {2025, 50, "01.01.30", 2030}, {2025, 50, "01.01.74", 2074}, {2025, 50, "01.01.75", 1975},
      {2025, 50, "01.01.99", 1999}, {2025, 50, "01.01.00", 2000}, {2025, 50, "01.01.0", 2000},
      {2070, 50, "01.01.19", 2119}, {2070, 50, "01.01.20", 2020}, {2025, 0, "01.01.99", 2099},
      {2025, 10, "01.01.14", 2114}, {2025, 10, "01.01.15", 2015}, {2025, -5, "01.01.99", 2099},
  };
  for (const auto& c : cases) {
    SetYear(c.currentYear);
    FormatSettings fs = German();
    fs.TwoDigitYearCenturyWindow = c.window;
    EXPECT_EQ(StrToDate(c.text, fs), EncodeDate(c.year, 1, 1))
        << c.text << " in " << c.currentYear << " window " << c.window;
  }
  // A century window that pushes past year 9999 gives no date.
  SetYear(9990);
  FormatSettings fs = German();
  // 9990 - 50 is 9940, so "30" would fall in 10030, beyond the last valid year.
  fs.TwoDigitYearCenturyWindow = 50;
  TDateTime r = 0;
  EXPECT_FALSE(TryStrToDate("01.01.30", r, fs));
  // The current year minus the smallest int does not fit into an int; this too must end in a plain
  // refusal.
  fs.TwoDigitYearCenturyWindow = std::numeric_limits<int>::min();
  EXPECT_FALSE(TryStrToDate("01.01.30", r, fs));
  // Without a valid clock there is no current year.
  State().Clock = [] { return std::numeric_limits<double>::quiet_NaN(); };
  // Both a two-digit year and a missing one need the current year, so both are refused; the full
  // year in the last check does not.
  EXPECT_FALSE(TryStrToDate("01.01.30", r, German()));
  EXPECT_FALSE(TryStrToDate("01.01", r, German()));
  EXPECT_TRUE(TryStrToDate("01.01.2030", r, German()));
}

TEST_F(DateReaders, ErrorsQuoteTheText) {
  const FormatSettings fs = German();
  // The blanks and the \xFC byte must appear in the message as given, although the readers skip
  // blanks around a valid text.
  const std::string text = " x\xFC ";
  struct Case {
    // The pointer type selects the readers that take their settings as an argument.
    TDateTime (*read)(std::string_view, const FormatSettings&);
    const char* message;
  } cases[] = {
      {StrToDate, "' x\xFC ' ist kein g\xFC" "ltiges Datum"},
      {StrToTime, "' x\xFC ' ist keine g\xFC" "ltige Zeit"},
      {StrToDateTime, "' x\xFC ' ist kein g\xFC" "ltiges Datum und Zeit"},
  };
  for (const auto& c : cases) {
    try {
      c.read(text, fs);
      // Reached only when the reader did not throw.
      ADD_FAILURE() << c.message;
    } catch (const EConvertError& e) {
      EXPECT_EQ(e.Message(), c.message);
    }
  }
}

TEST_F(DateReaders, GlobalSettingsAreUsed) {
  GlobalFormatSettings() = German();
  // An exact comparison: the milliseconds must be read back too, not just the seconds.
  EXPECT_EQ(StrToDateTime("05.03.2024 14:07:09.042"), kSample);
  EXPECT_EQ(DateTimeToStr(kSample), "05.03.2024 14:07:09");
  // '/' stands for the date separator, so the German settings turn it into a dot.
  EXPECT_EQ(FormatDateTime("dd/mm/yy", kSample), "05.03.24");
}

TEST_F(DateReaders, FormatAndReadBack) {
  for (const FormatSettings& fs : {German(), Us(), Iso()}) {
    // The values carry no milliseconds, because DateTimeToStr writes only whole seconds. They
    // include years before 1899, whose values are negative, and a date without a time, which is
    // written without one.
    for (TDateTime v : {EncodeDateTime(2024, 3, 5, 14, 7, 9, 0), EncodeDateTime(1, 1, 1, 0, 0, 1, 0), EncodeDateTime(1850, 7, 14, 13, 7, 9, 0),
                        EncodeDate(9999, 12, 31)}) {
      EXPECT_EQ(StrToDateTime(DateTimeToStr(v, fs), fs), v) << DateTimeToStr(v, fs);
    }
  }
}

// Arbitrary bytes as formats and as texts: always a result, never a read
// past the end (the sanitizer build checks that).
TEST_F(DateReaders, ArbitraryBytes) {
  // The list holds a zero byte, so its length comes from sizeof, less one for the closing zero.
  const char alphabet[] = "cdmyhnsztapCDMYHNSZTAP/:.'\" 0123456789\x00\xFF\xE4-";
  const FormatSettings settings[] = {German(), Us(), Iso()};
  // The fixed start value makes each run test the same texts, so a failure can be repeated.
  unsigned state = 12345;
  const auto next = [&state] {
    state = state * 1103515245u + 12345u;
    return (state >> 16) & 0x7FFF;
  };
  for (int round = 0; round < 3000; ++round) {
    std::string s(next() % 16, '\0');
    for (char& ch : s) {
      // About one byte in four is arbitrary; the rest come from specifiers, separators, quotes and
      // digits, so that many texts get past the first character.
      ch = next() % 4 == 0 ? static_cast<char>(next() & 0xFF) : alphabet[next() % (sizeof alphabet - 1)];
    }
    const FormatSettings& fs = settings[round % 3];
    // Infinity stands for values that cannot be decoded; the others are a usual date, zero and a
    // date before 1899.
    for (TDateTime v : {kSample, 0.0, -1.25, std::numeric_limits<double>::infinity()})
      EXPECT_LT(FormatDateTime(s, v, fs).size(), 1000u);
    TDateTime r = 0;
    if (TryStrToDateTime(s, r, fs)) {
      EXPECT_FALSE(std::isnan(r));
    }
    // The results are ignored: here it only counts that the readers return.
    TryStrToDate(s, r, fs);
    TryStrToTime(s, r, fs);
  }
}

}  // namespace
}  // namespace rtl

// Truth words, boolean display texts, and the compact date/time writers and
// readers. The fixture pins the process settings to a "/" month-first locale
// with "," as decimal separator, so results do not depend on the machine.
#include "kxlib/str/str_bool_date.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include "kxlib/base/kx_state.h"
#include "kxlib/str/str_numbers.h"
#include "rtl/datetime.h"
#include "rtl/rtl_state.h"

namespace {

// Checks how texts are read as booleans, dates and times, and how such values are written back.
// The tests run tables of inputs and expected results against the kx functions, whose output
// depends on process-wide rtl and kx settings. The fixture resets both states before and after
// each test, and sets the separators and date patterns only after the reset, which would otherwise
// discard them. Tests that change a setting midway therefore affect only their own later lines.
class StrBoolDate : public ::testing::Test {
 protected:
  void SetUp() override {
    rtl::ResetState();
    kx::ResetState();
    rtl::FormatSettings& fs = rtl::GlobalFormatSettings();
    fs.DecimalSeparator = ',';
    fs.ThousandSeparator = '.';
    fs.DateSeparator = '/';
    fs.TimeSeparator = ':';
    fs.ShortDateFormat = "MM/dd/yyyy";
    fs.LongTimeFormat = "hh:nn:ss";
  }
  void TearDown() override {
    rtl::ResetState();
    kx::ResetState();
  }
};

TEST_F(StrBoolDate, IsTrueTrimsAndIgnoresCase) {
  struct Case {
    std::string text;
    bool expected;
  };
  // The explicit length 5 keeps the zero bytes around "yes" in the string; a plain literal would
  // end at the first one and test an empty text. They are trimmed like blanks, whereas a blank
  // inside a word makes it false.
  const Case cases[] = {
      {" Ja ", true},          {"TRUE", true},       {"-1", true},
      {"i.o.", true},          {"Ok", true},         {"\tON\r\n", true},
      {std::string("\0yes\0", 5), true},             {"AKTIV", true},
      {"", false},             {"  ", false},        {"nein", false},
      {"0", false},            {"j", false},         {"yes please", false},
      {"I O", false},          {"Ja\xE4", false},
  };
  for (const Case& c : cases) EXPECT_EQ(kx::istrue(c.text), c.expected) << '"' << c.text << '"';
}

TEST_F(StrBoolDate, DisplayPairsFollowTheSettings) {
  struct Case {
    const char* name;
    std::string (*routine)(bool);
    const char* falseText;
    const char* trueText;
  };
  const Case cases[] = {
      {"Bool2str", kx::Bool2str, "false", "true"},
      {"Bool2Passfail", kx::Bool2Passfail, "fail", "pass"},
      {"Bool2aktiv", kx::Bool2aktiv, "inaktiv", "aktiv"},
      {"Bool2LocStr", kx::Bool2LocStr, "nein", "ja"},
      {"Bool2ONOFF", kx::Bool2ONOFF, "aus", "ein"},
      {"bool2IntChar", kx::bool2IntChar, "0", "1"},
      {"efc", kx::efc, "1", "0"},
  };
  // Both values go through each routine, so a swapped pair shows up. efc is the inverted one:
  // false gives "1" and true gives "0".
  for (const Case& c : cases) {
    EXPECT_EQ(c.routine(false), c.falseText) << c.name;
    EXPECT_EQ(c.routine(true), c.trueText) << c.name;
  }

  kx::State().Str.uselocalizedBoolean = true;
  EXPECT_EQ(kx::booltoStr(true), "ja");
  EXPECT_EQ(kx::booltoStr(false), "nein");
  kx::State().Str.uselocalizedBoolean = false;
  EXPECT_EQ(kx::booltoStr(true), "true");

  // uselocalizedBoolean is false at this point, yet Bool2LocStr still returns the localized word.
  // The flag steers booltoStr, while Wahr_String is read at the time of the call.
  kx::State().Str.Wahr_String = "J";
  EXPECT_EQ(kx::Bool2LocStr(true), "J");
}

TEST_F(StrBoolDate, TestbitStringLooksAtOnePosition) {
  struct Case {
    std::string text;
    int p;
    bool expected;
  };
  // Positions count from 1, so in "0Y1" position 2 is the Y and gives true. Positions outside the
  // text give false, and the two int limits check that the index arithmetic copes with extremes.
  const Case cases[] = {
      {"0Y1", 1, false},  {"0Y1", 2, true},  {"0Y1", 3, true},
      {"0Y1", 4, false},  {"0Y1", 0, false}, {"0Y1", -1, false},
      {"0Y1", std::numeric_limits<int>::min(), false},
      {"0Y1", std::numeric_limits<int>::max(), false},
      {"JTYjty", 6, true}, {"1Nn", 2, false}, {"", 1, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(kx::testbitString(c.text, c.p), c.expected) << c.text << " @" << c.p;
  }
}

TEST_F(StrBoolDate, WritersUseFixedPatterns) {
  const rtl::TDateTime moment = rtl::EncodeDateTime(2024, 3, 5, 14, 7, 9, 250);
  const rtl::TDateTime timeOnly = rtl::EncodeTime(14, 7, 9, 250);
  struct Case {
    const char* name;
    std::function<std::string(rtl::TDateTime)> writer;
    rtl::TDateTime value;
    std::string expected;
  };
  // Time2Str switches form at the value 1.0. Below it only the time is written, with milliseconds:
  // 0.999 of a day is 86313.6 seconds, hence 23:58:33:600. From 1.0 on the date comes first, and
  // day 1 is 31 December 1899. The value -1.25 also falls below the limit and shows its fraction,
  // a quarter day, as 06:00.
  const Case cases[] = {
      {"DateToDateString", kx::DateToDateString, moment, "05032024"},
      {"DateToYYYYMMDD", kx::DateToYYYYMMDD, moment, "20240305"},
      {"DateTimeToDateTimestring", kx::DateTimeToDateTimestring, moment, "240305140709"},
      {"Time2Str date", kx::Time2Str, moment, "24.03.05 14:07:09"},
      {"Time2Str time", kx::Time2Str, timeOnly, "14:07:09:250"},
      {"Time2Str 1.0", kx::Time2Str, 1.0, "99.12.31 00:00:00"},
      {"Time2Str 0.999", kx::Time2Str, 0.999, "23:58:33:600"},
      {"Time2Str negative", kx::Time2Str, -1.25, "06:00:00:000"},
      {"Time2Str NaN", kx::Time2Str, std::nan(""), "00:00:00:000"},
      {"DateToYYYYMMDD beyond 9999", kx::DateToYYYYMMDD, 1e12, "00000000"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.writer(c.value), c.expected) << c.name;

  // The time separator is taken from the settings, also in front of the milliseconds, while the
  // dots in the date part belong to the pattern and stay as they are.
  rtl::GlobalFormatSettings().TimeSeparator = '.';
  EXPECT_EQ(kx::Time2Str(moment), "24.03.05 14.07.09");
  EXPECT_EQ(kx::Time2Str(timeOnly), "14.07.09.250");
}

TEST_F(StrBoolDate, StrtodateCutsTheUntrimmedText) {
  const rtl::TDateTime fallback = rtl::EncodeDate(2099, 12, 31);
  const rtl::TDateTime march5 = rtl::EncodeDate(2024, 3, 5);
  struct Case {
    std::string text;
    rtl::TDateTime expected;
  };
  // Six digits are read as yymmdd and eight as yyyymmdd. A leading blank is not trimmed, so "
  // 20240305" has nine characters and yields the fallback, 31 December 2099, as do impossible
  // dates such as 29 February 2023. The split literal "24\xFF" "305" stops the hex escape from
  // taking in the digits that follow.
  const Case cases[] = {
      {"240305", march5},       {"20240305", march5},    {"20240229", rtl::EncodeDate(2024, 2, 29)},
      {"2024-03-05", fallback}, {" 20240305", fallback}, {"", fallback},
      {"0", fallback},          {"000000", fallback},    {"00000000", fallback},
      {"   ", fallback},        {"20241301", fallback},  {"20230229", fallback},
      {"00000305", fallback},   {"2024030", fallback},   {"24\xFF" "305", fallback},
  };
  for (const Case& c : cases) EXPECT_EQ(kx::strtodate(c.text), c.expected) << '"' << c.text << '"';
}

TEST_F(StrBoolDate, StrtotimeReadsHhmmss) {
  struct Case {
    std::string text;
    rtl::TDateTime expected;
  };
  // Unreadable text gives 0, which is also the value of midnight, so a caller cannot tell "000000"
  // from a failure by the result.
  const Case cases[] = {
      {"140709", rtl::EncodeTime(14, 7, 9, 0)}, {"235959", rtl::EncodeTime(23, 59, 59, 0)},
      {"246000", 0}, {"1407", 0}, {"", 0}, {"0", 0}, {"000000", 0}, {"-10000", 0}, {"14 709", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(kx::strtotime(c.text), c.expected) << '"' << c.text << '"';
}

TEST_F(StrBoolDate, Str2datetimeTriesLocaleThenGermanThenNow) {
  const rtl::TDateTime now = 45000.5;
  // A fixed clock makes the last resort testable: texts that neither format can read must return
  // exactly this value.
  rtl::State().Clock = [now] { return now; };
  const rtl::TDateTime moment = rtl::EncodeDateTime(2024, 3, 5, 14, 7, 9, 0);
  struct Case {
    std::string text;
    rtl::TDateTime expected;
  };
  // The first two texts name the same moment. "03/05/2024" fits the month-first settings;
  // "05.03.2024" does not, and is read day first in the German attempt.
  const Case cases[] = {
      {"03/05/2024 14:07:09", moment},
      {"05.03.2024 14:07:09", moment},
      {"no date", now},
      {"", now},
  };
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(kx::str2datetime(c.text), c.expected) << '"' << c.text << '"';
  }

  // The German attempt leaves the process settings as they were.
  const rtl::FormatSettings& fs = rtl::GlobalFormatSettings();
  EXPECT_EQ(fs.DateSeparator, '/');
  EXPECT_EQ(fs.ShortDateFormat, "MM/dd/yyyy");
  EXPECT_EQ(fs.DecimalSeparator, ',');
  // A number writer that uses the process-wide decimal separator confirms that the comma is still
  // in force after the date attempts.
  EXPECT_EQ(kx::Real2strNK(3.14159, 2), "3,14");
}

}  // namespace

// Calendar arithmetic: the millisecond line under negative values, weekdays
// and ISO weeks against std::chrono's calendar, whole units between values
// whose double difference falls a hair short, month and year shifts at
// month ends, day/month/year bounds, Unix time, comparisons and range errors.
#include "rtl/date_utils.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdint>
#include <limits>

#include "rtl/exceptions.h"
#include "rtl/rtl_state.h"

namespace rtl {
namespace {

// Checks calendar arithmetic on TDateTime, a double whose whole part counts days from 30 Dec 1899
// and whose fraction gives the time of day whatever the sign. The tables pair results with values
// that DT builds through EncodeDateTime or with plain numbers, and the two are compared as exact
// doubles. Values below zero recur because numeric order runs backwards within such a day, which
// breaks plain addition and subtraction. The clock tests replace the clock in the shared rtl
// state.
TDateTime DT(int y, int m, int d, int h = 0, int n = 0, int s = 0, int ms = 0) {
  return EncodeDateTime(y, m, d, h, n, s, ms);
}

// -1.25 is 29 Dec 1899 06:00 and -1.75 the same day's 18:00: on the line the
// second lies after the first, and 0.25 a day after the first.
TEST(DateUtilsMSecs, NegativeValuesLieOnOneStraightLine) {
  // The line places a value at its whole day plus the size of its fraction: -1.25 is -86400000 +
  // 21600000 = -64800000, and -1.75 is -86400000 + 64800000 = -21600000.
  struct Case {
    TDateTime value;
    std::int64_t msecs;
  } cases[] = {
      {0, 0},
      {0.25, 21600000},
      {-1.25, -64800000},
      {-1.75, -21600000},
      {-1, -86400000},
      {-0.25, 21600000},  // day 0 has no negative twin: the same moment as 0.25
      {MinDateTime, -693593LL * 86400000},
      {MaxDateTime, 2958466LL * 86400000 - 1},
  };
  for (const auto& c : cases) {
    std::int64_t ms = 7;
    ASSERT_TRUE(TryDateTimeToMSecs(c.value, ms)) << c.value;
    EXPECT_EQ(ms, c.msecs) << c.value;
    TDateTime back = 7;
    ASSERT_TRUE(TryMSecsToDateTime(c.msecs, back));
    ASSERT_TRUE(TryDateTimeToMSecs(back, ms));
    EXPECT_EQ(ms, c.msecs) << back;
    // Rejects negative zero as well as a lost sign: 0 has to come back as +0, and 21600000 as 0.25
    // even though -0.25 was one of its inputs.
    EXPECT_EQ(std::signbit(back), c.msecs < 0) << back;
  }
  std::int64_t ms = 0;
  TDateTime v = 0;
  // Leaving the range takes a full day below MinDateTime, since the fractions before that are
  // still times on 1 Jan 0001.
  EXPECT_FALSE(TryDateTimeToMSecs(MinDateTime - 1, ms));
  EXPECT_FALSE(TryDateTimeToMSecs(std::nan(""), ms));
  EXPECT_FALSE(TryMSecsToDateTime(-693593LL * 86400000 - 1, v));
  EXPECT_FALSE(TryMSecsToDateTime(2958466LL * 86400000, v));
  EXPECT_FALSE(TryMSecsToDateTime(std::numeric_limits<std::int64_t>::min(), v));
}

// Weekdays count from Monday as 1 to Sunday as 7, so Thursday 29 Feb 2024 gives 4, and its day of
// the year is 31 + 29 = 60.
TEST(DateUtilsParts, PartsOfAValue) {
  struct Case {
    TDateTime value;
    int y, m, d, h, n, s, ms, dayOfWeek, dayOfYear;
  } cases[] = {
      {DT(2024, 2, 29, 13, 45, 30, 250), 2024, 2, 29, 13, 45, 30, 250, 4, 60},
      {DT(2024, 12, 31, 23, 59, 59, 999), 2024, 12, 31, 23, 59, 59, 999, 2, 366},
      {-1.75, 1899, 12, 29, 18, 0, 0, 0, 5, 363},
      {MinDateTime, 1, 1, 1, 0, 0, 0, 0, 1, 1},
      {MaxDateTime, 9999, 12, 31, 23, 59, 59, 999, 5, 365},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(YearOf(c.value), c.y) << c.value;
    EXPECT_EQ(MonthOf(c.value), c.m) << c.value;
    EXPECT_EQ(DayOf(c.value), c.d) << c.value;
    EXPECT_EQ(HourOf(c.value), c.h) << c.value;
    EXPECT_EQ(MinuteOf(c.value), c.n) << c.value;
    EXPECT_EQ(SecondOf(c.value), c.s) << c.value;
    EXPECT_EQ(MilliSecondOf(c.value), c.ms) << c.value;
    EXPECT_EQ(DayOfTheWeek(c.value), c.dayOfWeek) << c.value;
    EXPECT_EQ(DayOfTheYear(c.value), c.dayOfYear) << c.value;
  }
}

TEST(DateUtilsParts, IsoWeeksAroundNewYear) {
  struct Case {
    int y, m, d, week;
  } cases[] = {
      {2021, 1, 3, 53}, {2020, 12, 31, 53}, {2024, 12, 30, 1}, {2024, 12, 31, 1}, {2026, 1, 1, 1},
      {2027, 1, 1, 53}, {2023, 1, 1, 52},   {2024, 2, 29, 9},  {1, 1, 1, 1},       {9999, 12, 31, 52},
  };
  for (const auto& c : cases) EXPECT_EQ(WeekOf(DT(c.y, c.m, c.d, 12)), c.week) << c.y << "-" << c.m << "-" << c.d;
  EXPECT_EQ(WeekOf(-1.75), 52);  // Friday 29 Dec 1899
}

// Every day of 1600-2400, at 18:00 so values before 1899 carry a negative
// fraction, against the standard library's calendar.
TEST(DateUtilsParts, EveryDayAgainstTheStdCalendar) {
  using namespace std::chrono;
  const sys_days epoch = sys_days{December / 30 / 1899};
  for (sys_days day = sys_days{January / 1 / 1600}; day <= sys_days{December / 31 / 2400}; day += days{1}) {
    const auto n = (day - epoch).count();
    // The fraction points away from zero: n = -1 has to give -1.75 for 18:00 on 29 Dec 1899.
    // Adding 0.75 would give -0.25, which is 06:00 on the following day.
    const TDateTime value = n >= 0 ? n + 0.75 : n - 0.75;
    const year_month_day ymd{day};
    const int isoDay = static_cast<int>(weekday{day}.iso_encoding());
    // An ISO week belongs to the year that holds its Thursday. For Sunday 3 Jan 2021 isoDay is 7,
    // so this steps back 3 days to 31 Dec 2020, 365 days after 1 Jan, and week becomes 365 / 7 + 1
    // = 53.
    const sys_days thursday = day + days{4 - isoDay};
    const sys_days firstOfThursdaysYear = sys_days{year_month_day{thursday}.year() / January / 1};
    const int week = static_cast<int>((thursday - firstOfThursdaysYear).count() / 7 + 1);
    const int dayOfYear = static_cast<int>((day - sys_days{ymd.year() / January / 1}).count() + 1);
    ASSERT_EQ(DayOfTheWeek(value), isoDay) << value;
    ASSERT_EQ(DayOfTheYear(value), dayOfYear) << value;
    ASSERT_EQ(WeekOf(value), week) << value;
    ASSERT_EQ(HourOf(value), 18) << value;
  }
}

// The expected counts follow the elapsed time, not the difference of the doubles: -2.5 is noon on
// 28 Dec 1899 and 1.5 is noon on 31 Dec, 3 days apart although the numbers differ by 4.
TEST(DateUtilsBetween, WholeUnitsOnly) {
  struct Case {
    TDateTime now, then;
    std::int64_t days, hours, minutes, seconds, msecs;
  } cases[] = {
      // one minute short of a day
      {DT(1999, 12, 31, 23, 59), DT(2000, 1, 1, 23, 58), 0, 23, 1439, 86340, 86340000},
      // the double difference is 0.99999999994 hours
      {DT(2024, 1, 1, 10), DT(2024, 1, 1, 9), 0, 1, 60, 3600, 3600000},
      {DT(2024, 1, 1, 0, 15), DT(2024, 1, 1, 0, 14), 0, 0, 1, 60, 60000},
      {DT(2024, 3, 1), DT(2024, 2, 1), 29, 696, 41760, 2505600, 2505600000},
      // 29 Dec 1899 18:00 and 06:00, and 18:00 to 30 Dec 06:00
      {-1.75, -1.25, 0, 12, 720, 43200, 43200000},
      {-1.75, 0.25, 0, 12, 720, 43200, 43200000},
      {-2.5, 1.5, 3, 72, 4320, 259200, 259200000},
      {MinDateTime, MaxDateTime, 3652058, 87649415, 5258964959, 315537897599, 315537897599999},
  };
  for (const auto& c : cases) {
    // The functions return a distance without a sign, so both argument orders have to give the
    // same counts.
    for (const bool swap : {false, true}) {
      const TDateTime a = swap ? c.then : c.now;
      const TDateTime b = swap ? c.now : c.then;
      EXPECT_EQ(DaysBetween(a, b), c.days) << a << " " << b;
      EXPECT_EQ(HoursBetween(a, b), c.hours) << a << " " << b;
      EXPECT_EQ(MinutesBetween(a, b), c.minutes) << a << " " << b;
      EXPECT_EQ(SecondsBetween(a, b), c.seconds) << a << " " << b;
      EXPECT_EQ(MilliSecondsBetween(a, b), c.msecs) << a << " " << b;
    }
  }
}

// The day is cut back when the target month is too short, but a month end does not stick: 28 Feb
// 2023 less 3 years stays 28 Feb 2020 rather than moving to the 29th. Leaving out the count means
// one step forward.
TEST(DateUtilsInc, MonthsAndYearsClipToTheMonthEnd) {
  struct Case {
    TDateTime result, expected;
  } cases[] = {
      {IncMonth(DT(2024, 1, 31, 8, 30)), DT(2024, 2, 29, 8, 30)},
      {IncMonth(DT(2023, 1, 31)), DT(2023, 2, 28)},
      {IncMonth(DT(2024, 3, 31), -1), DT(2024, 2, 29)},
      {IncMonth(DT(2024, 5, 31), 1), DT(2024, 6, 30)},
      {IncMonth(DT(2024, 1, 15), -13), DT(2022, 12, 15)},
      {IncMonth(DT(2024, 1, 15), 0), DT(2024, 1, 15)},
      {IncMonth(DT(2024, 12, 15), 1), DT(2025, 1, 15)},
      {IncYear(DT(2024, 2, 29, 23, 59, 59, 999)), DT(2025, 2, 28, 23, 59, 59, 999)},
      {IncYear(DT(2023, 2, 28), -3), DT(2020, 2, 28)},
      {IncYear(DT(1, 1, 1), 9998), DT(9999, 1, 1)},
      // before 1899-12-30 the time of day stays the same
      {IncMonth(-1.25), DT(1900, 1, 29, 6)},
      {IncMonth(DT(1900, 1, 29, 18), -1), -1.75},
  };
  for (const auto& c : cases) EXPECT_EQ(c.result, c.expected) << c.expected;
}

// Adding the span to the raw double fails below zero: -1.75 + 0.25 is -1.5, noon on 29 Dec,
// whereas six hours after 18:00 is midnight, value 0. Likewise -1.25 plus 2 days must be 1.25, not
// 0.75.
TEST(DateUtilsInc, FixedSpansCrossZeroCorrectly) {
  struct Case {
    TDateTime result, expected;
  } cases[] = {
      {IncDay(-1.25, 2), DT(1899, 12, 31, 6)},
      {IncHour(-1.25, 24), 0.25},
      {IncHour(-1.75, 6), 0},
      {IncHour(-1.25), DT(1899, 12, 29, 7)},
      {IncMinute(0, -1), DT(1899, 12, 29, 23, 59)},
      {IncSecond(DT(2024, 2, 28, 23, 59, 59), 1), DT(2024, 2, 29)},
      {IncMilliSecond(DT(2024, 1, 1), -1), DT(2023, 12, 31, 23, 59, 59, 999)},
      {IncWeek(DT(2024, 2, 26, 12), 1), DT(2024, 3, 4, 12)},
      {IncWeek(DT(1900, 1, 3, 12), -1), DT(1899, 12, 27, 12)},
  };
  for (const auto& c : cases) EXPECT_EQ(c.result, c.expected) << c.expected;
}

// The start of a day is the value truncated toward zero, so -1.75 gives -1 where rounding down
// would give -2. An end is the last millisecond inside the period; after MaxDateTime there is no
// next year's start to count back from.
TEST(DateUtilsBounds, StartAndEndOfDayMonthYear) {
  struct Case {
    TDateTime result, expected;
  } cases[] = {
      {StartOfTheDay(DT(2024, 2, 29, 13, 5)), DT(2024, 2, 29)},
      {EndOfTheDay(DT(2024, 2, 29, 13, 5)), DT(2024, 2, 29, 23, 59, 59, 999)},
      {StartOfTheDay(-1.75), -1},
      {EndOfTheDay(-1.25), DT(1899, 12, 29, 23, 59, 59, 999)},
      {StartOfTheMonth(DT(2024, 2, 17, 8)), DT(2024, 2, 1)},
      {EndOfTheMonth(DT(2024, 2, 17, 8)), DT(2024, 2, 29, 23, 59, 59, 999)},
      {EndOfTheMonth(DT(2023, 2, 1)), DT(2023, 2, 28, 23, 59, 59, 999)},
      {StartOfTheYear(DT(2024, 7, 1)), DT(2024, 1, 1)},
      {EndOfTheYear(-1.25), DT(1899, 12, 31, 23, 59, 59, 999)},
      {EndOfTheYear(MaxDateTime), DT(9999, 12, 31, 23, 59, 59, 999)},
  };
  for (const auto& c : cases) EXPECT_EQ(c.result, c.expected) << c.expected;
  EXPECT_EQ(DaysInMonth(DT(2024, 2, 10)), 29);
  EXPECT_EQ(DaysInMonth(DT(1900, 2, 10)), 28);
  EXPECT_EQ(DaysInMonth(-1.25), 31);
  EXPECT_EQ(DaysInYear(DT(2000, 6, 1)), 366);
  EXPECT_EQ(DaysInYear(DT(1900, 6, 1)), 365);
}

// 1 Jan 1970 is day 25569 on the TDateTime scale. Worked for 29 Dec 1899 06:00: -25569 * 86400 -
// 64800 = -2209226400.
TEST(DateUtilsUnix, SecondsSince1970) {
  struct Case {
    TDateTime value;
    std::int64_t seconds;
  } cases[] = {
      {DT(1970, 1, 1), 0},
      {DT(2000, 1, 1), 946684800},
      {DT(1899, 12, 29, 6), -2209226400},
      {DT(1, 1, 1), -62135596800},
      {DT(9999, 12, 31, 23, 59, 59), 253402300799},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DateTimeToUnix(c.value), c.seconds) << c.value;
    EXPECT_EQ(UnixToDateTime(c.seconds), c.value) << c.seconds;
  }
  // Part seconds are dropped toward zero on both sides of 1970.
  EXPECT_EQ(DateTimeToUnix(DT(1970, 1, 1, 0, 0, 1, 999)), 1);
  EXPECT_EQ(DateTimeToUnix(DT(1969, 12, 31, 23, 59, 58, 500)), -1);
}

// CompareDate looks at the day alone, CompareDateTime at the moment to the millisecond. An offset
// of 1e-10 days is about 0.009 ms, so that pair compares equal though the doubles differ.
TEST(DateUtilsCompare, CalendarOrderNotNumericOrder) {
  struct Case {
    TDateTime a, b;
    int date, dateTime;
    bool sameDay;
  } cases[] = {
      {-1.75, -1.25, 0, 1, true},  // 18:00 after 06:00 of the same day
      {-1.25, -0.25, -1, -1, false},
      {DT(2024, 1, 1, 23, 59, 59, 999), DT(2024, 1, 2), -1, -1, false},
      {DT(2024, 1, 2, 12), DT(2024, 1, 2), 0, 1, true},
      {0.5, 0.5 + 1e-10, 0, 0, true},  // the same millisecond
      {DT(2024, 1, 2), DT(2024, 1, 1, 12), 1, 1, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CompareDate(c.a, c.b), c.date) << c.a << " " << c.b;
    EXPECT_EQ(CompareDateTime(c.a, c.b), c.dateTime) << c.a << " " << c.b;
    EXPECT_EQ(IsSameDay(c.a, c.b), c.sameDay) << c.a << " " << c.b;
    EXPECT_EQ(CompareDateTime(c.b, c.a), -c.dateTime) << c.a << " " << c.b;
  }
}

TEST(DateUtilsValid, DatesAndTimes) {
  EXPECT_TRUE(IsValidDate(2024, 2, 29));
  EXPECT_TRUE(IsValidDate(1, 1, 1));
  EXPECT_TRUE(IsValidDate(9999, 12, 31));
  for (const auto& d : {std::array{2023, 2, 29}, std::array{0, 1, 1}, std::array{10000, 1, 1},
                        std::array{2024, 13, 1}, std::array{2024, 4, 31}, std::array{INT_MIN, 1, 1}})
    EXPECT_FALSE(IsValidDate(d[0], d[1], d[2])) << d[0] << "-" << d[1] << "-" << d[2];
  EXPECT_TRUE(IsValidTime(0, 0, 0, 0));
  EXPECT_TRUE(IsValidTime(23, 59, 59, 999));
  // Hour 24 passes when the other parts are zero. EncodeDateTime still refuses it, so a true
  // result here is no promise that the time can be encoded.
  EXPECT_TRUE(IsValidTime(24, 0, 0, 0));
  for (const auto& t : {std::array{24, 0, 0, 1}, std::array{24, 1, 0, 0}, std::array{25, 0, 0, 0},
                        std::array{0, 60, 0, 0}, std::array{0, 0, 60, 0}, std::array{0, 0, 0, 1000},
                        std::array{-1, 0, 0, 0}})
    EXPECT_FALSE(IsValidTime(t[0], t[1], t[2], t[3])) << t[0] << ":" << t[1] << ":" << t[2] << "." << t[3];
}

TEST(DateUtilsErrors, OutOfRangeRaisesTheConvertError) {
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  // Runs fn and demands an EConvertError with the encode message. Other exception types are not
  // caught here, so they leave the lambda and GoogleTest reports the test as failed.
  const auto encodeError = [](auto fn) {
    try {
      fn();
      ADD_FAILURE() << "no error";
    } catch (const EConvertError& e) {
      EXPECT_EQ(e.Message(), msg::SDateEncodeError);
    }
  };
  encodeError([] { IncYear(DT(9999, 6, 1)); });
  encodeError([] { IncYear(DT(2024, 6, 1), -2024); });
  // Extreme counts must end in the error and not in a wrapped 64-bit result, which might fall back
  // inside the valid range. Further down, kMax / 2 weeks already overflows when turned into days.
  encodeError([&] { IncYear(DT(2024, 6, 1), kMin); });
  encodeError([] { IncMonth(DT(1, 1, 15), -1); });
  encodeError([&] { IncMonth(DT(2024, 6, 1), kMax); });
  encodeError([] { IncMilliSecond(MaxDateTime); });
  encodeError([] { IncDay(MinDateTime, -1); });
  encodeError([&] { IncDay(0, kMax); });
  encodeError([&] { IncHour(0, kMin); });
  encodeError([&] { IncWeek(0, kMax / 2); });
  // One second after 9999-12-31 23:59:59, which is 253402300799.
  encodeError([] { UnixToDateTime(253402300800); });
  encodeError([&] { UnixToDateTime(kMin); });
}

TEST(DateUtilsErrors, InvalidValuesRaiseInvalidDate) {
  try {
    YearOf(1e20);
    ADD_FAILURE() << "no error";
  } catch (const EConvertError& e) {
    // The umlaut is the single byte FC, as in Windows-1252; a UTF-8 message would carry two bytes
    // there and not match.
    EXPECT_EQ(e.Message(), "'1e+20' ist kein g\xFC" "ltiges Datum");
  }
  EXPECT_THROW(DaysBetween(std::nan(""), 0), EConvertError);
  EXPECT_THROW(WeekOf(MinDateTime - 1), EConvertError);
  EXPECT_THROW(CompareDateTime(0, std::numeric_limits<double>::infinity()), EConvertError);
  EXPECT_THROW(IncMonth(MaxDateTime + 1), EConvertError);
  EXPECT_THROW(DateTimeToUnix(-1e9), EConvertError);
}

// The injected clock lives in state that outlasts a single test. Resetting on both sides keeps out
// a clock set elsewhere and stops these fixed clocks from reaching later tests.
class DateUtilsClock : public ::testing::Test {
 protected:
  void SetUp() override { ResetState(); }
  void TearDown() override { ResetState(); }
};

TEST_F(DateUtilsClock, TodayYesterdayTomorrow) {
  State().Clock = [] { return EncodeDateTime(2024, 3, 1, 14, 7, 9, 500); };
  EXPECT_EQ(Today(), DT(2024, 3, 1));
  EXPECT_EQ(Yesterday(), DT(2024, 2, 29));
  EXPECT_EQ(Tomorrow(), DT(2024, 3, 2));
  State().Clock = [] { return -1.75; };
  EXPECT_EQ(Today(), -1);
  EXPECT_EQ(Tomorrow(), 0);
  EXPECT_EQ(Yesterday(), -2);
}

}  // namespace
}  // namespace rtl

// TDateTime encoding and decoding: calendar rules, the round trip over every
// day of 1600-2400 against an independent day counter, the split of negative
// values, range limits and the injectable clock.
#include "rtl/datetime.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <ctime>
#include <limits>

#include "rtl/exceptions.h"
#include "rtl/rtl_state.h"

namespace rtl {
namespace {

// Pins down how dates and times turn into a TDateTime and back: calendar rules, values at known
// dates, rounding to milliseconds and the limits of the range. EncodeDate, EncodeTime and their
// decoders each have a Try form that returns false where the plain form raises EConvertError, and
// the failure tests run both. A separate day counter walks 801 years so that the encoder is not
// checked against itself. The clock tests put a function into the shared rtl state, which Now,
// Date and Time then read.
TEST(DateTimeCalendar, LeapYearsAndMonthLengths) {
  struct Case {
    int year, month, days;
  } cases[] = {
      {2024, 2, 29}, {2023, 2, 28}, {1900, 2, 28}, {2000, 2, 29}, {1600, 2, 29},
      {2100, 2, 28}, {2024, 1, 31}, {2024, 4, 30}, {2024, 12, 31}, {2024, 0, 0},
      {2024, 13, 0}, {2024, INT_MIN, 0}, {INT_MIN, 2, 29}, {INT_MAX, 1, 31},
  };
  // An impossible month gives 0 rather than an error, and the year is not range-checked: INT_MIN
  // divides by 4 but not by 100, so its February has 29 days.
  for (const auto& c : cases) EXPECT_EQ(DaysInMonth(c.year, c.month), c.days) << c.year << "-" << c.month;
  EXPECT_TRUE(IsLeapYear(4));
  EXPECT_FALSE(IsLeapYear(1));
  EXPECT_FALSE(IsLeapYear(1700));
}

TEST(DateTimeEncode, KnownDates) {
  struct Case {
    int y, m, d;
    double value;
  } cases[] = {
      {1899, 12, 30, 0},      {1899, 12, 29, -1},        {1900, 1, 1, 2},
      {2000, 1, 1, 36526},    {1, 1, 1, -693593},        {9999, 12, 31, 2958465},
      {1600, 1, 1, -109571},  {2024, 2, 29, 45351},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(EncodeDate(c.y, c.m, c.d), c.value) << c.y << "-" << c.m << "-" << c.d;
    const DateParts p = DecodeDate(c.value);
    EXPECT_EQ(p.Year, c.y);
    EXPECT_EQ(p.Month, c.m);
    EXPECT_EQ(p.Day, c.d);
  }
}

TEST(DateTimeEncode, InvalidArgumentsRaise) {
  struct Date {
    int y, m, d;
  } dates[] = {{0, 1, 1},   {10000, 1, 1}, {2023, 2, 29},    {2024, 13, 1},      {2024, 0, 1},
               {2024, 1, 0}, {2024, 4, 31}, {INT_MIN, 1, 1}, {2024, INT_MAX, 1}, {2024, 1, INT_MIN}};
  for (const auto& c : dates) {
    TDateTime v = 7;
    EXPECT_FALSE(TryEncodeDate(c.y, c.m, c.d, v)) << c.y << "-" << c.m << "-" << c.d;
    try {
      EncodeDate(c.y, c.m, c.d);
      ADD_FAILURE() << "no error for " << c.y << "-" << c.m << "-" << c.d;
    } catch (const EConvertError& e) {
      EXPECT_EQ(e.Message(), msg::SDateEncodeError);
    }
  }
  // Hour 24 is refused even with nothing after it: an encoded time has to stay below one whole
  // day, or it would run into the next date.
  struct Time {
    int h, n, s, ms;
  } times[] = {{24, 0, 0, 0}, {-1, 0, 0, 0}, {0, 60, 0, 0},      {0, 0, 60, 0},
               {0, 0, 0, 1000}, {0, 0, 0, -1}, {INT_MAX, 0, 0, 0}, {0, INT_MIN, 0, 0}};
  for (const auto& c : times) {
    TDateTime v = 7;
    EXPECT_FALSE(TryEncodeTime(c.h, c.n, c.s, c.ms, v)) << c.h << ":" << c.n << ":" << c.s << "." << c.ms;
    try {
      EncodeTime(c.h, c.n, c.s, c.ms);
      ADD_FAILURE() << "no error for " << c.h << ":" << c.n;
    } catch (const EConvertError& e) {
      EXPECT_EQ(e.Message(), msg::STimeEncodeError);
    }
  }
  EXPECT_EQ(EncodeTime(12, 0, 0, 0), 0.5);
  EXPECT_EQ(EncodeTime(23, 59, 59, 999), 86399999.0 / MSecsPerDay);
}

// Walks the calendar day by day with a counter of its own; every day must
// encode to the counter, decode back, and advance the weekday by one.
TEST(DateTimeEncode, EveryDayFrom1600To2400RoundTrips) {
  const int monthDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  double counter = -109571;  // 1600-01-01
  // DayOfWeek counts from Sunday as 1 to Saturday as 7, so the step weekday % 7 + 1 takes 7 back
  // to 1. DayOfTheWeek starts at Monday instead.
  int weekday = 7;           // 1600-01-01 was a Saturday
  for (int y = 1600; y <= 2400; ++y) {
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    for (int m = 1; m <= 12; ++m) {
      const int last = monthDays[m - 1] + (m == 2 && leap ? 1 : 0);
      for (int d = 1; d <= last; ++d, counter += 1, weekday = weekday % 7 + 1) {
        TDateTime v = 0;
        ASSERT_TRUE(TryEncodeDate(y, m, d, v));
        ASSERT_EQ(v, counter) << y << "-" << m << "-" << d;
        DateParts p;
        ASSERT_TRUE(TryDecodeDate(v, p));
        ASSERT_TRUE(p.Year == y && p.Month == m && p.Day == d) << y << "-" << m << "-" << d;
        ASSERT_EQ(DayOfWeek(v), weekday) << y << "-" << m << "-" << d;
      }
    }
  }
  // The counter now stands one past 31 Dec 2400, so a match with 1 Jan 2401 shows that the walk
  // covered the whole span.
  EXPECT_EQ(counter, EncodeDate(2401, 1, 1));
}

TEST(DateTimeDecode, SplitsRoundedToMilliseconds) {
  struct Case {
    double value;
    int y, m, d, h, n, s, ms;
  } cases[] = {
      {-1.25, 1899, 12, 29, 6, 0, 0, 0},
      {0.5, 1899, 12, 30, 12, 0, 0, 0},
      {-0.5, 1899, 12, 30, 12, 0, 0, 0},
      {-2.75, 1899, 12, 28, 18, 0, 0, 0},
      // Less than half a millisecond before midnight is the next day.
      {1.9999999999, 1900, 1, 1, 0, 0, 0, 0},
      {-1.9999999999, 1899, 12, 28, 0, 0, 0, 0},
      {2.0 + 86399999.0 / MSecsPerDay, 1900, 1, 1, 23, 59, 59, 999},
      {MinDateTime, 1, 1, 1, 0, 0, 0, 0},
      {MinDateTime - 0.5, 1, 1, 1, 12, 0, 0, 0},
      {MaxDateTime, 9999, 12, 31, 23, 59, 59, 999},
  };
  // Rounding applies to the signed value before the split: 1.9999999999 becomes 2, which is 1 Jan
  // 1900, and -1.9999999999 becomes -2, which is 28 Dec 1899. MinDateTime - 0.5 is still valid,
  // being noon on 1 Jan 0001, because the fraction counts by its size alone.
  for (const auto& c : cases) {
    DateParts dp;
    TimeParts tp;
    ASSERT_TRUE(TryDecodeDate(c.value, dp)) << c.value;
    ASSERT_TRUE(TryDecodeTime(c.value, tp)) << c.value;
    EXPECT_TRUE(dp.Year == c.y && dp.Month == c.m && dp.Day == c.d)
        << c.value << " -> " << dp.Year << "-" << dp.Month << "-" << dp.Day;
    EXPECT_TRUE(tp.Hour == c.h && tp.Min == c.n && tp.Sec == c.s && tp.MSec == c.ms)
        << c.value << " -> " << tp.Hour << ":" << tp.Min << ":" << tp.Sec << "." << tp.MSec;
  }
}

TEST(DateTimeDecode, OutOfRangeFails) {
  const double cases[] = {MinDateTime - 1,
                          MaxDateTime + 1e-6,  // rounds to 10000-01-01
                          1e300,
                          -1e300,
                          std::numeric_limits<double>::quiet_NaN(),
                          std::numeric_limits<double>::infinity(),
                          -std::numeric_limits<double>::infinity()};
  for (double v : cases) {
    // Filled with ones so that the zero sums below show that a failed decode clears its output.
    // The time decoder has to fail as well when the day is out of range.
    DateParts dp{1, 1, 1};
    TimeParts tp{1, 1, 1, 1};
    EXPECT_FALSE(TryDecodeDate(v, dp)) << v;
    EXPECT_FALSE(TryDecodeTime(v, tp)) << v;
    EXPECT_EQ(dp.Year + dp.Month + dp.Day, 0);
    EXPECT_EQ(tp.Hour + tp.Min + tp.Sec + tp.MSec, 0);
    EXPECT_THROW(DecodeDate(v), EConvertError);
    EXPECT_THROW(DecodeTime(v), EConvertError);
    EXPECT_THROW(DayOfWeek(v), EConvertError);
  }
}

TEST(DateTimeEncode, NegativeDateTimesDecodeToTheSameTime) {
  struct Case {
    int y, m, d, h, n, s, ms;
  } cases[] = {
      {1899, 12, 29, 6, 0, 0, 0},  {1899, 12, 30, 6, 0, 0, 0}, {1, 1, 1, 23, 59, 59, 999},
      {1850, 7, 14, 13, 7, 9, 42}, {2024, 3, 5, 14, 7, 9, 1},  {9999, 12, 31, 23, 59, 59, 999},
  };
  for (const auto& c : cases) {
    // For days before 0 the time is taken away from the day number: 29 Dec 1899 06:00 is -1 - 0.25
    // = -1.25. The last moment of 1 Jan 0001 thus encodes below MinDateTime and must still decode.
    const TDateTime v = EncodeDateTime(c.y, c.m, c.d, c.h, c.n, c.s, c.ms);
    const DateParts dp = DecodeDate(v);
    const TimeParts tp = DecodeTime(v);
    EXPECT_TRUE(dp.Year == c.y && dp.Month == c.m && dp.Day == c.d) << v;
    EXPECT_TRUE(tp.Hour == c.h && tp.Min == c.n && tp.Sec == c.s && tp.MSec == c.ms) << v;
  }
  EXPECT_EQ(EncodeDateTime(1899, 12, 29, 6, 0, 0, 0), -1.25);
  EXPECT_THROW(EncodeDateTime(2023, 2, 29, 0, 0, 0, 0), EConvertError);
  EXPECT_THROW(EncodeDateTime(2023, 2, 28, 24, 0, 0, 0), EConvertError);
}

// The reset beforehand gives the test without a clock its default behaviour; the one afterwards
// drops the replacement before another test can read it.
class DateTimeClock : public ::testing::Test {
 protected:
  void SetUp() override { ResetState(); }
  void TearDown() override { ResetState(); }
};

TEST_F(DateTimeClock, NowReadsTheInjectedClock) {
  const TDateTime fixed = EncodeDateTime(2024, 3, 5, 14, 7, 9, 500);
  State().Clock = [fixed] { return fixed; };
  EXPECT_EQ(Now(), fixed);
  EXPECT_EQ(Date(), EncodeDate(2024, 3, 5));
  // Near 45356 neighbouring doubles lie about 7e-12 apart, so the bare remainder after removing
  // the day can be off by far more than the four units in the last place that EXPECT_DOUBLE_EQ
  // allows. Rounding to whole milliseconds first removes that error.
  EXPECT_DOUBLE_EQ(Time(), EncodeTime(14, 7, 9, 500));

  // Below zero the time must lose its sign: -1.25 splits into -1 and 0.25.
  State().Clock = [] { return -1.25; };
  EXPECT_EQ(Date(), -1);
  EXPECT_DOUBLE_EQ(Time(), 0.25);
}

TEST_F(DateTimeClock, NowWithoutClockIsTheLocalTime) {
  const std::time_t t = std::time(nullptr);
  std::tm local{};
  ASSERT_NE(localtime_r(&t, &local), nullptr);
  // tm_year counts from 1900 and tm_mon from 0. The seconds are whole and were read before Now, so
  // Now may be slightly later; the margin of 5 seconds covers that.
  const TDateTime expected = EncodeDateTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                                            local.tm_hour, local.tm_min, local.tm_sec, 0);
  EXPECT_NEAR(Now(), expected, 5.0 / 86400);
}

}  // namespace
}  // namespace rtl

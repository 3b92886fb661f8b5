// Statistics: results on series around a large mean (where the naive sum
// of squares cancels the spread away), compensated sums, overflow-free
// norms and the "Not enough values" error of every statistic that needs
// values.
#include "rtl/math_stats.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

#include "rtl/exceptions.h"

namespace rtl {
namespace {

using Series = std::vector<double>;

// Feeds small series with hand-computed results to the statistics functions and checks values,
// extremes and exceptions. EXPECT_EQ marks results that must be exact to the last bit,
// EXPECT_DOUBLE_EQ those that may differ by a few units in the last place. The final test goes
// through the functions that need a minimum number of values and expects one common message.
TEST(MathStats, SpreadAroundALargeMeanIsKept) {
  // Offsets 4, 7, 13, 16: mean 10, squared deviations 36 + 9 + 9 + 36 = 90.
  for (double base : {0.0, 1e9, -1e9, 1e12}) {
    // At base 1e12 the four squares add up to about 4e24, where neighbouring doubles lie some 5e8
    // apart, so a spread of 90 would vanish in such a sum.
    const Series xs = {base + 4, base + 7, base + 13, base + 16};
    EXPECT_DOUBLE_EQ(Mean(xs), base + 10) << base;
    // Sample variance divides by n - 1: 90 / 3.
    EXPECT_DOUBLE_EQ(Variance(xs), 30.0) << base;
    // Population variance divides by n: 90 / 4.
    EXPECT_DOUBLE_EQ(PopnVariance(xs), 22.5) << base;
    EXPECT_DOUBLE_EQ(StdDev(xs), std::sqrt(30.0)) << base;
    EXPECT_DOUBLE_EQ(PopnStdDev(xs), std::sqrt(22.5)) << base;
    const MeanAndDeviation md = MeanAndStdDev(xs);
    EXPECT_DOUBLE_EQ(md.mean, base + 10) << base;
    EXPECT_DOUBLE_EQ(md.stdDev, std::sqrt(30.0)) << base;
  }
}

TEST(MathStats, EqualValuesHaveNoSpread) {
  // 0.1 has no exact binary form, so rounding in a sum of a thousand of them could leave a tiny
  // spread. The check allows none.
  const Series xs(1000, 0.1);
  EXPECT_EQ(Variance(xs), 0.0);
  // One value is enough here, while the sample versions need two.
  EXPECT_EQ(PopnStdDev(Series{5.0}), 0.0);
}

TEST(MathStats, SumsAreCompensated) {
  // Plain addition gives 0, because 1e16 + 1 rounds back to 1e16.
  EXPECT_EQ(Sum(Series{1e16, 1, -1e16}), 1.0);
  // Plain addition gives 0.9999999999999999.
  EXPECT_EQ(Sum(Series(10, 0.1)), 1.0);
  EXPECT_EQ(Sum(Series{}), 0.0);
  EXPECT_TRUE(std::isinf(Sum(Series{1e308, 1e308})));  // not NaN from the compensation
  const SumAndSquares s = SumsAndSquares(Series{1, 2, 3});
  EXPECT_EQ(s.sum, 6.0);
  EXPECT_EQ(s.sumOfSquares, 14.0);
  EXPECT_EQ(SumOfSquares(Series{}), 0.0);
}

TEST(MathStats, NormDoesNotOverflowOnTheWay) {
  EXPECT_DOUBLE_EQ(Norm(Series{3, 4}), 5.0);
  // The squares, 9e400 and 16e400, exceed the double range although the result does not. In the
  // next check they would underflow to zero.
  EXPECT_DOUBLE_EQ(Norm(Series{3e200, -4e200}), 5e200);
  EXPECT_DOUBLE_EQ(Norm(Series{3e-200, 4e-200}), 5e-200);
  EXPECT_EQ(Norm(Series{}), 0.0);
}

TEST(MathStats, ExtremesAndIntegers) {
  EXPECT_EQ(MaxValue(Series{-3, 7.5, 2}), 7.5);
  EXPECT_EQ(MinValue(Series{-3, 7.5, 2}), -3.0);
  const std::vector<std::int64_t> ints = {5, -9, 9223372036854775807};
  EXPECT_EQ(MaxIntValue(ints), 9223372036854775807);
  EXPECT_EQ(MinIntValue(ints), -9);
  // The maximum less 7, reached without leaving the 64-bit range at any step.
  EXPECT_EQ(SumInt(std::vector<std::int64_t>{9223372036854775807, -1, -6}), 9223372036854775800);
  EXPECT_EQ(SumInt(std::vector<std::int64_t>{}), 0);
  // One past the maximum must raise instead of wrapping to a negative sum.
  EXPECT_THROW(SumInt(std::vector<std::int64_t>{9223372036854775807, 1}), EIntOverflow);
}

TEST(MathStats, TooFewValuesRaiseNotEnoughValues) {
  const Series none, one = {1.0};
  const std::vector<std::int64_t> noInts;
  // The sample statistics get one value, which is already too few, while the others fail only on
  // an empty series. Each call sits in a lambda so that it runs inside the try block below.
  const std::pair<const char*, std::function<void()>> cases[] = {
      {"Mean of none", [&] { Mean(none); }},
      {"Variance of one", [&] { Variance(one); }},
      {"StdDev of one", [&] { StdDev(one); }},
      {"MeanAndStdDev of one", [&] { MeanAndStdDev(one); }},
      {"PopnVariance of none", [&] { PopnVariance(none); }},
      {"PopnStdDev of none", [&] { PopnStdDev(none); }},
      {"MaxValue of none", [&] { MaxValue(none); }},
      {"MinValue of none", [&] { MinValue(none); }},
      {"MaxIntValue of none", [&] { MaxIntValue(noInts); }},
      {"MinIntValue of none", [&] { MinIntValue(noInts); }},
  };
  for (const auto& [name, call] : cases) {
    try {
      call();
      ADD_FAILURE() << name << ": no exception";
    } catch (const EInvalidArgument& e) {
      EXPECT_EQ(e.Message(), "Not enough values") << name;
    }
  }
}

}  // namespace
}  // namespace rtl

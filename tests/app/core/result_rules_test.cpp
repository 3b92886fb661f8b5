// The results frame's plain rules: the stimulus axis range with its
// degenerate cases (each one automatic, none a flood of ticks) read from
// the order, and the bar thickness.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include "app/core/result_rules.h"
#include "app/core/station_fixture.h"

namespace {

// The constants build rows that an order's fields could not easily supply. The empty optional
// below them stands for a null field, which differs from a stored 0.
constexpr double kRulesInf = std::numeric_limits<double>::infinity();
constexpr double kRulesNaN = std::numeric_limits<double>::quiet_NaN();
const std::optional<double> kRulesNull;

// One row; minimum and maximum are compared only when fixed is true, so automatic rows carry zeros
// there.
struct RulesAxisCase {
  const char* name;
  std::optional<double> xMin, xMax, step;
  bool fixed;
  double minimum, maximum;
};

// Half a step is added on both sides: 10 to 20 by 2 gives 10 - 1 = 9 and 20 + 1 = 21, and a single
// level still gets an axis one step wide.
TEST(ResultRules, StimulusAxisIsTheTestedRangeWidenedByHalfAStepOrAutomatic) {
  // The tick limit counts both ends: -0.5 to 198.5 by 1 is 199 intervals and so 200 ticks, while
  // one level more gives 201 and falls back to automatic. In the overflow row the width itself,
  // about 3e308, is beyond a double.
  const RulesAxisCase cases[] = {
      {"tested 10 to 20 in steps of 2", 10, 20, 2, true, 9, 21},
      {"a single level", 5, 5, 0.25, true, 4.875, 5.125},
      {"negative stimuli", -3, -1, 1, true, -3.5, -0.5},
      {"exactly 200 ticks", 0, 198, 1, true, -0.5, 198.5},
      {"201 ticks", 0, 199, 1, false, 0, 0},
      {"a tiny step over a wide range", 0, 1e6, 1e-9, false, 0, 0},
      {"XMin_Test null", kRulesNull, 20, 2, false, 0, 0},
      {"XMax_Test null", 10, kRulesNull, 2, false, 0, 0},
      {"Schrittweite null", 10, 20, kRulesNull, false, 0, 0},
      {"Schrittweite 0", 10, 20, 0, false, 0, 0},
      {"Schrittweite negative", 10, 20, -2, false, 0, 0},
      {"Schrittweite not finite", 10, 20, kRulesInf, false, 0, 0},
      {"Schrittweite NaN", 10, 20, kRulesNaN, false, 0, 0},
      {"minimum above maximum", 30, 20, 2, false, 0, 0},
      {"bounds overflowing", -1e308, 1e308, 1e308, false, 0, 0},
      {"XMin_Test infinite", -kRulesInf, 20, 2, false, 0, 0},
  };
  for (const RulesAxisCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<station::StimulusAxisRange> range = station::StimulusAxis(c.xMin, c.xMax, c.step);
    ASSERT_EQ(range.has_value(), c.fixed);
    // Automatic rows end here; the assertion before it has made sure that this was expected, so
    // the range may be dereferenced below.
    if (!range) continue;
    EXPECT_DOUBLE_EQ(range->Minimum, c.minimum);
    EXPECT_DOUBLE_EQ(range->Maximum, c.maximum);
    EXPECT_DOUBLE_EQ(range->Interval, *c.step);
  }
}

// Adds nothing to its base, but needs its own name: GoogleTest does not let TEST and TEST_F share
// one suite name, and ResultRules is already used with TEST.
class ResultRulesOrder : public apptest::StationTest {};

TEST_F(ResultRulesOrder, StimulusAxisReadsTheCurrentOrder) {
  MakeBoth();
  station::Tkxdm& dm = Start();
  EXPECT_FALSE(station::StimulusAxisOf(dm.Auftraege).has_value());  // no order
  AddOrder(dm, "1", "A", {{"XMin_Test", rtl::Variant(10.0)}, {"XMax_Test", rtl::Variant(20.0)},
                          {"Schrittweite", rtl::Variant(2.0)}});
  const std::optional<station::StimulusAxisRange> range = station::StimulusAxisOf(dm.Auftraege);
  ASSERT_TRUE(range.has_value());
  EXPECT_DOUBLE_EQ(range->Minimum, 9);
  EXPECT_DOUBLE_EQ(range->Maximum, 21);
  EXPECT_DOUBLE_EQ(range->Interval, 2);
  // The added order becomes the current one. It has a step but no tested range, so the 9 to 21 of
  // the first order must not show through.
  AddOrder(dm, "2", "A", {{"Schrittweite", rtl::Variant(2.0)}});  // not evaluated yet
  EXPECT_FALSE(station::StimulusAxisOf(dm.Auftraege).has_value());
  // A closed dataset also means automatic, not an exception.
  dm.Auftraege.Close();
  EXPECT_FALSE(station::StimulusAxisOf(dm.Auftraege).has_value());
}

struct RulesBarCase {
  const char* name;
  std::vector<double> levels;
  std::optional<double> step;
  double thickness;
};

// The distance is taken between neighbouring distinct levels after sorting: 6, 5, 5, 5.5, 8 has
// 0.5 as its smallest, and 0.8 × 0.5 = 0.4, whatever the step is. With one usable level the step
// takes the place of the distance, and without a usable step the thickness is 0.8. No level at all
// gives 0.
TEST(ResultRules, BarsFillFourFifthsOfTheSmallestLevelDistance) {
  const RulesBarCase cases[] = {
      {"even levels", {4.5, 4.75, 5.0, 5.25}, 0.25, 0.2},
      {"unsorted, repeated, uneven", {6, 5, 5, 5.5, 8}, 2, 0.4},
      {"Langlie halvings", {5, 4.5, 4.75, 5.375, 5.0625}, 0.25, 0.8 * 0.0625},
      {"one level: the step", {5}, 0.25, 0.2},
      {"one level, no step", {5}, kRulesNull, 0.8},
      {"one level, step 0", {5, 5}, 0, 0.8},
      {"one level, step not finite", {5}, kRulesInf, 0.8},
      {"no levels", {}, 2, 0},
      {"non-finite levels left out", {kRulesNaN, 3, kRulesInf}, 0.5, 0.4},
      {"levels too far apart to subtract", {-1e308, 1e308}, 1, 0.8},
  };
  for (const RulesBarCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_DOUBLE_EQ(station::BarThickness(c.levels, c.step), c.thickness);
  }
}

}  // namespace

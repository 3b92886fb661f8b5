// STATION_ASSERT: a failed check names file, line and condition and stops
// the process; a passing one evaluates its condition once; with checks off
// the condition is never evaluated.
#include "rtl/station_assert.h"

#include <gtest/gtest.h>

namespace {

TEST(StationAssertDeathTest, FailedCheckPrintsWhereAndWhatThenAborts) {
  if (!rtl::kStationAssertsActive) GTEST_SKIP() << "STATION_ASSERT is off in this build";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const int count = 3;
  EXPECT_DEATH(STATION_ASSERT(count < 2), "station_assert_test\\.cpp:[0-9]+: assertion failed: count < 2");
}

TEST(StationAssert, ConditionRunsOnceWhenOnAndNeverWhenOff) {
  int calls = 0;
  const auto check = [&] {
    ++calls;
    return true;
  };
  STATION_ASSERT(check());
  EXPECT_EQ(calls, rtl::kStationAssertsActive ? 1 : 0);
}

}  // namespace

// SimpleRoundTo: halves away from zero on the decimal digits the value
// shows, carries through nines, powers of ten above and below the value,
// and the errors for a digit outside -37..37 or a value that is no number.
#include "rtl/rounding.h"

#include <gtest/gtest.h>

#include <limits>

#include "rtl/exceptions.h"

namespace rtl {
namespace {

TEST(Rounding, SimpleRoundToRoundsHalvesAwayFromZero) {
  struct Case {
    double value;
    int digit;
    double expected;  // exactly the double nearest to the decimal result
  };
  const Case cases[] = {
      {1234567, 3, 1235000},
      {1.234, -2, 1.23},
      {1.235, -2, 1.24},  // binary 1.23499999... still rounds up
      {-1.235, -2, -1.24},
      {1.005, -2, 1.01},
      {2.5, 0, 3},
      {-2.5, 0, -3},
      {0.49, 0, 0},
      {999.96, -1, 1000},
      {-999.95, -1, -1000},
      {5, 1, 10},
      {0.5, 1, 0},
      {4.9, 1, 0},
      {123, -2, 123},
      {0.1 + 0.2, -15, 0.3},
      {1e-40, -37, 0},
      {6e-38, -37, 1e-37},
      {9.5e37, 37, 1e38},
      {1.7976931348623157e308, 37, 1.7976931348623157e308},
      {0, 5, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SimpleRoundTo(c.value, c.digit), c.expected) << c.value << " to 10^" << c.digit;
  }
  EXPECT_EQ(SimpleRoundTo(3.14159), 3.14);  // two decimals by default
}

TEST(Rounding, SimpleRoundToRejectsBadArguments) {
  EXPECT_THROW(SimpleRoundTo(1.0, 38), ERangeError);
  EXPECT_THROW(SimpleRoundTo(1.0, -38), ERangeError);
  EXPECT_THROW(SimpleRoundTo(std::numeric_limits<double>::quiet_NaN(), 0), EInvalidOp);
  EXPECT_THROW(SimpleRoundTo(std::numeric_limits<double>::infinity(), 0), EInvalidOp);
}

}  // namespace
}  // namespace rtl

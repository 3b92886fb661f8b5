// Rounding a float to a power of ten with the platform's SimpleRoundTo
// meaning: halves go away from zero. The rounding is done on the shortest
// decimal text that reads back as the value (what FloatToStr shows), so
// 1.235 rounds to 1.24 although its binary value lies a little below.
#pragma once

namespace rtl {

// Smallest and largest power of ten SimpleRoundTo accepts.
inline constexpr int kMinRoundDigit = -37;
inline constexpr int kMaxRoundDigit = 37;

// value rounded to a multiple of 10^digit (digit -2: two decimals), halves
// away from zero; ERangeError for a digit outside -37..37, EInvalidOp for
// a value that is not finite.
double SimpleRoundTo(double value, int digit = -2);

}  // namespace rtl

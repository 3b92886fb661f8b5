// Statistics over series of numbers, with the platform's Math meanings.
// Measurement series sit around a large mean with a small spread, so sums
// are compensated and variances use two passes over the values: the naive
// difference of sums of squares would cancel the spread away. A statistic
// over fewer values than it needs raises EInvalidArgument "Not enough values";
// results are not checked for overflow (callers decide about infinities).
#pragma once

#include <cstdint>
#include <span>

namespace rtl {

// Sum of the values (compensated); 0 for none.
double Sum(std::span<const double> xs);
// Arithmetic mean; needs one value.
double Mean(std::span<const double> xs);
// Sample variance (divides by n - 1); needs two values.
double Variance(std::span<const double> xs);
// Sample standard deviation, the root of Variance; needs two values.
double StdDev(std::span<const double> xs);
// Population variance (divides by n); needs one value.
double PopnVariance(std::span<const double> xs);
// Population standard deviation, the root of PopnVariance; needs one value.
double PopnStdDev(std::span<const double> xs);
// Sum of the squares of the values; 0 for none.
double SumOfSquares(std::span<const double> xs);
// Euclidean norm, the root of SumOfSquares without overflow on the way; 0 for none.
double Norm(std::span<const double> xs);
// Largest and smallest value; need one value.
double MaxValue(std::span<const double> xs);
double MinValue(std::span<const double> xs);

// What SumsAndSquares gives.
struct SumAndSquares {
  double sum = 0;
  double sumOfSquares = 0;
};
// Sum and SumOfSquares in one call; zeros for none.
SumAndSquares SumsAndSquares(std::span<const double> xs);

// What MeanAndStdDev gives.
struct MeanAndDeviation {
  double mean = 0;
  double stdDev = 0;
};
// Mean and sample StdDev in one call; needs two values.
MeanAndDeviation MeanAndStdDev(std::span<const double> xs);

// Sum of integers; EIntOverflow beyond 64 bits; 0 for none.
std::int64_t SumInt(std::span<const std::int64_t> xs);
// Largest and smallest integer; need one value.
std::int64_t MaxIntValue(std::span<const std::int64_t> xs);
std::int64_t MinIntValue(std::span<const std::int64_t> xs);

}  // namespace rtl

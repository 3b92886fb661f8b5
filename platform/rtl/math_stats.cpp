// Statistics: Neumaier-compensated sums and the corrected two-pass variance
// (sum of squared deviations from the mean, less the square of the summed
// deviations over n, which takes out the rounding error of the mean).
#include "rtl/math_stats.h"

#include <algorithm>
#include <cmath>

#include "rtl/exceptions.h"

namespace rtl {

namespace {

void Need(std::span<const double> xs, std::size_t n) {
  if (xs.size() < n) throw NotEnoughValues();
}

// Sum of f(x) with Neumaier's compensation; an infinite sum is returned as
// it is (its compensation term would be NaN).
template <class F>
double CompensatedSum(std::span<const double> xs, F f) {
  double sum = 0, comp = 0;
  for (double x : xs) {
    const double v = f(x);
    const double t = sum + v;
    comp += std::fabs(sum) >= std::fabs(v) ? (sum - t) + v : (v - t) + sum;
    sum = t;
  }
  return std::isfinite(sum) ? sum + comp : sum;
}

// Sum of squared deviations from the mean; needs one value.
double SquaredDeviations(std::span<const double> xs) {
  const double m = Mean(xs);
  const double n = static_cast<double>(xs.size());
  const double sq = CompensatedSum(xs, [m](double x) { return (x - m) * (x - m); });
  const double dev = CompensatedSum(xs, [m](double x) { return x - m; });
  return std::max(0.0, sq - dev * dev / n);
}

}  // namespace

double Sum(std::span<const double> xs) {
  return CompensatedSum(xs, [](double x) { return x; });
}

double Mean(std::span<const double> xs) {
  Need(xs, 1);
  return Sum(xs) / static_cast<double>(xs.size());
}

double Variance(std::span<const double> xs) {
  Need(xs, 2);
  return SquaredDeviations(xs) / static_cast<double>(xs.size() - 1);
}

double StdDev(std::span<const double> xs) { return std::sqrt(Variance(xs)); }

double PopnVariance(std::span<const double> xs) {
  Need(xs, 1);
  return SquaredDeviations(xs) / static_cast<double>(xs.size());
}

double PopnStdDev(std::span<const double> xs) { return std::sqrt(PopnVariance(xs)); }

double SumOfSquares(std::span<const double> xs) {
  return CompensatedSum(xs, [](double x) { return x * x; });
}

double Norm(std::span<const double> xs) {
  double scale = 0;
  for (double x : xs) scale = std::max(scale, std::fabs(x));
  if (scale == 0 || !std::isfinite(scale)) return scale;
  return scale * std::sqrt(CompensatedSum(xs, [scale](double x) { return (x / scale) * (x / scale); }));
}

double MaxValue(std::span<const double> xs) {
  Need(xs, 1);
  return *std::max_element(xs.begin(), xs.end());
}

double MinValue(std::span<const double> xs) {
  Need(xs, 1);
  return *std::min_element(xs.begin(), xs.end());
}

SumAndSquares SumsAndSquares(std::span<const double> xs) { return {Sum(xs), SumOfSquares(xs)}; }

MeanAndDeviation MeanAndStdDev(std::span<const double> xs) { return {Mean(xs), StdDev(xs)}; }

std::int64_t SumInt(std::span<const std::int64_t> xs) {
  std::int64_t sum = 0;
  for (std::int64_t x : xs) {
    if (__builtin_add_overflow(sum, x, &sum)) throw IntOverflow();
  }
  return sum;
}

std::int64_t MaxIntValue(std::span<const std::int64_t> xs) {
  if (xs.empty()) throw NotEnoughValues();
  return *std::max_element(xs.begin(), xs.end());
}

std::int64_t MinIntValue(std::span<const std::int64_t> xs) {
  if (xs.empty()) throw NotEnoughValues();
  return *std::min_element(xs.begin(), xs.end());
}

}  // namespace rtl

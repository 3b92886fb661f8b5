// The statistical tables behind the script routines T_Test and F_Test:
// one-sided upper quantiles of Student's t distribution (n - 1 degrees of
// freedom) and of the F distribution (unbounded numerator, n denominator
// degrees of freedom) at five confidence levels. The values are fixed as
// the station has always used them, not computed: some differ from the
// exact quantile in the last decimal.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace station {

// The confidence levels in percent, the columns of both tables.
inline constexpr std::array<double, 5> kConfidenceLevels = {90, 95, 97.5, 99, 99.5};

// One row: the sample size n and the value at each confidence level.
struct StatisticRow {
  std::int32_t N;
  std::array<double, 5> Values;
};

// Student's t table; the last row holds the normal distribution's quantiles.
inline constexpr std::array<StatisticRow, 19> kTTable = {{
    {3, {1.886, 2.92, 4.303, 6.965, 9.925}},
    {4, {1.638, 2.353, 3.182, 4.541, 5.841}},
    {5, {1.533, 2.132, 2.776, 3.747, 4.604}},
    {6, {1.476, 2.015, 2.571, 3.365, 4.032}},
    {7, {1.44, 1.944, 2.448, 3.143, 3.707}},
    {8, {1.415, 1.895, 2.365, 2.999, 3.5}},
    {10, {1.383, 1.834, 2.263, 2.822, 3.25}},
    {12, {1.364, 1.796, 2.202, 2.719, 3.106}},
    {14, {1.35, 1.771, 2.161, 2.651, 3.013}},
    {16, {1.341, 1.753, 2.132, 2.603, 2.947}},
    {18, {1.334, 1.74, 2.11, 2.567, 2.899}},
    {20, {1.328, 1.73, 2.094, 2.54, 2.861}},
    {25, {1.318, 1.711, 2.064, 2.493, 2.797}},
    {30, {1.312, 1.7, 2.046, 2.463, 2.757}},
    {40, {1.304, 1.685, 2.023, 2.426, 2.708}},
    {60, {1.296, 1.671, 2.001, 2.392, 2.662}},
    {100, {1.29, 1.661, 1.985, 2.365, 2.627}},
    {200, {1.286, 1.653, 1.972, 2.346, 2.601}},
    {10000000, {1.282, 1.645, 1.96, 2.326, 2.576}},
}};

// The F table; the last row holds 1.
inline constexpr std::array<StatisticRow, 18> kFTable = {{
    {2, {9.49, 19.496, 39.5, 99.504, 199.5}},
    {3, {5.13, 8.527, 13.9, 26.122, 41.83}},
    {4, {3.76, 5.628, 8.26, 13.464, 19.32}},
    {5, {3.1, 4.365, 6.02, 9.019, 12.14}},
    {6, {2.72, 3.669, 4.85, 6.88, 8.88}},
    {8, {2.29, 2.928, 3.67, 4.859, 5.95}},
    {10, {2.06, 2.538, 3.08, 3.909, 4.64}},
    {12, {1.9, 2.296, 2.72, 3.361, 3.9}},
    {14, {1.8, 2.131, 2.49, 3.005, 3.44}},
    {16, {1.72, 2.01, 2.32, 2.753, 3.11}},
    {18, {1.66, 1.917, 2.19, 2.566, 2.87}},
    {20, {1.61, 1.843, 2.09, 2.421, 2.69}},
    {25, {1.52, 1.711, 1.91, 2.169, 2.38}},
    {30, {1.46, 1.622, 1.79, 2.006, 2.18}},
    {40, {1.38, 1.509, 1.64, 1.805, 1.93}},
    {60, {1.29, 1.389, 1.48, 1.601, 1.69}},
    {120, {1.19, 1.254, 1.31, 1.38, 1.43}},
    {10000000, {1, 1, 1, 1, 1}},
}};

// The value of a table for sample size n at level p (percent, compared
// exactly): the row of n, else linear in n between the rows around it;
// 1.0 when n lies below the first or beyond the last row, or p is none of
// the five levels.
double TableLookup(std::span<const StatisticRow> table, std::int32_t n, double p);

}  // namespace station

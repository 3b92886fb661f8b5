// The look-up walks the keys once, as the tables are short and ordered.
#include "app/core/statistic_tables.h"

#include <cstddef>

namespace station {

// Picks the column for p, then walks the rows in ascending N, remembering the last one below n
// until it meets n itself or the first row above it.
double TableLookup(std::span<const StatisticRow> table, std::int32_t n, double p) {
  std::size_t column = kConfidenceLevels.size();
  for (std::size_t c = 0; c < kConfidenceLevels.size(); ++c) {
    if (kConfidenceLevels[c] == p) column = c;
  }
  auto value = [&](const StatisticRow& row) { return column < kConfidenceLevels.size() ? row.Values[column] : 1.0; };
  const StatisticRow* lower = nullptr;
  for (const StatisticRow& row : table) {
    if (row.N == n) return value(row);
    if (row.N < n) {
      lower = &row;
    } else if (lower != nullptr) {
      // In the t table at 95, n = 9 lies between rows 8 and 10: share 0.5 gives 1.895 + (1.834 -
      // 1.895) * 0.5 = 1.8645.
      const double share = (static_cast<double>(n) - lower->N) / (static_cast<double>(row.N) - lower->N);
      return value(*lower) + (value(row) - value(*lower)) * share;
    }
  }
  return 1.0;
}

}  // namespace station

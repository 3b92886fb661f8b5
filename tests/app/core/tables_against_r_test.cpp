// The statistical tables against the quantiles R computes: every T entry
// within 0.0015 of qt (qnorm for the last row); every F entry equals
// n / qchisq(1 - p/100, n) rounded to its column's decimals but for at
// most seven, each of those within 0.006; the F table's last row is 1.
// Skipped where Rscript is not installed.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "app/core/statistic_tables.h"
#include "app/support/rscript.h"

namespace {

// Runs an R program and returns the numbers it printed, one per line.
std::vector<double> RTablesRun(const std::string& rscript, const std::string& program) {
  std::stringstream lines(apptest::RunRscriptOnFile(rscript, "", program, true));
  std::vector<double> values;
  for (std::string line; std::getline(lines, line);) values.push_back(std::strtod(line.c_str(), nullptr));
  return values;
}

template <std::size_t N>
std::string RTablesKeys(const std::array<station::StatisticRow, N>& table) {
  std::string keys;
  for (const station::StatisticRow& row : table) keys += (keys.empty() ? "" : ",") + std::to_string(row.N);
  return keys;
}

constexpr std::array<int, 5> kRTablesDecimals = {2, 3, 2, 3, 2};  // of the F table's columns

TEST(TablesAgainstR, QuantilesComputedByR) {
  const std::string rscript = apptest::FindRscript();
  if (rscript.empty()) GTEST_SKIP() << "Rscript not found (Debian package r-base-core)";
  const std::string program =
      "p <- c(90, 95, 97.5, 99, 99.5)\n"
      "for (n in c(" + RTablesKeys(station::kTTable) + ")) for (q in p) "
      "cat(sprintf('%.10f\\n', if (n == 10000000) qnorm(q/100) else qt(q/100, n - 1)))\n"
      "for (n in c(" + RTablesKeys(station::kFTable) + ")) for (q in p) "
      "cat(sprintf('%.10f\\n', n / qchisq(1 - q/100, n)))\n";
  const std::vector<double> r = RTablesRun(rscript, program);
  ASSERT_EQ(r.size(), 5 * (station::kTTable.size() + station::kFTable.size()));
  std::size_t at = 0;
  for (const station::StatisticRow& row : station::kTTable) {
    for (std::size_t c = 0; c < 5; ++c, ++at) {
      EXPECT_NEAR(row.Values[c], r[at], 0.0015) << "T n=" << row.N << " p=" << station::kConfidenceLevels[c];
    }
  }
  int differing = 0;
  for (const station::StatisticRow& row : station::kFTable) {
    for (std::size_t c = 0; c < 5; ++c, ++at) {
      SCOPED_TRACE("F n=" + std::to_string(row.N) + " p=" + std::to_string(station::kConfidenceLevels[c]));
      if (row.N == 10000000) {
        EXPECT_EQ(row.Values[c], 1.0);
        continue;
      }
      const double scale = std::pow(10.0, kRTablesDecimals[c]);
      const double rounded = std::round(r[at] * scale) / scale;
      if (std::fabs(row.Values[c] - rounded) > 1e-9) {
        ++differing;
        EXPECT_NEAR(row.Values[c], r[at], 0.006);
      }
    }
  }
  EXPECT_LE(differing, 7);
}

}  // namespace

// The console reporter of the benchmarks beside SQLite: keeps every run's
// time so that each operation's "<op>/ours" and "<op>/sqlite" pair can be
// printed as one line "ratio <op> <ours/sqlite>" after the runs.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace bench {

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  RatioReporter() : ConsoleReporter(OO_Tabular) {}
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) times_[run.benchmark_name()] = run.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  // `suffix` is what the library appends to a run's name (e.g. "/iterations:1").
  void PrintRatios(const std::vector<std::string>& operations, const std::string& suffix = "") const {
    for (const std::string& op : operations) {
      const auto ours = times_.find(op + "/ours" + suffix);
      const auto sqlite = times_.find(op + "/sqlite" + suffix);
      if (ours == times_.end() || sqlite == times_.end() || sqlite->second <= 0) continue;
      std::printf("ratio %s %.3f\n", op.c_str(), ours->second / sqlite->second);
    }
  }

 private:
  std::map<std::string, double> times_;
};

}  // namespace bench

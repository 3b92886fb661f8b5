// Number-to-text and text-to-number speed of the run-time library beside
// SQLite's formatter on the same values, and the library's replace-all on a
// large text. Prints each pair's time ratio (ours / SQLite) at the end.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "kxlib/str/str_search.h"
#include "rtl/float_format.h"
#include "rtl/str_to_num.h"

namespace {

// The fixed seed gives each benchmark here the same 4096 numbers, so the two formatters work on
// equal input. A mantissa of 500 with scale -6 becomes 0.0005, with scale 12 it becomes 5e14.
std::vector<double> Values() {
  std::mt19937_64 rng(42);
  std::uniform_real_distribution<double> mantissa(-1000.0, 1000.0);
  std::uniform_int_distribution<int> scale(-6, 12);
  std::vector<double> v(4096);
  for (double& x : v) x = mantissa(rng) * std::pow(10.0, scale(rng));
  return v;
}

void BM_FloatToStr(benchmark::State& state) {
  const auto values = Values();
  const rtl::FormatSettings fs;
  std::size_t i = 0;
  for (auto _ : state) {
    // The mask wraps the index because 4096 is a power of two: i = 4096 gives 0 again. The
    // vector's size and the mask must change together.
    benchmark::DoNotOptimize(rtl::FloatToStr(values[i++ & 4095], fs));
  }
}
BENCHMARK(BM_FloatToStr);

void BM_SqliteFormat15g(benchmark::State& state) {
  const auto values = Values();
  std::size_t i = 0;
  for (auto _ : state) {
    char* s = sqlite3_mprintf("%.15g", values[i++ & 4095]);
    benchmark::DoNotOptimize(s);
    // sqlite3_mprintf hands over an allocated string, so freeing it is part of the measured time.
    sqlite3_free(s);
  }
}
BENCHMARK(BM_SqliteFormat15g);

void BM_StrToFloat(benchmark::State& state) {
  const auto values = Values();
  const rtl::FormatSettings fs;
  std::vector<std::string> texts;
  // The texts are made before the loop, so that just the parsing is timed.
  for (double v : values) texts.push_back(rtl::FloatToStr(v, fs));
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(rtl::StrToFloat(texts[i++ & 4095], fs));
  }
}
BENCHMARK(BM_StrToFloat);

void BM_ErsetzeAlle(benchmark::State& state) {
  std::string text;
  for (int i = 0; i < 20000; ++i) text += "Wert <BR> Messung ";
  for (auto _ : state) {
    benchmark::DoNotOptimize(kx::ErsetzeAlle(text, "<BR>", "\r\n"));
  }
  // One piece is 18 bytes, so an iteration counts 20,000 * 18 = 360,000 input bytes.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ErsetzeAlle);

// Collects the timings so the ratio of each pair can be printed.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    // The name is the key PrintRatios looks up; a later run of the same name replaces the earlier
    // time.
    for (const Run& run : runs) times_[run.benchmark_name()] = run.GetAdjustedCPUTime();
    ConsoleReporter::ReportRuns(runs);
  }
  void PrintRatios() const {
    const auto ours = times_.find("BM_FloatToStr");
    const auto theirs = times_.find("BM_SqliteFormat15g");
    // A benchmark filter may leave out one of the pair; then no ratio is printed.
    if (ours != times_.end() && theirs != times_.end() && theirs->second > 0) {
      std::printf("ratio FloatToStr / sqlite3_mprintf(%%.15g): %.2f\n",
                  ours->second / theirs->second);
    }
  }

 private:
  std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios();
  benchmark::Shutdown();
  return 0;
}

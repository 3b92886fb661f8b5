// The shipped maximum-likelihood evaluations against R's glm: seeded series
// are shot through the control scripts with outcomes from the simulator's
// threshold model, evaluated by the method's evaluation script, and all of
// them fitted by tests/app/r/reference.R in one Rscript call (starting R
// costs more than the fits). A series R finds separated must be refused by
// the script. Skipped where Rscript is not installed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "app/core/shot_protocol.h"
#include "app/methods/shipped_scripts_fixture.h"
#include "app/support/rscript.h"
#include "tools/devsim/config.h"
#include "tools/devsim/model.h"

namespace {

constexpr double kAgainstRTol = 1e-6;   // absolute, relative above 1
constexpr int kAgainstRSeries = 20;     // series per method

// A method under test: its order fields and the igniters' threshold law
// (devsim's --threshold syntax; the stimulus is the script's Regelparameter).
struct AgainstRMethod {
  const char* Methode;
  const char* Link;  // reference.R's link
  std::vector<std::pair<std::string, rtl::Variant>> Fields;
  const char* Threshold;
};

// One shot series: its shots per stimulus and what the script stored.
struct AgainstRSeries {
  std::string Name;
  std::string Link;
  std::map<double, std::pair<int, int>> Levels;  // x -> fired, not fired
  bool Admissible = false;
  std::optional<double> Xq, S, DeltaXq, TTest, HSqrt;
};

// reference.R's input for the series, x with every bit.
std::string AgainstRInput(const std::vector<AgainstRSeries>& all) {
  std::string text;
  char x[64];
  for (const AgainstRSeries& s : all) {
    for (const auto& [stimulus, counts] : s.Levels) {
      std::snprintf(x, sizeof x, "%.17g", stimulus);
      text += s.Name + " " + s.Link + " " + x + " " + std::to_string(counts.first) + " " +
              std::to_string(counts.second) + "\n";
    }
  }
  return text;
}

// Runs reference.R on the input; its output lines split into words, keyed by series.
std::map<std::string, std::vector<std::string>> AgainstRRun(const std::string& rscript, const std::string& input) {
  const std::filesystem::path program =
      std::filesystem::path(STATION_INSTALL_DIR).parent_path().parent_path() / "tests" / "app" / "r" / "reference.R";
  std::map<std::string, std::vector<std::string>> lines;
  std::stringstream rows(apptest::RunRscriptOnFile(rscript, "'" + program.string() + "'", input, false));
  std::string row;
  while (std::getline(rows, row)) {
    std::stringstream words(row);
    std::vector<std::string> w;
    for (std::string word; words >> word;) w.push_back(word);
    if (!w.empty()) lines[w.front()] = std::vector<std::string>(w.begin() + 1, w.end());
  }
  return lines;
}

// Whether got is within the tolerance of want.
::testing::AssertionResult AgainstRNear(std::optional<double> got, double want) {
  if (!got) return ::testing::AssertionFailure() << "null, R gives " << want;
  const double diff = std::fabs(*got - want);
  if (diff <= kAgainstRTol * std::max(1.0, std::fabs(want))) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << *got << " against R's " << want << " (difference " << diff << ")";
}

class AgainstR : public apptest::ShippedScriptsTest {
 protected:
  void SetUp() override {
    StartWithScripts({"Steuerung_RunDown.psc", "Bewertung_RunDown.psc", "Steuerung_Nygaard.psc",
                      "Bewertung_Nygaard.psc", "Steuerung_Langlie.psc", "Bewertung_Langlie.psc",
                      "Steuerung_Logit.psc", "Bewertung_Logit.psc"});
  }

  // Shoots a new order of the method through its control script, `count`
  // igniters of devsim's model with this seed, and evaluates it.
  AgainstRSeries AgainstRShoot(const AgainstRMethod& method, int count, std::uint64_t seed) {
    AgainstRSeries series;
    series.Name = std::string(method.Methode) + "-" + std::to_string(seed);
    series.Link = method.Link;
    std::vector<std::pair<std::string, rtl::Variant>> fields{
        {"Methode", rtl::Variant(method.Methode)},      {"Startwert", rtl::Variant(5.0)},
        {"Schrittweite", rtl::Variant(0.25)},           {"RegelungZeit", rtl::Variant(1)},
        {"DefaultwertStrom", rtl::Variant(2.5)},        {"AnzahlPrueflinge", rtl::Variant(count)}};
    fields.insert(fields.end(), method.Fields.begin(), method.Fields.end());
    AddOrder(*module, series.Name, "A", fields);
    devsim::Config config;
    config.seed = seed;
    config.threshold = devsim::ParseThresholdLaw(method.Threshold);
    const devsim::DeviceModel device(config);
    for (int shot = 1; shot <= count; ++shot) {
      const station::ShotOutcome outcome =
          station::MessungDurchfuehren(*module, *host, [&](const station::PreparedShot& prepared) {
            const double x = module->Messwerte.FieldByName("Regelparameter").AsFloat();
            const bool fired = x >= device.Draw(prepared.Messwertnr).threshold;
            (fired ? series.Levels[x].first : series.Levels[x].second) += 1;
            return std::optional<station::ShotResult>(station::ShotResult{fired ? 1 : 0, 0.5, 2.0, 2.1});
          });
      EXPECT_EQ(outcome, station::ShotOutcome::Stored) << series.Name << " shot " << shot;
    }
    const script::Value done =
        host->CallScriptRoutine(ScriptPath("Bewertung_" + std::string(method.Methode) + ".psc"), "Bewerten");
    EXPECT_TRUE(done.Kind() == script::ValueKind::Boolean && done.RawBool()) << series.Name;
    EXPECT_TRUE(ui->lines.empty()) << series.Name << ": " << (ui->lines.empty() ? "" : ui->lines.front());
    ds::TDataSet& o = module->Auftraege;
    const auto value = [&o](const char* name) {
      return o.FieldByName(name).IsNull() ? std::optional<double>() : o.FieldByName(name).AsFloat();
    };
    series.Admissible = o.FieldByName("Bewertungzulaessig").AsInteger() == 1;
    series.Xq = value("Xq");
    series.S = value("S");
    series.DeltaXq = value("DeltaXq");
    series.TTest = value("TTest");
    series.HSqrt = value("H_SQRT");
    return series;
  }
};

TEST_F(AgainstR, MaximumLikelihoodAgreesWithGlm) {
  const std::string rscript = apptest::FindRscript();
  if (rscript.empty()) GTEST_SKIP() << "Rscript not found (Debian package r-base-core)";
  const AgainstRMethod methods[] = {
      {"RunDown", "probit", {{"Rundown_Gruppengroesse", rtl::Variant(3)}}, "normal:5.1:0.3"},
      {"Nygaard", "probit", {{"Nygaard_AnzErfolgeFehler", rtl::Variant(2)}}, "normal:5:0.3"},
      {"Langlie", "probit", {{"XMin_Test", rtl::Variant(4.0)}, {"XMax_Test", rtl::Variant(6.0)}}, "lognormal:5:0.06"},
      {"Logit", "logit", {}, "lognormal:5:0.08"},
  };
  std::vector<AgainstRSeries> all;
  for (std::size_t m = 0; m < std::size(methods); ++m) {
    for (int i = 0; i < kAgainstRSeries; ++i) {
      const int count = 15 + 7 * i % 26;  // 20 different lengths from 15 to 40
      all.push_back(AgainstRShoot(methods[m], count, 100 * (m + 1) + static_cast<std::uint64_t>(i)));
      ASSERT_FALSE(HasFatalFailure());
    }
  }
  const std::map<std::string, std::vector<std::string>> r = AgainstRRun(rscript, AgainstRInput(all));
  ASSERT_EQ(r.size(), all.size()) << "reference.R gave too few lines";
  std::map<std::string, int> fitted;  // per method, series R could fit
  int refused = 0;                      // series R could not fit
  for (const AgainstRSeries& s : all) {
    SCOPED_TRACE(s.Name);
    const std::vector<std::string>& line = r.at(s.Name);
    ASSERT_FALSE(line.empty());
    if (line[0] != "ok") {
      // separated, a falling line or no convergence: refused, S null
      ++refused;
      EXPECT_FALSE(s.Admissible) << "R: " << line[0];
      EXPECT_FALSE(s.S.has_value());
      continue;
    }
    ASSERT_EQ(line.size(), 6u);
    ++fitted[s.Name.substr(0, s.Name.find('-'))];
    const double mu = std::stod(line[1]), sigma = std::stod(line[2]), bigS = std::stod(line[3]);
    const double seMu = std::stod(line[4]), seSigma = std::stod(line[5]);
    EXPECT_TRUE(s.Admissible);
    EXPECT_TRUE(AgainstRNear(s.Xq, mu)) << "Xq";
    EXPECT_TRUE(AgainstRNear(s.S, bigS)) << "S";
    ASSERT_TRUE(s.DeltaXq && s.TTest && *s.TTest > 0);
    EXPECT_TRUE(AgainstRNear(*s.DeltaXq / *s.TTest, seMu)) << "SE(mu) = DeltaXq / TTest";
    EXPECT_TRUE(AgainstRNear(s.HSqrt, seSigma / sigma)) << "H_SQRT = SE(sigma) / sigma";
  }
  // The check means little unless most series overlap, and some do not.
  for (const AgainstRMethod& method : methods) {
    EXPECT_GT(fitted[method.Methode], kAgainstRSeries / 2) << method.Methode;
  }
  EXPECT_GT(refused, 0);
}

}  // namespace

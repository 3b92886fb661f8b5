// The shipped evaluation scripts run through the script host on shots
// written into Messwerte; every result field of the order is compared with
// the reference statistics on the same shots, so a case reads "method,
// shots, settings -> the reference's figures".
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "app/methods/shipped_scripts_fixture.h"
#include "app/refstats/bruceton.h"
#include "app/refstats/max_likelihood.h"
#include "kxlib/settings/settings.h"

namespace {

// Absolute. The anchors in the cases are given to seven decimals, so their rounding of at most
// 5e-8 disappears in it.
constexpr double kEvalTol = 1e-6;

// One shot of a case: level, stimulus, fired.
struct EvalShot {
  // Bruceton's reference groups the shots by this level, the maximum-likelihood one by X, so a
  // fixture has to keep the two consistent.
  int Level;
  double X;
  int Fired;
};

// The Bruceton fixture: start 5, step 0.25, ten shots.
std::vector<EvalShot> EvalBrucetonShots() {
  const int levels[] = {0, -1, 0, -1, -2, -1, 0, -1, 0, -1};
  const int fired[] = {1, 0, 1, 1, 0, 0, 1, 0, 1, 1};
  std::vector<EvalShot> shots;
  for (int i = 0; i < 10; ++i) shots.push_back({levels[i], 5 + levels[i] * 0.25, fired[i]});
  return shots;
}

// The ML fixture: 4.50 1 of 4, 4.75 2 of 5, 5.00 3 of 4, 5.25 2 of 2, mixed
// in firing order.
std::vector<EvalShot> EvalMlShots() {
  std::vector<EvalShot> shots;
  const struct {
    double X;
    int Fired, All;
  } rows[] = {{4.50, 1, 4}, {4.75, 2, 5}, {5.00, 3, 4}, {5.25, 2, 2}};
  // Each pass takes one shot from every row that still has some, and five passes suffice for the
  // longest row. A row's first Fired shots are its fires: 4.75 fires in passes 0 and 1 and misses
  // in 2 to 4. That makes 15 shots with 8 fires.
  for (int i = 0; i < 5; ++i) {
    for (const auto& row : rows) {
      // The level is derived from the stimulus, (4.50 - 5) / 0.25 = -2; lround keeps a quotient
      // just beside a whole number from being cut to the wrong level.
      if (i < row.All) shots.push_back({static_cast<int>(std::lround((row.X - 5) / 0.25)), row.X, i < row.Fired ? 1 : 0});
    }
  }
  return shots;
}

// The text BewertungzulaessigText holds for a reason.
std::string EvalReasonText(refstats::Refusal reason) {
  // There is no default branch, so a compiler that warns about unhandled enumerators can point
  // here when a Refusal is added. The texts are compared byte for byte with the order's field,
  // umlauts as single bytes.
  switch (reason) {
    case refstats::Refusal::None: return "Bewertung zul\xE4ssig";
    case refstats::Refusal::NoEvents: return "Kein Ereignis der selteneren Art";
    case refstats::Refusal::FewEvents: return "Weniger als 2 Ereignisse";
    case refstats::Refusal::NoStep: return "Schrittweite nicht positiv";
    case refstats::Refusal::SmallSpread: return "M <= 0,3: Streuung zu klein";
    case refstats::Refusal::Separated: return "Z\xFCndungen und Versager getrennt";
    case refstats::Refusal::SlopeNotPositive: return "Steigung nicht positiv";
    case refstats::Refusal::NoConvergence: return "ML-Sch\xE4tzung konvergiert nicht";
  }
  return "";
}

// The cases fill this by position, so a new member belongs at the end. Xq and Admissible are
// stated independently of the reference, so that script and reference cannot drift together
// unnoticed in the cases that set them.
struct EvalCase {
  const char* Name;
  const char* Methode;
  std::vector<EvalShot> Shots;
  // Goes into the order and the reference settings only; the stimuli in Shots stay as they are,
  // which lets a case combine a step of 0 with shots at several levels.
  double Schrittweite = 0.25;
  double P = 95;               // Vertrauensniveau; 95 is also the default when unset
  bool NoFire = false;
  std::optional<double> Xq;    // anchors the shots: the figure the fixture gives
  bool Admissible = false;
};

// A test calls EvalRun, which leaves the evaluated order current, and then EvalExpectReference,
// which computes the same case with refstats and reads that order's fields.
class EvalScripts : public apptest::ShippedScriptsTest {
 protected:
  void SetUp() override {
    StartWithScripts({"Bewertung_RunDown.psc", "Bewertung_Bruceton.psc", "Bewertung_Nygaard.psc",
                      "Bewertung_Langlie.psc", "Bewertung_Logit.psc"});
  }

  // Makes an order of the case with its shots and runs its Bewerten.
  void EvalRun(const EvalCase& c, const std::vector<std::pair<std::string, rtl::Variant>>& fields = {}) {
    std::vector<std::pair<std::string, rtl::Variant>> all{
        {"Methode", rtl::Variant(c.Methode)},
        {"Startwert", rtl::Variant(5.0)},
        {"Schrittweite", rtl::Variant(c.Schrittweite)},
        {"Verfahren", rtl::Variant(c.NoFire ? "No-Fire" : "All-Fire")},
        {"AnzahlPrueflinge", rtl::Variant(static_cast<int>(c.Shots.size()))}};
    all.insert(all.end(), fields.begin(), fields.end());
    AddOrder(*module, "E" + std::to_string(++orders), "A", all);
    int nr = 0;
    for (const EvalShot& s : c.Shots) AddShot(*module, ++nr, s.X, s.Fired, s.Level);
    // The level of confidence is a setting outside the order, so it is written on each run, before
    // the script starts; otherwise the 90 of one case would carry over into the next. Values other
    // than 90 are written as 95.
    ASSERT_TRUE(kx::WriteKXSIniSTring("SYSTEMPARAMETER", "Vertrauensniveau", c.P == 90 ? "90" : "95"));
    const script::Value result =
        host->CallScriptRoutine(ScriptPath("Bewertung_" + std::string(c.Methode) + ".psc"), "Bewerten");
    ASSERT_EQ(result.Kind(), script::ValueKind::Boolean);
    // True is expected for inadmissible cases as well: the script reports a refusal through the
    // order's fields, not by its return value or a message.
    EXPECT_TRUE(result.RawBool());
    EXPECT_TRUE(ui->lines.empty()) << (ui->lines.empty() ? "" : ui->lines.front());
  }

  // The reference's result on the case's shots.
  static refstats::Result EvalReference(const EvalCase& c) {
    std::vector<refstats::Shot> shots;
    for (const EvalShot& s : c.Shots) shots.push_back({s.Level, s.X, s.Fired == 1});
    refstats::Settings settings;
    // Has to match the Startwert that EvalRun puts into the order.
    settings.Startwert = 5;
    settings.Schrittweite = c.Schrittweite;
    settings.P = c.P;
    settings.Verfahren = c.NoFire ? refstats::Side::NoFire : refstats::Side::AllFire;
    const std::string m = c.Methode;
    // Bruceton works on counts per level, the others on counts per stimulus. RunDown, Nygaard and
    // Langlie share the probit fit and differ in how their shots were chosen, so Logit alone needs
    // the other link.
    if (m == "Bruceton") return refstats::EvaluateBruceton(refstats::ByLevel(shots), settings);
    return refstats::EvaluateMaxLikelihood(refstats::ByStimulus(shots),
                                           m == "Logit" ? refstats::Link::Logit : refstats::Link::Probit, settings);
  }

  // Every result field of the current order against the reference.
  void EvalExpectReference(const EvalCase& c) {
    const refstats::Result r = EvalReference(c);
    ds::TDataSet& o = module->Auftraege;
    const std::pair<const char*, std::optional<double>> figures[] = {
        {"Xq", r.Xq},       {"S", r.S},         {"TTest", r.TTest}, {"FTest", r.FTest},
        {"DeltaXq", r.DeltaXq}, {"Deltas", r.Deltas}, {"Mue", r.Mue},     {"Sigma", r.Sigma},
        {"Xmax", r.Xmax},   {"Xmin", r.Xmin},   {"H_SQRT", r.HSqrt}};
    for (const auto& [name, value] : figures) {
      SCOPED_TRACE(name);
      // Null has to agree first: a figure the reference does not give must be null in the order,
      // since a 0 there would read as a result. It is fatal because the value check below makes no
      // sense on a mismatch.
      ASSERT_EQ(o.FieldByName(name).IsNull(), !value.has_value());
      if (value) {
        EXPECT_NEAR(o.FieldByName(name).AsFloat(), *value, kEvalTol);
      }
    }
    if (c.Xq) {
      EXPECT_NEAR(o.FieldByName("Xq").AsFloat(), *c.Xq, kEvalTol);
    }
    // First the reference against the case's expectation, then the script against the reference,
    // so a failure tells which of the two is off.
    EXPECT_EQ(r.Admissible, c.Admissible);
    EXPECT_EQ(o.FieldByName("Bewertungzulaessig").AsInteger(), r.Admissible ? 1 : 0);
    EXPECT_EQ(o.FieldByName("BewertungzulaessigText").AsString(), EvalReasonText(r.Reason));
    EXPECT_EQ(o.FieldByName("BewertetNach").AsString(), r.BewertetNach);
    // Searching backwards from position 0 can match only at the very start, so this checks the
    // beginning of the text and leaves the rest open.
    EXPECT_EQ(o.FieldByName("BewertungText").AsString().rfind(r.BewertetNach + ": n = " + std::to_string(r.NEff), 0),
              0u)
        << o.FieldByName("BewertungText").AsString();
    EXPECT_DOUBLE_EQ(o.FieldByName("K1").AsFloat(), refstats::kK1);
    EXPECT_DOUBLE_EQ(o.FieldByName("K2").AsFloat(), refstats::kK2);
    EXPECT_DOUBLE_EQ(o.FieldByName("K3").AsFloat(), refstats::kK3);
    // Holds for orders made without a verdict, so a case that sets Bewertung beforehand cannot use
    // this method.
    EXPECT_EQ(o.FieldByName("Bewertung").AsVariant(), rtl::Variant(0));
    // For Langlie XMin_Test and XMax_Test are input, the limits of the test. The other scripts
    // overwrite them with the lowest and highest stimulus shot, or with null when there are no
    // shots, even if the order held values before.
    if (std::string(c.Methode) != "Langlie") {
      ASSERT_EQ(o.FieldByName("XMin_Test").IsNull(), c.Shots.empty());
      if (!c.Shots.empty()) {
        double lo = c.Shots.front().X, hi = lo;
        for (const EvalShot& s : c.Shots) lo = std::min(lo, s.X), hi = std::max(hi, s.X);
        EXPECT_DOUBLE_EQ(o.FieldByName("XMin_Test").AsFloat(), lo);
        EXPECT_DOUBLE_EQ(o.FieldByName("XMax_Test").AsFloat(), hi);
      }
    }
  }

  int orders = 0;  // orders made so far, for unique numbers
};

TEST_F(EvalScripts, BrucetonAgreesWithTheReference) {
  const std::vector<EvalShot> fixture = EvalBrucetonShots();
  // Fires rarer: three fires at levels -1, -1, 0 against seven no-fires.
  const std::vector<EvalShot> fewFires{{0, 5, 1}, {-1, 4.75, 0}, {0, 5, 0}, {1, 5.25, 1}, {0, 5, 0},
                                       {1, 5.25, 0}, {2, 5.5, 1}, {1, 5.25, 0}, {2, 5.5, 0}, {3, 5.75, 0}};
  // The fixture's rarer events are its four no-fires, one at level -2 and three at -1. Counted
  // from -2, A = 3 and B = 3, so M = (4 * 3 - 3 * 3) / 16 = 0.1875, below the limit of 0.3, and Xq
  // = 4.5 + 0.25 * (3 / 4 + 0.5) = 4.8125. The fires of fewFires lie at levels 0, 1 and 2: M = (3
  // * 5 - 3 * 3) / 9 = 0.67, wide enough, so with step 0 or -0.25 the step alone refuses it.
  const EvalCase cases[] = {
      {"fixture: M 0.1875, not admissible", "Bruceton", fixture, 0.25, 95, false, 4.8125, false},
      {"fixture No-Fire", "Bruceton", fixture, 0.25, 95, true, 4.8125, false},
      {"fixture at 90 %", "Bruceton", fixture, 0.25, 90, false, 4.8125, false},
      {"fires rarer, admissible", "Bruceton", fewFires, 0.25, 95, false, {}, true},
      {"no shots", "Bruceton", {}, 0.25, 95, false, {}, false},
      {"one shot", "Bruceton", {{0, 5, 1}}, 0.25, 95, false, {}, false},
      {"one level", "Bruceton", {{0, 5, 1}, {0, 5, 0}, {0, 5, 1}}, 0.25, 95, false, {}, false},
      {"step 0", "Bruceton", fixture, 0, 95, false, {}, false},
      {"step 0 with a wide spread", "Bruceton", fewFires, 0, 95, false, {}, false},
      {"negative step", "Bruceton", fewFires, -0.25, 95, false, {}, false},
  };
  for (const EvalCase& c : cases) {
    SCOPED_TRACE(c.Name);
    EvalRun(c);
    EvalExpectReference(c);
  }
}

TEST_F(EvalScripts, MaximumLikelihoodAgreesWithTheReference) {
  const std::vector<EvalShot> ml = EvalMlShots();
  const std::vector<EvalShot> bruceton = EvalBrucetonShots();
  // A falling response: fires at the low stimuli only, overlapping.
  const std::vector<EvalShot> falling{{-1, 4.75, 1}, {-1, 4.75, 1}, {-1, 4.75, 0}, {0, 5, 1},
                                      {0, 5, 0},    {1, 5.25, 0}, {1, 5.25, 0}, {1, 5.25, 1}};
  // Where no curve can be fitted, the anchored Xq is the mean stimulus: 5 - 0.7 * 0.25 = 4.825 for
  // the Bruceton shots, (5 + 5.25) / 2 = 5.125 for two fires. The Bruceton shots count as
  // separated although both outcomes occur at 4.75, because no fire lies below that stimulus and
  // no miss above it.
  const EvalCase cases[] = {
      {"fixture probit", "RunDown", ml, 0.25, 95, false, 4.7728002, true},
      {"fixture logit", "Logit", ml, 0.25, 95, false, 4.7756071, true},
      {"fixture Nygaard", "Nygaard", ml, 0.25, 95, false, 4.7728002, true},
      {"fixture Langlie keeps the test range", "Langlie", ml, 0.25, 95, false, 4.7728002, true},
      {"fixture probit No-Fire at 90 %", "RunDown", ml, 0.25, 90, true, 4.7728002, true},
      {"fixture logit No-Fire", "Logit", ml, 0.25, 95, true, 4.7756071, true},
      {"Bruceton fixture is separated", "RunDown", bruceton, 0.25, 95, false, 4.825, false},
      {"falling response", "Logit", falling, 0.25, 95, false, {}, false},
      {"no shots", "Nygaard", {}, 0.25, 95, false, {}, false},
      {"one level", "Logit", {{0, 5, 1}, {0, 5, 0}, {0, 5, 1}}, 0.25, 95, false, 5, false},
      {"only fires", "Langlie", {{0, 5, 1}, {1, 5.25, 1}}, 0.25, 95, false, 5.125, false},
  };
  for (const EvalCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // 1 and 9 lie well outside the stimuli shot, so it shows whether a script kept the limits or
    // replaced them.
    EvalRun(c, {{"XMin_Test", rtl::Variant(1.0)}, {"XMax_Test", rtl::Variant(9.0)}});
    EvalExpectReference(c);
    if (std::string(c.Methode) == "Langlie") {
      EXPECT_EQ(module->Auftraege.FieldByName("XMin_Test").AsFloat(), 1.0);
      EXPECT_EQ(module->Auftraege.FieldByName("XMax_Test").AsFloat(), 9.0);
    }
  }
}

// Where the likelihood no longer changes within rounding, the probit scripts
// still reach the optimum (R's glm, iterated to a fixed point, gives this mu).
TEST_F(EvalScripts, MaximumLikelihoodEndsAtTheOptimumWhereTheLikelihoodIsFlat) {
  std::vector<EvalShot> shots;
  // Level, stimulus, fires and shots: 21 fires in 30 shots. The likelihood depends on these counts
  // alone, so firing each level's successes first does no harm.
  const std::tuple<int, double, int, int> rows[] = {{0, 4.75, 0, 3}, {1, 5.0, 9, 13}, {2, 5.25, 8, 10}, {3, 5.5, 4, 4}};
  for (const auto& [level, x, fired, all] : rows) {
    for (int i = 0; i < all; ++i) shots.push_back({level, x, i < fired ? 1 : 0});
  }
  for (const char* methode : {"RunDown", "Nygaard", "Langlie"}) {
    SCOPED_TRACE(methode);
    EvalRun({"flat likelihood", methode, shots, 0.25, 95, false, {}, true},
            {{"XMin_Test", rtl::Variant(1.0)}, {"XMax_Test", rtl::Variant(9.0)}});
    EXPECT_EQ(module->Auftraege.FieldByName("Bewertungzulaessig").AsInteger(), 1);
    // Far tighter than kEvalTol on purpose. Near its maximum the likelihood changes with the
    // square of the error in mu, so an iteration that stops once the likelihood stands still can
    // be off by around 1e-8, which 1e-6 would let pass.
    EXPECT_NEAR(module->Auftraege.FieldByName("Xq").AsFloat(), 4.95067014669007, 2e-12);
  }
}

// The scripts' own erfc against the C++ library's over both tails, the
// series and the continued fraction and the switch between them at 1.
TEST_F(EvalScripts, ErfcKeepsDoublePrecision) {
  for (const char* methode : {"RunDown", "Nygaard", "Langlie", "Logit"}) {
    SCOPED_TRACE(methode);
    // Evaluating an order without shots gets the method's script loaded; the calls below then
    // reach the Erfc of that script.
    EvalRun({"compile", methode, {}, 0.25, 95, false, {}, false});
    double worst = 0;
    double worstX = 0;
    // The step is 1/32, exact in binary, so x meets 1 exactly and the offsets of 1e-9 fall on
    // either side of the switch. At 26.5 erfc is about 2e-307, still a normal double; slightly
    // further on it loses digits and a relative error would say little.
    for (double x = -6; x <= 26.5; x += 0.03125) {
      for (double dx : {0.0, 1e-9, -1e-9}) {
        const double got = host->PascalScripter().ExecuteSubroutine("Erfc", {script::Value(x + dx)}).ToDouble();
        const double want = std::erfc(x + dx);
        const double rel = std::fabs(got - want) / want;
        // Only the largest error is kept and checked once per script, so a failure names the worst
        // place instead of thousands of points.
        if (rel > worst) worst = rel, worstX = x + dx;
      }
    }
    EXPECT_LT(worst, 1e-14) << "at " << worstX;
  }
}

TEST_F(EvalScripts, TheOperatorsVerdictIsKept) {
  const EvalCase c{"verdict", "Bruceton", EvalBrucetonShots(), 0.25, 95, false, 4.8125, false};
  // EvalExpectReference is left out here because it expects a Bewertung of 0.
  EvalRun(c, {{"Bewertung", rtl::Variant(1)}});
  EXPECT_EQ(module->Auftraege.FieldByName("Bewertung").AsInteger(), 1);
}

}  // namespace

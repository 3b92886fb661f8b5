// The reference statistics against hand-checked fixtures: the Bruceton
// series and the four-level ML series with every figure the order shows,
// the refusals of both methods, the confidence level and the tested side.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "app/refstats/bruceton.h"
#include "app/refstats/max_likelihood.h"

namespace {

using refstats::Link;
using refstats::Refusal;
using refstats::Result;
using refstats::Settings;
using refstats::Side;

constexpr double kRefTol = 1e-6;

// The Bruceton fixture: start 5, step 0.25, ten shots.
std::vector<refstats::Shot> RefBrucetonShots() {
  constexpr std::array<int, 10> levels = {0, -1, 0, -1, -2, -1, 0, -1, 0, -1};
  constexpr std::array<int, 10> fired = {1, 0, 1, 1, 0, 0, 1, 0, 1, 1};
  std::vector<refstats::Shot> shots;
  for (std::size_t i = 0; i < levels.size(); ++i) {
    shots.push_back({levels[i], 5 + levels[i] * 0.25, fired[i] == 1});
  }
  return shots;
}

// The ML fixture: 4.50 1 of 4, 4.75 2 of 5, 5.00 3 of 4, 5.25 2 of 2.
std::vector<refstats::StimulusRow> RefMlRows() { return {{4.50, 1, 4}, {4.75, 2, 5}, {5.00, 3, 4}, {5.25, 2, 2}}; }

Settings RefSettings(double p = 95, Side side = Side::AllFire) {
  Settings s;
  s.Startwert = 5;
  s.Schrittweite = 0.25;
  s.P = p;
  s.Verfahren = side;
  return s;
}

void RefExpectNear(const std::optional<double>& actual, double expected, const char* name) {
  ASSERT_TRUE(actual.has_value()) << name;
  EXPECT_NEAR(*actual, expected, kRefTol) << name;
}

// Every figure derived from S is null.
void RefExpectNoScale(const Result& r) {
  EXPECT_FALSE(r.S.has_value());
  EXPECT_FALSE(r.SEMu.has_value());
  EXPECT_FALSE(r.HSqrt.has_value());
  EXPECT_FALSE(r.DeltaXq.has_value());
  EXPECT_FALSE(r.Deltas.has_value());
  EXPECT_FALSE(r.Mue.has_value());
  EXPECT_FALSE(r.Sigma.has_value());
  EXPECT_FALSE(r.Xmax.has_value());
  EXPECT_FALSE(r.Xmin.has_value());
}

TEST(RefBruceton, FixtureGivesEveryFigureAndIsNotAdmissible) {
  const Result r = refstats::EvaluateBruceton(refstats::ByLevel(RefBrucetonShots()), RefSettings());
  EXPECT_EQ(r.BewertetNach, "Bruceton (Dixon-Mood)");
  EXPECT_EQ(r.NEff, 4);  // four no-fires, the rarer event
  RefExpectNear(r.Xq, 4.8125, "Xq");
  RefExpectNear(r.S, 0.0876825, "S");
  RefExpectNear(r.M, 0.1875, "M");
  RefExpectNear(r.TTest, 2.353, "TTest");
  RefExpectNear(r.FTest, 8.527, "FTest");
  RefExpectNear(r.DeltaXq, 0.1031585, "DeltaXq");
  RefExpectNear(r.Deltas, 0.1683594, "Deltas");
  RefExpectNear(r.Mue, 4.9156585, "Mue");
  RefExpectNear(r.Sigma, 0.2560419, "Sigma");
  RefExpectNear(r.Xmax, 5.7068874, "Xmax");
  RefExpectNear(r.Xmin, 4.1244295, "Xmin");
  EXPECT_FALSE(r.HSqrt.has_value());
  EXPECT_FALSE(r.Admissible);
  EXPECT_EQ(r.Reason, Refusal::SmallSpread);
}

// Level rows, the expected Xq (start 10, step 1), M and verdict.
struct RefBrucetonCase {
  const char* Name;
  std::vector<refstats::LevelRow> Rows;
  std::optional<double> Xq;
  std::optional<double> M;
  int N;
  Refusal Reason;
};

TEST(RefBruceton, RarerEventLowestLevelAndVerdicts) {
  const std::vector<RefBrucetonCase> cases = {
      // fires rarer (4 of 10) from level 0: N 4, A 4, B 6, M 0.5
      {"admissible", {{-1, 0, 2}, {0, 1, 3}, {1, 2, 4}, {2, 1, 1}}, 10.5, 0.5, 4, Refusal::None},
      // 2 fires at level 1, 2 no-fires at -1 and 0: the tie takes the fires
      {"tie takes fires", {{-1, 0, 1}, {0, 0, 1}, {1, 2, 2}}, 10.5, 0.0, 2, Refusal::SmallSpread},
      // one no-fire among fires
      {"one event", {{0, 3, 3}, {1, 2, 3}}, 11.5, 0.0, 1, Refusal::FewEvents},
      {"all fired", {{0, 3, 3}, {1, 2, 2}}, std::nullopt, std::nullopt, 0, Refusal::NoEvents},
      {"no shots", {}, std::nullopt, std::nullopt, 0, Refusal::NoEvents},
  };
  for (const RefBrucetonCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Settings s = RefSettings();
    s.Startwert = 10;
    s.Schrittweite = 1;
    const Result r = refstats::EvaluateBruceton(c.Rows, s);
    EXPECT_EQ(r.NEff, c.N);
    EXPECT_EQ(r.Reason, c.Reason);
    EXPECT_EQ(r.Admissible, c.Reason == Refusal::None);
    ASSERT_EQ(r.Xq.has_value(), c.Xq.has_value());
    if (c.Xq) {
      EXPECT_NEAR(*r.Xq, *c.Xq, 1e-12);
      EXPECT_NEAR(*r.M, *c.M, 1e-12);
      EXPECT_NEAR(*r.S, 1.620 * (*c.M + 0.029), 1e-12);
    } else {
      RefExpectNoScale(r);
    }
  }
}

// The expected figures of one link on the ML fixture.
struct RefMlCase {
  Link L;
  const char* Name;
  double Xq, S, Sigma0, SEMu, DeltaXq, Deltas, Mue, Sigma, Xmax, Xmin, HSqrt;
};

TEST(RefMaxLikelihood, FixtureGivesEveryFigureForBothLinks) {
  const std::array<RefMlCase, 2> cases = {{
      {Link::Probit, "Probit-ML", 4.7728002, 0.3121333, 0.3121333, 0.1127321, 0.1986340, 0.1435172, 4.9714342,
       0.4556504, 6.3794999, 3.5633685, 0.5139748},
      {Link::Logit, "Logit-ML", 4.7756071, 0.3441331, 0.1897305, 0.1152269, 0.2030299, 0.1582305, 4.9786370,
       0.5023636, 6.5310571, 3.4262168, 0.5596052},
  }};
  for (const RefMlCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const Result r = refstats::EvaluateMaxLikelihood(RefMlRows(), c.L, RefSettings());
    EXPECT_EQ(r.BewertetNach, c.Name);
    EXPECT_TRUE(r.Admissible);
    EXPECT_EQ(r.NEff, 15);
    EXPECT_LE(r.Iterations, 50);
    RefExpectNear(r.TTest, 1.762, "TTest");
    RefExpectNear(r.FTest, 2.131, "FTest");
    RefExpectNear(r.Xq, c.Xq, "Xq");
    RefExpectNear(r.S, c.S, "S");
    RefExpectNear(r.Sigma0, c.Sigma0, "s");
    RefExpectNear(r.SEMu, c.SEMu, "SE(mu)");
    RefExpectNear(r.DeltaXq, c.DeltaXq, "DeltaXq");
    RefExpectNear(r.Deltas, c.Deltas, "Deltas");
    RefExpectNear(r.Mue, c.Mue, "Mue");
    RefExpectNear(r.Sigma, c.Sigma, "Sigma");
    RefExpectNear(r.Xmax, c.Xmax, "Xmax");
    RefExpectNear(r.Xmin, c.Xmin, "Xmin");
    RefExpectNear(r.HSqrt, c.HSqrt, "H_SQRT");
  }
}

// A stimulus scaled by 1000 scales mu, S and SE(mu) alike and leaves
// H_SQRT alone: the fit converges for stimuli in the thousands too.
TEST(RefMaxLikelihood, ScaledStimulusScalesTheFit) {
  std::vector<refstats::StimulusRow> scaled = RefMlRows();
  for (refstats::StimulusRow& row : scaled) row.X *= 1000;
  for (Link link : {Link::Probit, Link::Logit}) {
    const Result base = refstats::EvaluateMaxLikelihood(RefMlRows(), link, RefSettings());
    const Result big = refstats::EvaluateMaxLikelihood(scaled, link, RefSettings());
    ASSERT_TRUE(big.Admissible) << static_cast<int>(big.Reason);
    EXPECT_NEAR(*big.Xq, 1000 * *base.Xq, 1e-6);
    EXPECT_NEAR(*big.S, 1000 * *base.S, 1e-6);
    EXPECT_NEAR(*big.SEMu, 1000 * *base.SEMu, 1e-6);
    EXPECT_NEAR(*big.HSqrt, *base.HSqrt, 1e-9);
  }
}

// Near the optimum a full scoring step changes the likelihood by less than
// rounding; the fit must still take it instead of halving it to nothing and
// stopping short (R's glm, iterated to a fixed point, gives this mu).
TEST(RefMaxLikelihood, FitEndsAtTheOptimumWhereTheLikelihoodIsFlat) {
  const std::vector<refstats::StimulusRow> rows{{4.75, 0, 3}, {5.00, 9, 13}, {5.25, 8, 10}, {5.50, 4, 4}};
  const refstats::Fit fit = refstats::FitLine(rows, Link::Probit);
  ASSERT_TRUE(fit.Converged);
  EXPECT_NEAR(-fit.A / fit.B, 4.95067014669007, 2e-12);
}

// Rows that no line separates usefully: Xq is the mean stimulus, S and all
// that follows null, the table values still from all shots.
struct RefSeparatedCase {
  const char* Name;
  std::vector<refstats::StimulusRow> Rows;
  std::optional<double> MeanX;
  int Shots;
};

TEST(RefMaxLikelihood, SeparatedSeriesAreNotAdmissible) {
  const std::vector<RefSeparatedCase> cases = {
      {"fires above no-fires", {{4.5, 0, 2}, {4.75, 0, 1}, {5.0, 3, 3}}, (9.0 + 4.75 + 15.0) / 6, 6},
      {"touching at one level", {{4.5, 0, 2}, {4.75, 1, 2}, {5.0, 2, 2}}, (9.0 + 9.5 + 10.0) / 6, 6},
      {"one level", {{5.0, 2, 4}}, 5.0, 4},
      {"all fired", {{4.5, 1, 1}, {5.0, 2, 2}}, 14.5 / 3, 3},
      {"none fired", {{4.5, 0, 1}, {5.0, 0, 2}}, 14.5 / 3, 3},
      {"no shots", {}, std::nullopt, 0},
  };
  for (Link link : {Link::Probit, Link::Logit}) {
    for (const RefSeparatedCase& c : cases) {
      SCOPED_TRACE(c.Name);
      const Result r = refstats::EvaluateMaxLikelihood(c.Rows, link, RefSettings());
      EXPECT_FALSE(r.Admissible);
      EXPECT_EQ(r.Reason, Refusal::Separated);
      EXPECT_EQ(r.NEff, c.Shots);
      ASSERT_EQ(r.Xq.has_value(), c.MeanX.has_value());
      if (c.MeanX) {
        EXPECT_NEAR(*r.Xq, *c.MeanX, 1e-12);
      }
      EXPECT_TRUE(r.TTest.has_value());
      RefExpectNoScale(r);
    }
  }
}

// Overlapping rows whose fit is unusable: fires falling with the stimulus
// give b < 0; fires all below the no-fires drive b towards minus infinity,
// so the fit never settles.
TEST(RefMaxLikelihood, FallingResponseIsNotAdmissible) {
  struct RefFallingCase {
    const char* Name;
    std::vector<refstats::StimulusRow> Rows;
    Refusal Reason;
  };
  const std::array<RefFallingCase, 2> cases = {{
      {"falling", {{4.5, 3, 4}, {5.0, 1, 4}}, Refusal::SlopeNotPositive},
      {"reversed separation", {{4.5, 2, 2}, {5.0, 0, 2}}, Refusal::NoConvergence},
  }};
  for (Link link : {Link::Probit, Link::Logit}) {
    for (const RefFallingCase& c : cases) {
      SCOPED_TRACE(c.Name);
      const Result r = refstats::EvaluateMaxLikelihood(c.Rows, link, RefSettings());
      EXPECT_FALSE(r.Admissible);
      EXPECT_EQ(r.Reason, c.Reason);
      RefExpectNear(r.Xq, 4.75, "Xq");
      RefExpectNoScale(r);
    }
  }
}

TEST(RefMaxLikelihood, BrucetonFixtureUnderProbitIsNotAdmissible) {
  const Result r =
      refstats::EvaluateMaxLikelihood(refstats::ByStimulus(RefBrucetonShots()), Link::Probit, RefSettings());
  EXPECT_FALSE(r.Admissible);
  EXPECT_EQ(r.Reason, Refusal::Separated);  // no-fires reach 4.75, fires start there
  RefExpectNear(r.Xq, 4.825, "Xq");           // mean of the ten stimuli
  RefExpectNoScale(r);
}

// 90 % takes the other column of both tables and the margins follow it;
// No-Fire subtracts the margin from Xq.
TEST(RefCommon, ConfidenceLevelAndSideMoveTheMargins) {
  const Result b90 = refstats::EvaluateBruceton(refstats::ByLevel(RefBrucetonShots()), RefSettings(90));
  RefExpectNear(b90.TTest, 1.638, "TTest");
  RefExpectNear(b90.FTest, 5.13, "FTest");
  RefExpectNear(b90.DeltaXq, 1.638 * 0.0876825 / 2, "DeltaXq");
  const Result p90 = refstats::EvaluateMaxLikelihood(RefMlRows(), Link::Probit, RefSettings(90));
  RefExpectNear(p90.TTest, (1.35 + 1.341) / 2, "TTest");
  RefExpectNear(p90.FTest, 1.8, "FTest");
  RefExpectNear(p90.DeltaXq, (1.35 + 1.341) / 2 * 0.1127321, "DeltaXq");
  RefExpectNear(p90.Deltas, 0.3121333 * (std::sqrt(1.8) - 1), "Deltas");

  const Result noFire = refstats::EvaluateMaxLikelihood(RefMlRows(), Link::Probit, RefSettings(95, Side::NoFire));
  RefExpectNear(noFire.Mue, 4.7728002 - 0.1986340, "Mue");
  RefExpectNear(noFire.Xmax, 4.7728002 - 0.1986340 + refstats::kK2 * 0.4556504, "Xmax");
  const Result bNoFire =
      refstats::EvaluateBruceton(refstats::ByLevel(RefBrucetonShots()), RefSettings(95, Side::NoFire));
  RefExpectNear(bNoFire.Mue, 4.8125 - 0.1031585, "Mue");
}

}  // namespace

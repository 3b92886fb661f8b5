// Fisher scoring on (a, b): the step solves I(a, b) * step = U(a, b) with
// the expected information I; a step that lowers the log-likelihood (or
// makes it non-finite) is halved. The normal distribution function comes
// from std::erfc, so both tails keep their relative precision.
#include "app/refstats/max_likelihood.h"

#include <cmath>
#include <numbers>

#include "app/refstats/common.h"

namespace refstats {
namespace {

constexpr int kMaxIterations = 50;
constexpr double kTolerance = 1e-10;
constexpr int kMaxHalvings = 60;
constexpr double kRounding = 1e-12;  // relative loss of likelihood taken as rounding

// Probability of a fire and of none at eta, each computed directly.
struct Probabilities {
  double P;  // fire
  double Q;  // no fire
};

Probabilities At(double eta, Link link) {
  if (link == Link::Probit) {
    return {0.5 * std::erfc(-eta / std::numbers::sqrt2), 0.5 * std::erfc(eta / std::numbers::sqrt2)};
  }
  if (eta >= 0) {
    const double e = std::exp(-eta);
    return {1 / (1 + e), e / (1 + e)};
  }
  const double e = std::exp(eta);
  return {e / (1 + e), 1 / (1 + e)};
}

// dP/d eta at eta.
double Density(double eta, Link link, const Probabilities& pq) {
  if (link == Link::Probit) return std::exp(-0.5 * eta * eta) / std::sqrt(2 * std::numbers::pi);
  return pq.P * pq.Q;
}

double LogLikelihood(const std::vector<StimulusRow>& rows, Link link, double a, double b) {
  double sum = 0;
  for (const StimulusRow& row : rows) {
    const Probabilities pq = At(a + b * row.X, link);
    const int n0 = row.Anzahl - row.NX;
    if (row.NX > 0) sum += row.NX * std::log(pq.P);
    if (n0 > 0) sum += n0 * std::log(pq.Q);
  }
  return sum;
}

// Score vector and expected information at (a, b).
struct Scoring {
  double Ua = 0, Ub = 0;
  double Iaa = 0, Iab = 0, Ibb = 0;
};

Scoring ScoreAt(const std::vector<StimulusRow>& rows, Link link, double a, double b) {
  Scoring s;
  for (const StimulusRow& row : rows) {
    const double eta = a + b * row.X;
    const Probabilities pq = At(eta, link);
    const double pq2 = pq.P * pq.Q;
    if (!(pq2 > 0)) continue;
    const double f = Density(eta, link, pq);
    const double u = (row.NX - row.Anzahl * pq.P) * f / pq2;
    const double w = row.Anzahl * f * f / pq2;
    s.Ua += u;
    s.Ub += u * row.X;
    s.Iaa += w;
    s.Iab += w * row.X;
    s.Ibb += w * row.X * row.X;
  }
  return s;
}

// Inverts the information into the fit's variances; false when singular.
bool SetCovariance(Fit& fit, const Scoring& s) {
  const double det = s.Iaa * s.Ibb - s.Iab * s.Iab;
  if (!(det > 0) || !std::isfinite(det)) return false;
  fit.VarA = s.Ibb / det;
  fit.VarB = s.Iaa / det;
  fit.CovAB = -s.Iab / det;
  return true;
}

}  // namespace

Fit FitLine(const std::vector<StimulusRow>& rows, Link link) {
  Fit fit;
  double a = 0;
  double b = 0;
  double ll = LogLikelihood(rows, link, a, b);
  for (int iteration = 1; iteration <= kMaxIterations; ++iteration) {
    fit.Iterations = iteration;
    const Scoring s = ScoreAt(rows, link, a, b);
    const double det = s.Iaa * s.Ibb - s.Iab * s.Iab;
    if (!(det > 0) || !std::isfinite(det)) break;
    double da = (s.Ibb * s.Ua - s.Iab * s.Ub) / det;
    double db = (s.Iaa * s.Ub - s.Iab * s.Ua) / det;
    // Convergence is judged on the full scoring step: near the optimum the
    // likelihood's change is below rounding, and halving would stop early.
    if (std::fabs(da) < kTolerance && std::fabs(db) < kTolerance) {
      a += da;
      b += db;
      fit.Converged = true;
      break;
    }
    // A step is halved while it loses likelihood beyond rounding.
    const double floor = ll - kRounding * std::fabs(ll);
    double next = LogLikelihood(rows, link, a + da, b + db);
    for (int h = 0; h < kMaxHalvings && !(std::isfinite(next) && next >= floor); ++h) {
      da /= 2;
      db /= 2;
      next = LogLikelihood(rows, link, a + da, b + db);
    }
    if (!std::isfinite(next)) break;
    a += da;
    b += db;
    ll = next;
  }
  fit.A = a;
  fit.B = b;
  if (fit.Converged && !SetCovariance(fit, ScoreAt(rows, link, a, b))) fit.Converged = false;
  return fit;
}

Result EvaluateMaxLikelihood(const std::vector<StimulusRow>& rows, Link link, const Settings& settings) {
  Result r;
  r.BewertetNach = link == Link::Probit ? "Probit-ML" : "Logit-ML";
  int shots = 0;
  double sumX = 0;
  bool anyFire = false;
  bool anyNoFire = false;
  double smallestFire = 0;
  double largestNoFire = 0;
  for (const StimulusRow& row : rows) {
    if (row.Anzahl <= 0) continue;
    shots += row.Anzahl;
    sumX += row.Anzahl * row.X;
    if (row.NX > 0 && (!anyFire || row.X < smallestFire)) smallestFire = row.X, anyFire = true;
    if (row.Anzahl > row.NX && (!anyNoFire || row.X > largestNoFire)) largestNoFire = row.X, anyNoFire = true;
  }
  r.NEff = shots;
  SetTableValues(r, settings.P);
  if (shots > 0) r.Xq = sumX / shots;
  if (!anyFire || !anyNoFire || largestNoFire <= smallestFire) {
    r.Reason = Refusal::Separated;
    return r;
  }
  const Fit fit = FitLine(rows, link);
  r.Iterations = fit.Iterations;
  if (!fit.Converged) {
    r.Reason = Refusal::NoConvergence;
    return r;
  }
  if (!(fit.B > 0)) {
    r.Reason = Refusal::SlopeNotPositive;
    return r;
  }
  const double a = fit.A;
  const double b = fit.B;
  const double mu = -a / b;
  const double sigma = 1 / b;
  // Gradients: d mu/d(a, b) = (-1/b, a/b^2), d sigma/d(a, b) = (0, -1/b^2).
  const double ga = -1 / b;
  const double gb = a / (b * b);
  const double varMu = ga * ga * fit.VarA + 2 * ga * gb * fit.CovAB + gb * gb * fit.VarB;
  const double scale = link == Link::Logit ? std::numbers::pi / std::sqrt(3.0) : 1.0;
  r.Xq = mu;
  r.Sigma0 = sigma;
  r.S = sigma * scale;
  r.SEMu = std::sqrt(varMu);
  r.SESigma = std::sqrt(fit.VarB) / (b * b);
  r.HSqrt = *r.SESigma / sigma;
  SetMargins(r, *r.TTest * *r.SEMu, settings.Verfahren);
  r.Admissible = true;
  return r;
}

}  // namespace refstats

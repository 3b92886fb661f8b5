// Maximum-likelihood fit of a binary dose-response line, probit or logit,
// and the evaluation built on it.
#pragma once

#include <vector>

#include "app/refstats/evaluation.h"
#include "app/refstats/series.h"

namespace refstats {

// The link between eta = a + b x and the probability of a fire.
enum class Link { Probit, Logit };

// A fitted line: eta = A + B x, with the inverse expected information.
struct Fit {
  double A = 0;               // intercept
  double B = 0;               // slope
  double VarA = 0;            // variance of A
  double VarB = 0;            // variance of B
  double CovAB = 0;           // covariance of A and B
  bool Converged = false;     // both changes fell under 1e-10 within 50 iterations
  int Iterations = 0;         // scoring iterations done
};

// Fits the rows by scoring with the expected information and step halving,
// starting from a = b = 0.
Fit FitLine(const std::vector<StimulusRow>& rows, Link link);

// Evaluates the rows: mu = -a/b, sigma = 1/b, standard errors by the delta
// method; a refused fit gives the mean stimulus as Xq and S and all that
// follows from it null. Uses P and Verfahren of the settings.
Result EvaluateMaxLikelihood(const std::vector<StimulusRow>& rows, Link link, const Settings& settings);

}  // namespace refstats

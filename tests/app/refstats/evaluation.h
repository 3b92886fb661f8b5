// The result of one evaluation as the evaluation scripts write it into the
// order: every figure is optional because a refused evaluation leaves some
// of them null, exactly as the order's fields are then null.
#pragma once

#include <optional>
#include <string>

namespace refstats {

// Which side the test aims at: All-Fire adds the confidence margin to Xq,
// No-Fire subtracts it.
enum class Side { AllFire, NoFire };

// Why an evaluation is not admissible.
enum class Refusal {
  None,             // admissible
  NoEvents,         // Bruceton: the rarer event never occurs (or no shots)
  FewEvents,        // Bruceton: fewer than two of the rarer event
  NoStep,           // Bruceton: Schrittweite not positive (S would be 0 or negative)
  SmallSpread,      // Bruceton: M at most 0.3
  Separated,        // ML: the largest no-fire stimulus is at most the smallest fire stimulus
  SlopeNotPositive, // ML: fitted b at most 0
  NoConvergence,    // ML: no convergence within the iteration limit
};

// The quantile factors of the normal distribution the evaluation names.
inline constexpr double kK1 = 2.326347874;
inline constexpr double kK2 = 3.090232306;
inline constexpr double kK3 = 3.719016485;

// The settings an evaluation reads besides the shots.
struct Settings {
  double Startwert = 0;     // stimulus of level 0 (Bruceton only)
  double Schrittweite = 0;  // stimulus distance of two levels (Bruceton only)
  double P = 95;            // confidence level in percent
  Side Verfahren = Side::AllFire;
};

// Every value an evaluation produces; null where the order's field is null.
struct Result {
  std::string BewertetNach;         // "Bruceton (Dixon-Mood)", "Probit-ML" or "Logit-ML"
  bool Admissible = false;          // Bewertungzulaessig
  Refusal Reason = Refusal::None;   // what BewertungzulaessigText explains
  int NEff = 0;                     // n_eff: Bruceton's N, else all shots
  std::optional<double> Xq;         // location estimate
  std::optional<double> S;          // scale estimate (Logit: sigma * pi / sqrt 3)
  std::optional<double> Sigma0;     // ML: sigma = 1/b, the fitted scale ("s")
  std::optional<double> SEMu;       // ML: standard error of mu
  std::optional<double> SESigma;    // ML: standard error of sigma
  std::optional<double> HSqrt;      // ML: SE(sigma)/sigma
  std::optional<double> M;          // Bruceton: (N*B - A^2)/N^2
  std::optional<double> TTest;      // T_Test(n_eff, p)
  std::optional<double> FTest;      // F_Test(n_eff - 1, p)
  std::optional<double> DeltaXq;    // confidence margin of Xq
  std::optional<double> Deltas;     // confidence margin of S
  std::optional<double> Mue;        // Xq with its margin towards the tested side
  std::optional<double> Sigma;      // S + Deltas
  std::optional<double> Xmax;       // Mue + K2 * Sigma
  std::optional<double> Xmin;       // Mue - K2 * Sigma
  int Iterations = 0;               // ML: scoring iterations used
};

}  // namespace refstats

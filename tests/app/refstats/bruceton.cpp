// Dixon-Mood: N, A, B over the rarer event, Xq and M from them, S from the
// classic approximation 1.620 d (M + 0.029). The figures are computed even
// when the series is not admissible, as the order shows them then too.
#include "app/refstats/bruceton.h"

#include <climits>
#include <cmath>

#include "app/refstats/common.h"

namespace refstats {

Result EvaluateBruceton(const std::vector<LevelRow>& rows, const Settings& settings) {
  Result r;
  r.BewertetNach = "Bruceton (Dixon-Mood)";
  int fires = 0;
  int noFires = 0;
  for (const LevelRow& row : rows) {
    fires += row.NX;
    noFires += row.Anzahl - row.NX;
  }
  const bool useFires = fires <= noFires;
  auto count = [&](const LevelRow& row) { return useFires ? row.NX : row.Anzahl - row.NX; };
  int lowest = INT_MAX;
  for (const LevelRow& row : rows) {
    if (count(row) > 0 && row.Regelstufe < lowest) lowest = row.Regelstufe;
  }
  double n = 0;
  double a = 0;
  double b = 0;
  for (const LevelRow& row : rows) {
    const double ni = count(row);
    if (ni == 0) continue;
    const double i = static_cast<double>(row.Regelstufe) - lowest;
    n += ni;
    a += i * ni;
    b += i * i * ni;
  }
  r.NEff = static_cast<int>(n);
  SetTableValues(r, settings.P);
  if (n == 0) {
    r.Reason = Refusal::NoEvents;
    return r;
  }
  const double d = settings.Schrittweite;
  r.Xq = settings.Startwert + lowest * d + d * (a / n + (useFires ? -0.5 : 0.5));
  r.M = (n * b - a * a) / (n * n);
  r.S = 1.620 * d * (*r.M + 0.029);
  SetMargins(r, *r.TTest * *r.S / std::sqrt(n), settings.Verfahren);
  if (n < 2) {
    r.Reason = Refusal::FewEvents;
  } else if (!(d > 0)) {
    r.Reason = Refusal::NoStep;
  } else if (!(*r.M > 0.3)) {
    r.Reason = Refusal::SmallSpread;
  } else {
    r.Admissible = true;
  }
  return r;
}

}  // namespace refstats

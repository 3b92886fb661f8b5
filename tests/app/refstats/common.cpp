// The common figures over the station's own statistic tables.
#include "app/refstats/common.h"

#include <cmath>

#include "app/core/statistic_tables.h"

namespace refstats {

// Looks up the two table values for the sample size, then widens the estimates with them.
// SetMargins needs FTest, so SetTableValues has to run first.
void SetTableValues(Result& r, double p) {
  r.TTest = station::TableLookup(station::kTTable, r.NEff, p);
  r.FTest = station::TableLookup(station::kFTable, r.NEff - 1, p);
}

void SetMargins(Result& r, std::optional<double> deltaXq, Side side) {
  if (!deltaXq || !r.Xq || !r.S || !r.FTest) return;
  r.DeltaXq = *deltaXq;
  // With S = 10 and FTest = 1.44 the root is 1.2, so Deltas is 2 and Sigma 12.
  r.Deltas = *r.S * (std::sqrt(*r.FTest) - 1);
  r.Mue = side == Side::AllFire ? *r.Xq + *deltaXq : *r.Xq - *deltaXq;
  r.Sigma = *r.S + *r.Deltas;
  r.Xmax = *r.Mue + kK2 * *r.Sigma;
  r.Xmin = *r.Mue - kK2 * *r.Sigma;
}

}  // namespace refstats

// The figures every method derives alike from Xq, S and n_eff: the table
// values and the confidence margins towards the tested side.
#pragma once

#include "app/refstats/evaluation.h"

namespace refstats {

// Sets TTest and FTest from r.NEff and p.
void SetTableValues(Result& r, double p);

// Sets Deltas, Mue, Sigma, Xmax and Xmin from r.Xq, r.S, r.TTest, r.FTest and
// the given DeltaXq; leaves them null when DeltaXq, Xq or S is null.
void SetMargins(Result& r, std::optional<double> deltaXq, Side side);

}  // namespace refstats

// The evaluation an order carries: the result fields its evaluation script
// writes. Storing, switching or deleting a shot makes it stale, so those
// steps clear it together with the shot's change; the results frame then
// evaluates again, as it does for every order whose Xq is empty. The order's
// own inputs (XMin_Test, XMax_Test) are no results and stay.
#pragma once

#include "dataset/dataset.h"

namespace station {

// True when any result field of the current order holds a value.
bool HasEvaluation(ds::TDataSet& auftraege);

// Sets every result field of the current order to null, putting auftraege
// into edit when it is browsing; without an evaluation nothing changes and
// the mode stays. True when fields were cleared; the caller posts (or
// cancels) them with its own change.
bool EvaluationVerwerfen(ds::TDataSet& auftraege);

}  // namespace station

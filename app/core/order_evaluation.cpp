// The evaluation fields of an order; see order_evaluation.h.
#include "app/core/order_evaluation.h"

#include <algorithm>
#include <array>

#include "app/core/order_units.h"

namespace station {

namespace {

// What the evaluation script writes: Xmax to K3, the verdicts and their texts.
constexpr std::array<const char*, 19> kEvaluationFields = {
    "Xmax",  "Xmin",       "Xq",        "S",  "DeltaXq", "Deltas", "Mue",
    "Sigma", "TTest",      "FTest",     "H_SQRT",     "K1",      "K2",     "K3",
    "Bewertungzulaessig",  "BewertungzulaessigText",  "Bewertung", "BewertungText", "BewertetNach",
};

}  // namespace

bool HasEvaluation(ds::TDataSet& auftraege) {
  if (!auftraege.Active() || auftraege.IsEmpty()) return false;
  return std::any_of(kEvaluationFields.begin(), kEvaluationFields.end(),
                     [&auftraege](const char* name) { return !auftraege.FieldByName(name).IsNull(); });
}

bool EvaluationVerwerfen(ds::TDataSet& auftraege) {
  if (!HasEvaluation(auftraege)) return false;
  if (!InEditOrInsert(auftraege)) auftraege.Edit();
  for (const char* name : kEvaluationFields) auftraege.FieldByName(name).Clear();
  return true;
}

}  // namespace station

// TSqlRowFilter: a one-table query's WHERE condition as its dataset's SQL
// filter. Besides evaluating the condition it lists the "column = constant"
// conjuncts of its top-level AND, so the record-list rebuild evaluates it
// only on the key range of an index led by those columns instead of on
// every stored record.
#pragma once

#include <cstdint>
#include <vector>

#include "db/sql/ops/expression_row_filter.h"

namespace db {

class TSqlRowFilter : public TExpressionRowFilter {
 public:
  // A filter over `expression`, whose column references are bound to the
  // table node of the dataset's base table.
  explicit TSqlRowFilter(TExpressionPtr expression)
      : TExpressionRowFilter(expression), condition_(std::move(expression)) {}

  // Each conjunct "column = constant" (either side) whose constant converts
  // to the column's type without loss; a conjunct whose constant does not
  // evaluate or convert is left out.
  std::vector<TColumnEquality> Equalities(TUlvoDataset& dataset) override;
  // Evaluates the condition and counts the evaluation.
  TTypedValue GetValue(TUlvoDataset& dataset) override;
  // The records evaluated so far (a rebuild's work, for tests).
  std::int64_t Evaluations() const { return evaluations_; }

 private:
  TExpressionPtr condition_;
  std::int64_t evaluations_ = 0;
};

}  // namespace db

// TSqlRowFilter: a one-table query's WHERE condition as its dataset's SQL
// filter. Besides evaluating the condition it lists the "column = constant"
// conjuncts of its top-level AND, so the record-list rebuild evaluates it
// only on the key range of an index led by those columns instead of on
// every stored record.
#pragma once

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

 private:
  TExpressionPtr condition_;
};

}  // namespace db

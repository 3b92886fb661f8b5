// TExpressionRowFilter: a node's condition handed to its base table as the
// table's SQL filter, so the table's record-list rebuild evaluates it per
// stored record. The condition stays the node's; the filter only refers to it.
#pragma once

#include "db/access/row_filter.h"
#include "db/sql/expr/select_list.h"

namespace db {

class TExpressionRowFilter : public IRowFilter {
 public:
  // A filter evaluating `expression` (kept alive by the filter too).
  explicit TExpressionRowFilter(TExpressionPtr expression) : expression_(std::move(expression)) {}
  // The condition's value for the record the dataset is evaluating (a copy).
  TTypedValue GetValue(TUlvoDataset& dataset) override;

 private:
  TExpressionPtr expression_;
};

}  // namespace db

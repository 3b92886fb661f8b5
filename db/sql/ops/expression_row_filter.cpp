// The condition of a table node evaluated for its base table's records.
#include "db/sql/ops/expression_row_filter.h"

#include "db/sql/expr/expression.h"

namespace db {

TTypedValue TExpressionRowFilter::GetValue(TUlvoDataset& dataset) {
  TTypedValue value;
  Assign(expression_->GetValue(&dataset), value);
  return value;
}

}  // namespace db

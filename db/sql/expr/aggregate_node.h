// TUTblExprNodeAggregated: SUM, AVG, MIN, MAX, COUNT and COUNT(*) over the
// rows of one group. The grouping node resets it per group, accumulates each
// row and reads the value at the group's end. Integer sums run in 64 bits,
// checked; DISTINCT keeps the values seen in an ordered in-memory set, the
// values converted to the argument's type and ordered as the index orders.
//
// Invariant (asserted in debug and sanitizer builds):
//   G1. Operator is one of the six aggregates, Sum to CountAll: the grammar
//       makes no other.
#pragma once

#include <cstdint>
#include <set>

#include "db/sql/expr/expr_node.h"

namespace db {

class TUTblExprNodeAggregated : public TUTblExprNode {
 public:
  // Aggregate `op` (35 to 40) of `argument` (none for COUNT(*)).
  TUTblExprNodeAggregated(TExprOperator op, TExprNodePtr argument, bool distinct);
  TExprNodePtr Clone() const override;
  const char* ClassName() const override { return "TUTblExprNodeAggregated"; }

  std::int32_t Count = 0;  // rows (or values) counted in this group
  bool Distinct;           // each value counts once
  TTypedValue Sum;         // AVG's running sum

  void GetSQLText(TColumnSource* node, std::string& text) override;
  const TTypedValue& GetValue(TUlvoDataset* dataset) override;
  void ResetAggregate() override;
  void Accumulate() override;
  TFieldType GetResultType() override;
  bool IsAggregate() override { return true; }
  void DumpTree(std::int32_t level, std::string& text) override;

 private:
  // A value seen by a DISTINCT aggregate (compared in place, hence mutable).
  struct TSeenValue {
    mutable TTypedValue V;
  };
  struct TSeenOrder {
    bool operator()(const TSeenValue& a, const TSeenValue& b) const;
  };
  // Whether `value` was not seen yet in this group; records it.
  bool FirstSeen(const TTypedValue& value);
  // Adds a numeric value into `total` (integers as LargeInt).
  static void AddNumber(TTypedValue& total, const TTypedValue& value);

  std::set<TSeenValue, TSeenOrder> seen_;
  TFieldType sumType_ = ftUnknown;  // type of AVG's first value
};

}  // namespace db

// TUlvoAOGroupBy: the node of GROUP BY, and of aggregates without it. The
// input runs in the order of the grouping columns and is read by two
// cursors, the input's own (the current row) and LookAhead, one row ahead
// on a second component over the input's table. A group ends where the
// look-ahead row's grouping values differ; aggregate columns (and the
// aggregates of the node's filter, HAVING) accumulate the group's rows,
// plain columns read its last row. Without grouping columns all rows form
// the one group.
//
// Cursor: First -> (group formed) -> Next -> ... -> Eof (AtEnd).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "db/sql/ops/ao.h"

namespace db {

class TUlvoAOGroupBy : public TUlvoAO {
 public:
  // A node over `input` grouped by `groupBy` (none or empty: one group);
  // each item must match exactly one column (46); the input is to be
  // ordered by them.
  TUlvoAOGroupBy(std::unique_ptr<TUlvoAO> input, const TUTblFields* groupBy);
  ~TUlvoAOGroupBy() override;

  void First() override;
  void Next() override;
  bool Eof() override { return AtEnd; }
  // The input's row count.
  std::int32_t RecordCount() override;
  // Every plain item must match (48) and be a grouping column (49); then
  // the base select list without DISTINCT.
  void SetSelectList(const std::vector<TUTblSelectListItem>& items, bool distinct) override;

  // Compares the grouping values of the current row and the look-ahead row
  // into LastCompare (CompareValues' codes); 51 and 52 for values that do
  // not compare.
  void CompareGroup();
  // Starts a new group in every aggregate column and the filter.
  void ResetAggregates();
  // Adds the input's current row to them.
  void AccumulateAggregates();

  std::unique_ptr<TUlvoTable> LookAhead;  // the second cursor (with grouping columns)
  bool FirstStep = false;                 // First ran, the first group is not formed yet
  bool NoGrouping = false;                // no grouping columns: one group of all rows
  TdnIntArray GroupColumns{0, 16, 1024};  // column numbers of the grouping columns
  std::uint8_t LastCompare = 0;           // the last CompareGroup's result
  bool AtEnd = false;                     // no further group begins
  bool InputTemporary = false;            // LookAhead reads a temporary table (a join's result)

 protected:
  // Opens LookAhead on the input's table in the input's order (50 when it
  // does not open).
  void PrepareInputs() override;

 private:
  // Whether the last CompareGroup found the two rows in one group.
  bool SameGroup() const { return LastCompare == 0 || LastCompare == 5; }
};

}  // namespace db

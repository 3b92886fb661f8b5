// IRowFilter: a condition the SQL engine attaches to a dataset as its SQL
// filter (SetFilterExpression). The access layer may not depend on the SQL
// engine, so it sees the expression only through this interface; the
// rebuild of the visible records evaluates it once per record, or, when
// the condition names "column = constant" conjuncts an index can serve,
// once per record of that index's key range.
#pragma once

#include <cstdint>
#include <vector>

#include "db/storage/values/typed_value.h"

namespace db {

class TUlvoDataset;

// One "column = constant" conjunct of a condition's top-level AND: every
// record the condition accepts holds Value in storage field FieldNo.
struct TColumnEquality {
  std::int32_t FieldNo = -1;  // storage field number, -1 the record-id column
  // Of the column's type or convertible to it without loss; null: the
  // conjunct never holds, so no record is accepted.
  TTypedValue Value;
};

class IRowFilter {
 public:
  virtual ~IRowFilter() = default;
  // The condition's value for the record the dataset is reading: physical
  // record dataset.EvaluatingRecNo() (while IsRecordVisible tests one
  // record, the dataset's field reads show it too; -1 when it is not stored).
  // Anything but a Boolean value is refused by the caller.
  virtual TTypedValue GetValue(TUlvoDataset& dataset) = 0;
  // The "column = constant" conjuncts of the condition's top-level AND; none
  // by default. A rebuild evaluates the condition only on records that can
  // meet them, so an error only another record would raise is not raised.
  virtual std::vector<TColumnEquality> Equalities(TUlvoDataset& /*dataset*/) { return {}; }
};

}  // namespace db

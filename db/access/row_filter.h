// IRowFilter: a condition the SQL engine attaches to a dataset as its SQL
// filter (SetFilterExpression). The access layer may not depend on the SQL
// engine, so it sees the expression only through this interface; the
// rebuild of the visible records evaluates it once per record.
#pragma once

#include "db/storage/values/typed_value.h"

namespace db {

class TUlvoDataset;

class IRowFilter {
 public:
  virtual ~IRowFilter() = default;
  // The condition's value for the record the dataset is reading: physical
  // record dataset.EvaluatingRecNo() (while IsRecordVisible tests one
  // record, the dataset's field reads show it too; -1 when it is not stored).
  // Anything but a Boolean value is refused by the caller.
  virtual TTypedValue GetValue(TUlvoDataset& dataset) = 0;
};

}  // namespace db

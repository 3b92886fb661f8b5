// BuildIndex: sorts the record numbers of a table under one index's key
// comparison with the record id as last tie-break. Keys are copied out of
// the records once (one read per record, so no record must stay pinned),
// then sorted with an O(N log N) sort.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "db/storage/index/index_order.h"
#include "db/storage/format/table_format.h"

namespace db {

// What index code needs of an open table; the data manager implements it.
class IIndexedTable {
 public:
  virtual ~IIndexedTable() = default;
  virtual const TTableHeader& TableHeader() const = 0;
  virtual const std::vector<TFieldHeader>& FieldHeaders() const = 0;
  virtual const TRecordGeometry& Geometry() const = 0;
  // The plain record recNo (0 <= recNo < RecordCount); valid until the next call.
  virtual const std::uint8_t* RecordBuffer(std::int32_t recNo) = 0;
  virtual bool IsOpen() const = 0;
  virtual bool ReadOnly() const = 0;
  // Sends one progress report to every connected dataset.
  virtual void DoBuildIndexesProgress(bool bStart, bool bFinish, std::int32_t percentDone) = 0;
};

// Fills order with the table's record numbers sorted by index. With report
// set, progress reports (percent done) go to the table while keys are read.
void BuildIndex(const IndexHeaderType& index, IIndexedTable& table, TIndexOrder& order, bool report);

// Whether order is a permutation of 0 .. RecordCount - 1 sorted by index
// (with the record id tie-break); one pass over the records.
bool IsSortedPermutation(const IndexHeaderType& index, IIndexedTable& table, const TIndexOrder& order);

}  // namespace db

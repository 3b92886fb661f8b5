// TRowsAffectedTarget: where UPDATE and DELETE report how many rows they
// changed, and INSERT how many it added. The query component implements it; the statements reach the
// query only as a dataset, so they ask for this interface by dynamic_cast
// and report nothing to a dataset without it.
#pragma once

#include <cstdint>

namespace db {

class TRowsAffectedTarget {
 public:
  virtual ~TRowsAffectedTarget() = default;
  // Takes the count of rows the last UPDATE or DELETE changed; -1 after an
  // AutoInc violation of UPDATE.
  virtual void SetRowsAffected(std::int32_t value) = 0;
  // Takes the count of rows the last INSERT added.
  virtual void SetRowsInserted(std::int32_t value) = 0;
};

}  // namespace db

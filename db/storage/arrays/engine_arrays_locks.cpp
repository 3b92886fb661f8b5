// The critical-section routines over std::recursive_mutex.
#include "db/storage/arrays/engine_arrays_locks.h"

#include "rtl/station_assert.h"

namespace db {

PCSRecord AllocCS() { return std::make_unique<TCSRecord>(); }

// Calling this on a record that already holds a mutex destroys that mutex and builds a new one, so
// no thread may hold it then.
void InitCS(TCSRecord& cs) { cs.Mutex.emplace(); }

void EnterCS(TCSRecord& cs) {
  STATION_ASSERT(cs.Mutex.has_value());
  cs.Mutex->lock();
}

void LeaveCS(TCSRecord& cs) {
  STATION_ASSERT(cs.Mutex.has_value());
  cs.Mutex->unlock();
}

void DoneCS(TCSRecord& cs) { cs.Mutex.reset(); }

void FreeCS(PCSRecord& cs) { cs.reset(); }

}  // namespace db

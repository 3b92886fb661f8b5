// The engine's six critical-section routines, kept for the table lock and
// the engine's global lists. A record is allocated, initialised, entered
// and left (re-entrantly by the same thread), deleted and freed, in that
// order; it wraps a std::recursive_mutex.
#pragma once

#include <memory>
#include <mutex>
#include <optional>

namespace db {

// A critical-section record: empty until InitCS, empty again after DoneCS.
struct TCSRecord {
  std::optional<std::recursive_mutex> Mutex;
};

using PCSRecord = std::unique_ptr<TCSRecord>;

// A new, not yet initialised record.
PCSRecord AllocCS();
void InitCS(TCSRecord& cs);
void EnterCS(TCSRecord& cs);
void LeaveCS(TCSRecord& cs);
// The record must not be held by any thread.
void DoneCS(TCSRecord& cs);
// Frees the record and clears the caller's reference.
void FreeCS(PCSRecord& cs);

}  // namespace db

// The storage engine's state object and its reset.
#include "db/storage/engine_state.h"

#include <unicode/coll.h>
#include <unistd.h>

#include <chrono>

#include "db/storage/files/pfs_manager.h"
#include "db/storage/values/collation.h"

namespace db {

EngineState::EngineState() {
  for (int c = 0; c < 256; ++c) {
    const auto code = static_cast<std::uint8_t>(c);
    CollationRank[code] = code;
    CollationChar[code] = code;
    CollationUpper[code] = (c >= 'a' && c <= 'z') ? static_cast<std::uint8_t>(c - 32) : code;
    UpperCaseCode[code] = CollationUpper[code];
    LowerCaseCode[code] = (c >= 'A' && c <= 'Z') ? static_cast<std::uint8_t>(c + 32) : code;
  }
  UseCollationTables = true;
  MillisecondClock = [] {
    using namespace std::chrono;
    return static_cast<std::int64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
  };
  AvailableMemory = [] {
    const long pages = sysconf(_SC_AVPHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    return pages > 0 && pageSize > 0 ? static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize)
                                     : std::uint64_t{0};
  };
}

// The registry goes first: freeing file systems may still notify errors.
// Defined here, where the collators' type is complete.
EngineState::~EngineState() { PFSManager.reset(); }

namespace {
std::unique_ptr<EngineState>& Holder() {
  static std::unique_ptr<EngineState> state = std::make_unique<EngineState>();
  return state;
}
}  // namespace

EngineState& State() { return *Holder(); }

void ResetState() { Holder() = std::make_unique<EngineState>(); }

void StartEngine() {
  // Every program that opens tables ranks strings the same way, so indexes
  // written by one are in order for all; a locale picked before stays.
  if (!State().WideCollator) InitCollation();
  if (!State().PFSManager) State().PFSManager = std::make_unique<TPFSManager>();
}

void EndEngine() { State().PFSManager.reset(); }

void NotifyError(const std::string& message) {
  if (State().ErrorNotice) State().ErrorNotice(message);
}

}  // namespace db

// The storage engine's process-wide state: the collation tables built by
// InitCollation, the collators for wide texts and the engine's random
// generator. One object, built explicitly at start-up; tests reset it and
// initialise it again with a pinned locale. Later engine-wide items join it:
// the file-system registry (made by StartEngine, freed by EndEngine), the
// list of open tables' data managers with its lock, the error-notice hook,
// and the injectable clock and memory probe.
#pragma once

// Only ICU's namespace macros, to declare its collator here; its header is
// included where collators are used (collation.cpp) and destroyed
// (engine_state.cpp).
#include <unicode/uversion.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <vector>

U_NAMESPACE_BEGIN
class Collator;
U_NAMESPACE_END

namespace db {

class TPFSManager;
class TUlvoDataManager;
struct TDeflateCache;  // compression.cpp

struct EngineState {
  EngineState();
  ~EngineState();
  EngineState(const EngineState&) = delete;
  EngineState& operator=(const EngineState&) = delete;

  std::string CollationLocale;                        // locale the tables were built for ("" = root)
  std::array<std::uint8_t, 256> CollationRank{};      // rank of each Windows-1252 code
  std::array<std::uint8_t, 256> CollationChar{};      // code of each rank (inverse of CollationRank)
  std::array<std::uint8_t, 256> CollationUpper{};     // rank of the upper-case form of each rank's code
  std::array<std::uint8_t, 256> UpperCaseCode{};      // upper-case form of each Windows-1252 code
  std::array<std::uint8_t, 256> LowerCaseCode{};      // lower-case form of each Windows-1252 code
  bool UseCollationTables = false;                    // CollationRank is a permutation of 0..255
  std::unique_ptr<icu::Collator> WideCollator;        // wide texts, case-sensitive (tertiary)
  std::unique_ptr<icu::Collator> WideCollatorNoCase;  // wide texts, ignoring case (secondary)
  std::mt19937 Random;                                // the engine's pseudo-random generator

  std::unique_ptr<TPFSManager> PFSManager;            // file-system registry; null outside start..end
  std::vector<TUlvoDataManager*> DataManagers;        // storage of the open tables, not owned
  std::recursive_mutex DataManagerListLock;           // guards DataManagers
  bool DesignTimeMode = false;                        // no form designer: stays false
  // Told of failures that have no caller to raise to (message text).
  std::function<void(const std::string& message)> ErrorNotice;
  std::function<std::int64_t()> MillisecondClock;     // milliseconds of a steady clock
  std::function<std::uint64_t()> AvailableMemory;     // bytes of memory still available
  // Test-only fault injection: when set, TUlvoDataManager::AppendRecord calls
  // it before changing anything, so a throwing hook fails the append cleanly.
  std::function<void()> AppendRecordFault;
  // zlib's deflate state kept between dnCompressBuffer calls (setting it up
  // costs milliseconds); used under DeflateCacheLock.
  std::shared_ptr<TDeflateCache> DeflateCache;
  std::mutex DeflateCacheLock;
};

EngineState& State();
// Back to a freshly built state: identity tables (byte order) until
// InitCollation runs again, the random generator at its default seed.
void ResetState();

// The engine's explicit start and end: the start builds the collation from
// the environment's locale (InitCollation) unless it was built before, and
// makes the registry; the end frees the registry (and with it every file
// system no file holds any more). The collation stays.
void StartEngine();
void EndEngine();
// Passes the message to ErrorNotice when one is installed.
void NotifyError(const std::string& message);

}  // namespace db

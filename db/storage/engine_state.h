// The storage engine's process-wide state: the collation tables built by
// InitCollation, the collators for wide texts and the engine's random
// generator. One object, built explicitly at start-up; tests reset it and
// initialise it again with a pinned locale. Later engine-wide items join it.
#pragma once

#include <unicode/coll.h>

#include <array>
#include <cstdint>
#include <memory>
#include <random>
#include <string>

namespace db {

struct EngineState {
  EngineState();
  ~EngineState();
  EngineState(const EngineState&) = delete;
  EngineState& operator=(const EngineState&) = delete;

  std::string CollationLocale;                        // locale the tables were built for ("" = root)
  std::array<std::uint8_t, 256> CollationRank{};      // rank of each Windows-1252 code
  std::array<std::uint8_t, 256> CollationChar{};      // code of each rank (inverse of CollationRank)
  std::array<std::uint8_t, 256> CollationUpper{};     // rank of the upper-case form of each rank's code
  bool UseCollationTables = false;                    // CollationRank is a permutation of 0..255
  std::unique_ptr<icu::Collator> WideCollator;        // wide texts, case-sensitive (tertiary)
  std::unique_ptr<icu::Collator> WideCollatorNoCase;  // wide texts, ignoring case (secondary)
  std::mt19937 Random;                                // the engine's pseudo-random generator
};

EngineState& State();
// Back to a freshly built state: identity tables (byte order) until
// InitCollation runs again, the random generator at its default seed.
void ResetState();

}  // namespace db

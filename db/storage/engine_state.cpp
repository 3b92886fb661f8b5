// The storage engine's state object and its reset.
#include "db/storage/engine_state.h"

namespace db {

EngineState::EngineState() {
  for (int c = 0; c < 256; ++c) {
    const auto code = static_cast<std::uint8_t>(c);
    CollationRank[code] = code;
    CollationChar[code] = code;
    CollationUpper[code] = (c >= 'a' && c <= 'z') ? static_cast<std::uint8_t>(c - 32) : code;
  }
  UseCollationTables = true;
}

EngineState::~EngineState() = default;

namespace {
std::unique_ptr<EngineState>& Holder() {
  static std::unique_ptr<EngineState> state = std::make_unique<EngineState>();
  return state;
}
}  // namespace

EngineState& State() { return *Holder(); }

void ResetState() { Holder() = std::make_unique<EngineState>(); }

}  // namespace db

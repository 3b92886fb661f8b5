// The script engine's process-wide state in one object: the registry of
// library classes every new engine loads from. Tests reset it.
#pragma once

#include <vector>

#include "script/library.h"

namespace script {

struct ScriptState {
  std::vector<LibraryEntry> Libraries;  // registered library classes, in order
};

ScriptState& State();
// Back to an empty registry.
void ResetState();

}  // namespace script

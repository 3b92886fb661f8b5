// The script engine's one state object.
#include "script/script_state.h"

namespace script {

namespace {
ScriptState& Instance() {
  static ScriptState state;
  return state;
}
}  // namespace

ScriptState& State() { return Instance(); }

void ResetState() { Instance() = ScriptState{}; }

}  // namespace script

// Placed script error texts; see script_error_text.h.
#include "kxlib/scripting/script_error_text.h"

namespace kx {

// Builds the placed text of a failed run and an exception that carries it beside the engine's own
// details.
std::string ScriptErrorText(const std::string& scriptPath, const script::EScriptRuntimeError& e) {
  std::string text = scriptPath.substr(scriptPath.find_last_of("/\\") + 1);
  const auto add = [&text](const std::string& part) { text += (text.empty() ? "" : ", ") + part; };
  if (!e.Routine().empty()) add(e.Routine());
  if (e.Line() > 0) add("Zeile " + std::to_string(e.Line()));
  return text + ": " + e.Message();
}

// The base copy keeps only the EScriptRuntimeError part, so whether e was a stop is read from e
// itself.
EScriptRunError::EScriptRunError(const std::string& scriptPath, const script::EScriptRuntimeError& e)
    : script::EScriptRuntimeError(e),
      text_(ScriptErrorText(scriptPath, e)),
      stopped_(dynamic_cast<const script::EScriptStopped*>(&e) != nullptr) {}

}  // namespace kx

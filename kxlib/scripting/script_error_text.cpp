// Placed script error texts; see script_error_text.h.
#include "kxlib/scripting/script_error_text.h"

namespace kx {

std::string ScriptErrorText(const std::string& scriptPath, const script::EScriptRuntimeError& e) {
  const std::size_t slash = scriptPath.find_last_of("/\\");
  std::string text = slash == std::string::npos ? scriptPath : scriptPath.substr(slash + 1);
  if (!e.Routine().empty()) text += ", " + e.Routine();
  if (e.Line() > 0) text += ", Zeile " + std::to_string(e.Line());
  return text + ": " + e.Message();
}

EScriptRunError::EScriptRunError(const std::string& scriptPath, const script::EScriptRuntimeError& e)
    : script::EScriptRuntimeError(e),
      text_(ScriptErrorText(scriptPath, e)),
      stopped_(dynamic_cast<const script::EScriptStopped*>(&e) != nullptr) {}

}  // namespace kx

// The text a failed script run shows the operator: the script file, the
// routine and the line before the engine's message, so a failure in any of
// the station's scripts (or in psrun) says where it happened.
#pragma once

#include <string>

#include "script/errors.h"

namespace kx {

// "<script file>, <routine>, Zeile <n>: <text>"; the file by its name
// without folder, each part left out when it is not known (no file, the
// main block, no line).
std::string ScriptErrorText(const std::string& scriptPath, const script::EScriptRuntimeError& e);

// A run-time error of a script run through the host: what() is the placed
// text; the engine's message, position, routine and class stay readable.
class EScriptRunError : public script::EScriptRuntimeError {
 public:
  EScriptRunError(const std::string& scriptPath, const script::EScriptRuntimeError& e);
  const char* what() const noexcept override { return text_.c_str(); }
  // The run ended because a stop was requested, not by a fault of its own.
  bool Stopped() const noexcept { return stopped_; }

 private:
  std::string text_;
  bool stopped_;
};

}  // namespace kx

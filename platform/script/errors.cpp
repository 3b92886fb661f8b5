// Script error texts: the message followed by its source position.
#include "script/errors.h"

namespace script {

EScriptError::EScriptError(std::string message, int line, int col)
    : message_(std::move(message)),
      line_(line),
      col_(col),
      what_(message_ + " (line " + std::to_string(line) + ", column " + std::to_string(col) + ")") {}

std::string OutOfScriptMemory(const std::string& what) { return "Speicher f\xFC" "r " + what + " nicht ausreichend"; }

}  // namespace script

// The line udbsql prints on standard error for a failed statement.
#pragma once

#include <exception>
#include <string>

namespace udbsql {

// "ERROR <code>: <text>" (UTF-8, no line end): the engine's native code in
// five digits, 00000 for an error without one; the text is the message as
// raised, " - Native error: ..." included.
std::string ErrorLine(const std::exception& error);

}  // namespace udbsql

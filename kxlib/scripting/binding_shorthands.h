// Short names the registration tables of the script libraries use for result
// kinds and text arguments; shared so that every library spells them alike.
#pragma once

#include <string>

#include "script/library.h"

namespace kx::shorthand {

inline constexpr script::ResultKind None = script::ResultKind::None;     // a procedure
inline constexpr script::ResultKind V = script::ResultKind::Variant;     // a Variant result
inline constexpr script::ResultKind I = script::ResultKind::Integer;     // an Integer result

// Argument i of the call as text.
inline std::string T(script::CallContext& c, int i) { return c.ArgText(i); }

}  // namespace kx::shorthand

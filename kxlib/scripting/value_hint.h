// What the editor shows of script values: the token a hint evaluates (the
// identifier under the mouse with the dotted names before it), a value as
// text, and the hint "value = <text><suffix by kind>".
#pragma once

#include <optional>
#include <string>

#include "script/value.h"

namespace kx {

// The identifier at 0-based character index of line (Windows-1252) with
// the dotted names before it: over "RecordCount" of "Messwerte.RecordCount"
// the whole chain, over "Messwerte" only "Messwerte". Empty when the index
// is not on a name.
std::string HintTokenAt(const std::string& line, int index);

// A value as watches and hints show it: arrays as "[a, b]", objects as
// "(object)", Null and Unassigned empty.
std::string ScriptValueText(const script::Value& value);

// The hint for a value: "value = " + text + ": integer" (within 32 bits),
// ": double", ": TDateTime", ": boolean", ": string", ": array", no suffix
// for 64-bit integers and Null; nothing for Unassigned and objects.
std::optional<std::string> ValueHint(const script::Value& value);

}  // namespace kx

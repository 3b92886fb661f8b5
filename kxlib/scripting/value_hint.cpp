// Token, value text and hint suffix; plain C++ so every case is testable
// without a window.
#include "kxlib/scripting/value_hint.h"

#include <cstdint>
#include <limits>

namespace kx {

namespace {

// Supplies the two halves of an editor hint: HintTokenAt cuts the dotted name out of a source
// line, and ValueHint wraps the text from ScriptValueText with a suffix for the value's kind. Only
// ASCII letters, digits and "_" count as part of a name, so an umlaut ends a token.
bool IsIdentChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

}  // namespace

std::string HintTokenAt(const std::string& line, int index) {
  if (index < 0 || static_cast<std::size_t>(index) >= line.size() || !IsIdentChar(line[static_cast<std::size_t>(index)]))
    return {};
  // The end stops with the identifier under the mouse, while the start may cross dots, so members
  // further right stay out.
  std::size_t end = static_cast<std::size_t>(index);
  while (end < line.size() && IsIdentChar(line[end])) ++end;
  std::size_t begin = static_cast<std::size_t>(index);
  // In "a.bc" with index 2, begin stays at 2, steps over the dot to 1 and then back to 0, giving
  // "a.bc". A dot needs a name character before it, so "x().Count" gives just "Count".
  for (;;) {
    while (begin > 0 && IsIdentChar(line[begin - 1])) --begin;
    if (begin >= 2 && line[begin - 1] == '.' && IsIdentChar(line[begin - 2])) {
      --begin;
      continue;
    }
    break;
  }
  // A chain must start with a name, not a number ("1.5").
  if (line[begin] >= '0' && line[begin] <= '9') return {};
  return line.substr(begin, end - begin);
}

std::string ScriptValueText(const script::Value& value) {
  switch (value.Kind()) {
    case script::ValueKind::Unassigned:
    case script::ValueKind::Null: return {};
    case script::ValueKind::Object: return "(object)";
    case script::ValueKind::Array: {
      std::string out = "[";
      bool first = true;
      for (const script::Value& item : value.RawArray().Items) {
        // The recursion renders nested arrays in place, for example "[1, [2, 3]]".
        out += (first ? "" : ", ") + ScriptValueText(item);
        first = false;
      }
      return out + "]";
    }
    default: return value.ToText();
  }
}

std::optional<std::string> ValueHint(const script::Value& value) {
  const char* suffix = "";
  switch (value.Kind()) {
    case script::ValueKind::Unassigned:
    case script::ValueKind::Object: return std::nullopt;
    // Null still gets a hint, with empty text after "value = ".
    case script::ValueKind::Null: break;
    case script::ValueKind::Integer: {
      const std::int64_t v = value.RawInt();
      // 2147483647 still gets the suffix, 2147483648 does not.
      if (v >= std::numeric_limits<std::int32_t>::min() && v <= std::numeric_limits<std::int32_t>::max())
        suffix = ": integer";
      break;
    }
    case script::ValueKind::Double: suffix = ": double"; break;
    case script::ValueKind::Date: suffix = ": TDateTime"; break;
    case script::ValueKind::Boolean: suffix = ": boolean"; break;
    case script::ValueKind::String: suffix = ": string"; break;
    case script::ValueKind::Array: suffix = ": array"; break;
  }
  return "value = " + ScriptValueText(value) + suffix;
}

}  // namespace kx

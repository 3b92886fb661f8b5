// Cutting a memo's text into literal text and [expressions]. Inside
// brackets a quoted text (single or double quotes) may hold "]".
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace report {

// One piece of a memo text: literal text, or an expression without its brackets.
struct TextPart {
  bool IsExpression = false;
  std::string Text;
};

// Cuts text into parts; false when a "[" has no matching "]".
bool SplitMemoText(std::string_view text, std::vector<TextPart>& parts);

}  // namespace report

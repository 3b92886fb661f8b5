// Memo text cutting.
#include "report/memo_text.h"

namespace report {

// Scans the text once, collecting literal characters up to a "[" and then looking for the closing
// "]" that is not inside quotes.
bool SplitMemoText(std::string_view text, std::vector<TextPart>& parts) {
  parts.clear();
  std::string literal;
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] != '[') {
      literal += text[i++];
      continue;
    }
    std::size_t j = i + 1;
    char quote = 0;
    while (j < text.size() && (quote != 0 || text[j] != ']')) {
      if (quote != 0) {
        if (text[j] == quote) quote = 0;
      } else if (text[j] == '\'' || text[j] == '"') {
        quote = text[j];
      }
      ++j;
    }
    if (j >= text.size()) return false;
    // Empty literals are skipped, so "[A][B]" gives two parts. A "]" outside brackets is plain
    // text.
    if (!literal.empty()) parts.push_back({false, std::move(literal)});
    literal.clear();
    parts.push_back({true, std::string(text.substr(i + 1, j - i - 1))});
    i = j + 1;
  }
  if (!literal.empty()) parts.push_back({false, std::move(literal)});
  return true;
}

}  // namespace report

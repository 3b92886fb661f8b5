// Character-level text routines: repeating, quoting, delimiter search.
#include "rtl/str_chars.h"

namespace rtl {

std::string StringOfChar(char c, long long count) {
  if (count <= 0) return {};
  return std::string(static_cast<std::size_t>(count), c);
}

std::string AnsiQuotedStr(std::string_view s, char quote) {
  std::string r(1, quote);
  for (char c : s) {
    r.push_back(c);
    // With quote ' the text a'b becomes 'a''b'.
    if (c == quote) r.push_back(quote);
  }
  r.push_back(quote);
  return r;
}

std::string AnsiDequotedStr(std::string_view s, char quote) {
  if (s.empty() || s[0] != quote) return std::string(s);
  std::string r;
  for (std::size_t i = 1; i < s.size(); ++i) {
    if (s[i] != quote) {
      r.push_back(s[i]);
    } else if (i + 1 < s.size() && s[i + 1] == quote) {
      r.push_back(quote);
      // Steps over the second quote of the pair, which would otherwise be taken for the closing
      // one.
      ++i;
    } else {
      return r;
    }
  }
  // The loop ran out without a lone quote, so the partly built r is discarded.
  return std::string(s);
}

bool IsDelimiter(std::string_view delimiters, std::string_view s, long long index) {
  // Must come before the subtraction below, where index 0 would turn into a huge unsigned offset.
  if (index < 1 || index > static_cast<long long>(s.size())) return false;
  return delimiters.find(s[static_cast<std::size_t>(index - 1)]) != std::string_view::npos;
}

std::size_t LastDelimiter(std::string_view delimiters, std::string_view s) {
  const std::size_t p = s.find_last_of(delimiters);
  // The offset p counts from 0: for "a.b" and "." it is 1, giving position 2.
  return p == std::string_view::npos ? 0 : p + 1;
}

}  // namespace rtl

// WrapText keeps the current output line apart until it is complete, so a
// break is inserted by splitting that line, never by inserting into the
// whole result.
#include "rtl/text_lines.h"

namespace rtl {

std::string WrapText(std::string_view line, std::string_view breakStr, std::string_view breakChars, int maxCol) {
  std::string out;
  std::string current;                          // the line being built
  std::size_t breakAfter = std::string::npos;   // length of `current` up to its last break character
  char quote = 0;
  for (const char c : line) {
    if (c == '\r' || c == '\n') {
      out += current;
      out.push_back(c);
      current.clear();
      breakAfter = std::string::npos;
      quote = 0;
      continue;
    }
    current.push_back(c);
    if (static_cast<long long>(current.size()) > maxCol && breakAfter != std::string::npos) {
      out.append(current, 0, breakAfter);
      out += breakStr;
      current.erase(0, breakAfter);
      breakAfter = std::string::npos;
    }
    if (quote != 0) {
      if (c == quote) quote = 0;
    } else if (c == '\'' || c == '"') {
      quote = c;
    } else if (breakChars.find(c) != std::string_view::npos) {
      breakAfter = current.size();
    }
  }
  out += current;
  return out;
}

std::string AdjustLineBreaks(std::string_view s, TextLineBreakStyle style) {
  const std::string_view brk = style == TextLineBreakStyle::tlbsCRLF ? "\r\n" : "\n";
  std::string r;
  r.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (c == '\r') {
      if (i + 1 < s.size() && s[i + 1] == '\n') ++i;
      r += brk;
    } else if (c == '\n') {
      r += brk;
    } else {
      r.push_back(c);
    }
  }
  return r;
}

}  // namespace rtl

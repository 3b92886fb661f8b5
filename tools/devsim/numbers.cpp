// Strict number parsing: std::from_chars over the whole text.
#include "tools/devsim/numbers.h"

#include <charconv>
#include <cmath>

namespace devsim {

// Reads numbers with std::from_chars, which ignores the locale and takes no leading space or plus
// sign, and accepts a result just when the whole text was used. SplitAt cuts lists into the parts
// the parsers then check; its views point into the caller's text, which must outlive them.
std::optional<std::int64_t> ParseInteger(std::string_view text, std::int64_t min, std::int64_t max) {
  std::int64_t value = 0;
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (text.empty() || ec != std::errc() || ptr != end || value < min || value > max) return std::nullopt;
  return value;
}

std::optional<double> ParseNumber(std::string_view text) {
  double value = 0;
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, value);
  // from_chars also reads "inf" and "nan", which the finite test refuses.
  if (text.empty() || ec != std::errc() || ptr != end || !std::isfinite(value)) return std::nullopt;
  return value;
}

std::vector<std::string_view> SplitAt(std::string_view text, char sep) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (;;) {
    std::size_t pos = text.find(sep, start);
    if (pos == std::string_view::npos) break;
    parts.push_back(text.substr(start, pos - start));
    start = pos + 1;
  }
  // The text after the last separator is a part too, even if empty: "1," gives "1" and "".
  parts.push_back(text.substr(start));
  return parts;
}

}  // namespace devsim

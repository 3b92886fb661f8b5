// Line breaking shared by every measurer, and the fixed-pitch measurer.
#include "report/text_measurer.h"

namespace report {
namespace {

constexpr double kMmPerPoint = 25.4 / 72.0;

// Breaks one paragraph (no line breaks inside) into lines fitting width.
void BreakParagraph(TextMeasurer& m, std::string_view para, const FontSpec& font, double width,
                    std::vector<std::string>& out) {
  std::string line;
  std::size_t pos = 0;
  while (pos < para.size()) {
    std::size_t end = para.find(' ', pos);
    if (end == std::string_view::npos) end = para.size();
    std::string_view word = para.substr(pos, end - pos);
    std::string candidate = line.empty() ? std::string(word) : line + " " + std::string(word);
    if (line.empty() || m.TextWidth(candidate, font) <= width) {
      line = std::move(candidate);
    } else {
      out.push_back(line);
      line = std::string(word);
    }
    // A word wider than the line alone is cut where it stops fitting.
    while (line.size() > 1 && m.TextWidth(line, font) > width) {
      // The longest prefix that fits, at least one character (widths grow with length).
      std::size_t n = 1, hi = line.size() - 1;
      while (n < hi) {
        const std::size_t mid = n + (hi - n + 1) / 2;
        if (m.TextWidth(std::string_view(line).substr(0, mid), font) <= width) {
          n = mid;
        } else {
          hi = mid - 1;
        }
      }
      out.push_back(line.substr(0, n));
      line.erase(0, n);
    }
    pos = end + 1;
  }
  out.push_back(line);
}

}  // namespace

std::vector<std::string> TextMeasurer::BreakLines(std::string_view text, const FontSpec& font, double width,
                                                  bool wrap) {
  std::vector<std::string> out;
  std::size_t pos = 0;
  while (true) {
    std::size_t end = text.find('\n', pos);
    std::string_view para = text.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
    if (!para.empty() && para.back() == '\r') para.remove_suffix(1);
    if (wrap) {
      BreakParagraph(*this, para, font, width, out);
    } else {
      out.emplace_back(para);
    }
    if (end == std::string_view::npos) break;
    pos = end + 1;
  }
  return out;
}

double FixedPitchMeasurer::TextWidth(std::string_view text, const FontSpec& font) {
  return static_cast<double>(text.size()) * font.Size * 0.6 * kMmPerPoint;
}

double FixedPitchMeasurer::LineHeight(const FontSpec& font) { return font.Size * 1.2 * kMmPerPoint; }

}  // namespace report

// TextMeasurer: how wide text is and where it breaks. Layout asks it while
// preparing and keeps the broken lines; the painter then draws those lines,
// so every output agrees. The Qt layer supplies a font-metrics measurer;
// tests and command-line tools use the fixed-pitch one.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "report/template.h"

namespace report {

// Millimetres per inch, between the model's mm and a device's dots per inch.
inline constexpr double kMmPerInch = 25.4;

class TextMeasurer {
 public:
  virtual ~TextMeasurer() = default;
  // The width of one line of Windows-1252 text in mm.
  virtual double TextWidth(std::string_view text, const FontSpec& font) = 0;
  // The height of one line in mm.
  virtual double LineHeight(const FontSpec& font) = 0;
  // Breaks text into lines at its line breaks and, with wrap, at blanks (a
  // word wider than width alone is cut) so each fits width mm.
  virtual std::vector<std::string> BreakLines(std::string_view text, const FontSpec& font, double width, bool wrap);
};

// Every character is Size * 0.6 pt wide; a line is Size * 1.2 pt high (1 pt = 25.4/72 mm).
class FixedPitchMeasurer : public TextMeasurer {
 public:
  double TextWidth(std::string_view text, const FontSpec& font) override;
  double LineHeight(const FontSpec& font) override;
};

}  // namespace report

// QtTextMeasurer: text widths from QFontMetricsF on a 1,200 dpi device with
// unhinted fonts, so what preparing measures matches what the PDF writer
// (1,200 dpi) and the printer draw. Metrics are kept per font.
#pragma once

#include <QFontMetricsF>
#include <QImage>
#include <map>
#include <memory>
#include <tuple>

#include "report/text_measurer.h"

namespace report {

class QtTextMeasurer : public TextMeasurer {
 public:
  QtTextMeasurer();
  // Width and line height in mm, from the font's unhinted metrics at 1,200 dpi.
  double TextWidth(std::string_view text, const FontSpec& font) override;
  double LineHeight(const FontSpec& font) override;

 private:
  QFontMetricsF& Metrics(const FontSpec& font);

  QImage device_;  // only carries the resolution
  std::map<std::tuple<std::string, double, bool, bool>, std::unique_ptr<QFontMetricsF>> metrics_;
};

}  // namespace report

// The Qt text measurer and the font look-up shared with the painter.
#include "report/ui/text_measurer_qt.h"

#include "report/ui/report_text_qt.h"
#include "rtl/strutils.h"

namespace report {
namespace {
constexpr double kMeasureDpi = 1200;
}  // namespace

QFont ReportFont(const FontSpec& spec) {
  QFont font(rtl::SameText(spec.Name, "Arial") ? QStringLiteral("Liberation Sans") : ToQ(spec.Name));
  font.setPointSizeF(spec.Size > 0 ? spec.Size : 1);
  font.setBold(spec.Bold);
  font.setItalic(spec.Italic);
  font.setHintingPreference(QFont::PreferNoHinting);
  font.setKerning(false);
  return font;
}

QtTextMeasurer::QtTextMeasurer() : device_(1, 1, QImage::Format_RGB32) {
  // QImage keeps its resolution in whole dots per metre, so 0.5 is added to round before the cast:
  // 1200 / 25.4 * 1000 is 47244.09, stored as 47244.
  const int dotsPerMeter = static_cast<int>(kMeasureDpi / kMmPerInch * 1000 + 0.5);
  device_.setDotsPerMeterX(dotsPerMeter);
  device_.setDotsPerMeterY(dotsPerMeter);
}

QFontMetricsF& QtTextMeasurer::Metrics(const FontSpec& font) {
  auto& slot = metrics_[{font.Name, font.Size, font.Bold, font.Italic}];
  // Built on the first request for this name, size and style. The map owns the metrics through a
  // pointer, so returned references stay valid while it grows.
  if (!slot) slot = std::make_unique<QFontMetricsF>(ReportFont(font), &device_);
  return *slot;
}

double QtTextMeasurer::TextWidth(std::string_view text, const FontSpec& font) {
  // The advance comes in device dots: 600 dots are 0.5 inch, or 12.7 mm.
  return Metrics(font).horizontalAdvance(ToQ(text)) / kMeasureDpi * kMmPerInch;
}

double QtTextMeasurer::LineHeight(const FontSpec& font) {
  return Metrics(font).height() / kMeasureDpi * kMmPerInch;
}

}  // namespace report

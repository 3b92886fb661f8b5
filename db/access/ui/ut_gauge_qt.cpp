// TUTGauge: setters that ignore values outside the range, the gradient
// image and the paint (frame, stretched gradient, Backcolor, caption).
#include "db/access/ui/ut_gauge_qt.h"

#include <QPainter>
#include <QPen>
#include <cmath>

#include "db/access/access_state.h"
#include "kxlib/ui/keyboard_qt.h"
#include "kxlib/ui/qt_text_qt.h"

namespace db {

namespace {

constexpr TColor kWhite = 0xFFFFFF;
constexpr TColor kYellow = 0x00FFFF;
constexpr int kGradientWidth = 200;  // fixed at construction, never resized
constexpr int kGradientBands = 256;

// a * b / c rounded half away from zero (c > 0).
int MulDiv(int a, int b, int c) {
  // The 64-bit product cannot overflow. Half the divisor is added to the magnitude and the sign
  // put back, because integer division truncates toward zero: MulDiv(4, 35, 256) is (140 + 128) /
  // 256 = 1, and MulDiv(3, 35, 256) is 0.
  const std::int64_t product = std::int64_t{a} * b;
  const std::int64_t half = c / 2;
  return static_cast<int>(product >= 0 ? (product + half) / c : -((-product + half) / c));
}

}  // namespace

TUTGauge::TUTGauge(QWidget* parent)
    : QWidget(parent), backcolor_(kWhite), color1_(kWhite), color2_(kYellow) {
  resize(200, 40);
  // Needs the resize above, which makes the image 35 rows high.
  gradient_ = QImage(kGradientWidth, height() - 5, QImage::Format_RGB32);
  BuildGradient();
}

void TUTGauge::SetBackcolor(TColor value) {
  if (value == backcolor_) return;
  backcolor_ = value;
  update();
}

void TUTGauge::SetColor1(TColor value) {
  if (value == color1_) return;
  color1_ = value;
  BuildGradient();
  update();
}

void TUTGauge::SetColor2(TColor value) {
  if (value == color2_) return;
  color2_ = value;
  BuildGradient();
  update();
}

void TUTGauge::SetCaption(const std::string& value) {
  if (value == caption_) return;
  caption_ = value;
  // repaint draws at once instead of queueing, so a caption set inside a long loop shows before
  // control returns to the event loop.
  repaint();
}

void TUTGauge::SetMin(std::int32_t value) {
  // Together with the same check in SetMax this keeps min_ strictly below max_, which Percent
  // needs for its division.
  if (value == min_ || value >= max_) return;
  min_ = value;
  if (progress_ < value) progress_ = value;
  update();
}

void TUTGauge::SetMax(std::int32_t value) {
  if (value == max_ || min_ >= value) return;
  max_ = value;
  if (progress_ > value) progress_ = value;
  if (autocaption_) {
    // The caption contains max_, so it must be rebuilt although progress_ may be unchanged. The
    // force flag gets SetProgress past its equality check, and SetProgress clears it again.
    AccessState().GaugeForceProgress = true;
    SetProgress(progress_);
  }
  update();
}

void TUTGauge::SetProgress(std::int32_t value) {
  if (!AccessState().GaugeForceProgress && (value == progress_ || value < min_ || value > max_)) return;
  progress_ = value;
  caption_ = std::to_string(value) + "/" + std::to_string(max_);
  AccessState().GaugeForceProgress = false;
  repaint();
}

void TUTGauge::SetAutocaption(bool value) {
  if (value == autocaption_) return;
  autocaption_ = value;
  if (value) {
    AccessState().GaugeForceProgress = true;
    SetProgress(progress_);
  }
  update();
}

std::int32_t TUTGauge::Percent() const {
  // Widening before the subtraction avoids int32 overflow on extreme ranges. With 1 to 100 and
  // progress 50 the share is 49 / 99, giving 49 percent.
  const double share = (static_cast<double>(progress_) - min_) / (static_cast<double>(max_) - min_);
  return static_cast<std::int32_t>(std::nearbyint(share * 100.0));  // ties to even
}

// At width 200, 49 percent gives 197 * 49 / 100 = 96, and 100 percent gives 197.
std::int32_t TUTGauge::FillWidth() const { return (width() - 3) * Percent() / 100; }

void TUTGauge::BuildGradient() {
  const QColor c1 = kx::ColorToQColor(color1_, palette());
  const QColor c2 = kx::ColorToQColor(color2_, palette());
  const auto channel = [](int from, int to, int band) { return from + MulDiv(band, to - from, kGradientBands - 1); };
  const int h = gradient_.height();
  QPainter painter(&gradient_);
  for (int band = 0; band < kGradientBands; ++band) {
    const int top = MulDiv(band, h, kGradientBands);
    const int bottom = MulDiv(band + 1, h, kGradientBands);
    // With 35 rows for 256 bands most bands round to no height; row 0 is painted by band 3, row 34
    // by band 252.
    if (bottom <= top) continue;
    const QColor color(channel(c1.red(), c2.red(), band), channel(c1.green(), c2.green(), band),
                       channel(c1.blue(), c2.blue(), band));
    painter.fillRect(QRect(0, top, gradient_.width(), bottom - top), color);
  }
}

void TUTGauge::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  const int w = width();
  const int h = height();
  painter.setPen(QPen(Qt::black, 2, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
  painter.setBrush(Qt::NoBrush);
  // The 2-pixel pen is centred on a rectangle inset by 1, so the frame fills the outer two pixels
  // and the inside starts at 2.
  painter.drawRect(QRectF(1, 1, w - 2, h - 2));

  const std::int32_t percent = Percent();
  const std::int32_t fill = FillWidth();
  // Rectangles as (left, top) inclusive, (right, bottom) exclusive.
  if (fill > 1 && h > 4) painter.drawImage(QRect(2, 2, fill - 1, h - 4), gradient_);  // fill 1: empty
  if (percent < 100 && w - 4 - fill > 0 && h > 4) {
    painter.fillRect(QRect(fill + 2, 2, w - 4 - fill, h - 4), kx::ColorToQColor(backcolor_, palette()));
  }

  painter.setPen(palette().color(QPalette::WindowText));
  painter.setFont(font());
  painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, kx::ToQ(caption_));
}

}  // namespace db

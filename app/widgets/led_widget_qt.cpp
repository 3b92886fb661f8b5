// The round status lamp.
#include "app/widgets/led_widget_qt.h"

#include <QPainter>
#include <algorithm>

namespace station {

// Paints a lamp from two stored values, the colour and the on state. The setters change a value
// and request a repaint, and paintEvent picks the brush from both.
LedWidget::LedWidget(QColor color, QWidget* parent) : QWidget(parent), color_(color) {
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void LedWidget::setOn(bool on) {
  if (on_ == on) return;
  on_ = on;
  update();
}

void LedWidget::setColor(QColor color) {
  color_ = color;
  update();
}

void LedWidget::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // Leaves a pixel on each side for the outline: 16 by 16 gives a circle of 14 starting at 1.
  const int side = std::min(width(), height()) - 2;
  const QRectF circle((width() - side) / 2.0, (height() - side) / 2.0, side, side);
  painter.setPen(QPen(Qt::black, 1));
  painter.setBrush(on_ ? color_ : QColor(60, 60, 60));
  painter.drawEllipse(circle);
}

}  // namespace station

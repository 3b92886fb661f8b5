// VerticalLabel: paints the text into a rotated painter, centred.
#include "app/widgets/vertical_label_qt.h"

#include <QPainter>

namespace station {

VerticalLabel::VerticalLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {}

QSize VerticalLabel::sizeHint() const { return QLabel::sizeHint().transposed(); }

QSize VerticalLabel::minimumSizeHint() const { return QLabel::minimumSizeHint().transposed(); }

void VerticalLabel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setFont(font());
  painter.setPen(palette().color(foregroundRole()));
  // Origin at the bottom left, x running upwards: the text reads bottom to top.
  painter.translate(0, height());
  painter.rotate(-90);
  const QRect turned(0, 0, height(), width());
  painter.drawText(turned, Qt::AlignCenter, text());
}

}  // namespace station

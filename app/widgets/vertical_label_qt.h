// VerticalLabel: a label whose text runs upwards (turned by 90 degrees
// anticlockwise), used beside the charts' vertical axes. Its size hints are
// those of the horizontal text with width and height swapped.
#pragma once

#include <QLabel>
#include <QSize>

namespace station {

class VerticalLabel : public QLabel {
  Q_OBJECT

 public:
  explicit VerticalLabel(const QString& text = {}, QWidget* parent = nullptr);

  // The horizontal label's hints, transposed.
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace station

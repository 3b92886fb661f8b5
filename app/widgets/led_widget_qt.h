// A round status lamp: a filled circle in its colour when on, a dark grey
// one when off. Used by the traffic window and the measuring dialogs.
#pragma once

#include <QColor>
#include <QWidget>

namespace station {

class LedWidget : public QWidget {
  Q_OBJECT

 public:
  // A lamp of that colour, off.
  explicit LedWidget(QColor color = Qt::green, QWidget* parent = nullptr);

  // Whether the lamp is on.
  bool isOn() const { return on_; }
  // Switches the lamp on or off.
  void setOn(bool on);
  // The colour shown while on.
  QColor color() const { return color_; }
  // Changes the colour shown while on.
  void setColor(QColor color);

  QSize sizeHint() const override { return {16, 16}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QColor color_;
  bool on_ = false;
};

}  // namespace station

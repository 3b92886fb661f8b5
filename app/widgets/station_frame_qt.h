// TStationFrame: what the main window knows of a frame it hosts in its main
// panel (the test frame, the results frame): show it for the current order,
// close it through its own closing routine, and hand it the keys the main
// window sees first. Frames are owned by whoever made them, never by the
// main window, which only lends them its panel while they are shown.
#pragma once

#include <QKeyEvent>
#include <QWidget>

namespace station {

class TStationFrame : public QWidget {
  Q_OBJECT

 public:
  explicit TStationFrame(QWidget* parent = nullptr) : QWidget(parent) {}

  // Shows the frame for the current order in the main window.
  virtual void Anzeigen() = 0;
  // The frame's closing routine: ends what it does and leaves the main panel.
  virtual void Schliessen() = 0;
  // A key pressed anywhere in the main window while the frame is shown; a
  // frame that consumes it accepts the event (the focused control then never
  // sees it), the default ignores every key.
  virtual void FormKeyDown(QKeyEvent* event) { event->ignore(); }
};

}  // namespace station

// The station's QApplication: no exception crosses the event loop. notify
// catches whatever a handler throws and shows its text in the standard
// error box; the program goes on.
#pragma once

#include <QApplication>

namespace station {

class StationApplication : public QApplication {
  Q_OBJECT

 public:
  // The arguments as QApplication takes them (argc must outlive the object).
  StationApplication(int& argc, char** argv);

  // Delivers the event; an exception shows the standard error box and
  // counts as not handled.
  bool notify(QObject* receiver, QEvent* event) override;
};

}  // namespace station

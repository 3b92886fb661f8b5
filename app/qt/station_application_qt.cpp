// notify wraps QApplication's delivery in one try block: std::exception
// shows its what(), anything else a fixed text.
#include "app/qt/station_application_qt.h"

#include <exception>

#include "app/qt/standard_error_qt.h"

namespace station {

StationApplication::StationApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool StationApplication::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (const std::exception& error) {
    ShowStandardError(error.what());
  } catch (...) {
    ShowStandardError("Unbekannter Fehler");
  }
  return false;
}

}  // namespace station

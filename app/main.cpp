// The station program: the start, the event loop and the end are
// StationMain's; the station itself adds nothing to them.
#include "app/qt/station_main_qt.h"

int main(int argc, char** argv) { return station::StationMain(argc, argv, station::StationHooks{}); }

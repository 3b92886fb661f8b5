// The storage engine's notices (a lost index, a journal applied at open, a
// commit repaired later) reach the program's log. The engine may not know
// the in-house library, so the station installs this bridge at start.
#pragma once

namespace station {

// Routes every notice of the storage engine to the log (source "ErrInfo");
// the log writes only in debug mode, as every other entry.
void InstallStorageNotices();

}  // namespace station

// The DateUtils routines of the date library, kept apart from the SysUtils
// date routines in lib_dates.cpp so each file stays one unit's worth.
#pragma once

#include "script/library.h"

namespace script {

// Defines YearOf ... CompareDateTime on the date library.
void DefineDateUtilsRoutines(TatScripterLibrary& lib);

}  // namespace script

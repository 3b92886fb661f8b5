// The routine groups the SysUtils library defines besides its own core, one
// file each, so the library's Init stays a list of groups.
#pragma once

#include "script/library.h"

namespace script {

void DefineSysUtilsText(TatScripterLibrary& lib);    // Ansi* case and order, quoting, wrapping, delimiters
void DefineSysUtilsValues(TatScripterLibrary& lib);  // Try/Def conversions, booleans, currency, IsLeapYear, Sleep
void DefineFileRoutines(TatScripterLibrary& lib);    // file names, files and folders, file dates

}  // namespace script

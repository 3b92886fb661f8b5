// The ini files scripts open with TIniFile/TMemIniFile.Create: kx::IniFile
// behind the engine's IniFileAccess. The settings file's own name opens a
// view of the program's open settings object instead of a second copy, so
// script writes and program writes never overwrite each other.
#pragma once

#include "script/engine.h"

namespace kx {

script::IniFileProvider KXIniFileProvider();

}  // namespace kx

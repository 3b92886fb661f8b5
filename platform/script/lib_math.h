// The Math library is defined by two files: lib_math.cpp (scalar routines,
// the library class) and lib_math_stats.cpp (the routines over arrays).
#pragma once

#include "script/library.h"

namespace script {

// Defines the Math routines over arrays (statistics, MaxValue, ...) on lib.
void DefineMathStatistics(TatScripterLibrary& lib);

}  // namespace script

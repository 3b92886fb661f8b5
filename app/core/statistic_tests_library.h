// The script library "StatisticalTests": the routines T_Test(n, p) and
// F_Test(n, p), loaded into every engine without a uses clause.
#pragma once

#include <memory>

#include "script/library.h"

namespace station {

// The library object of an engine.
std::unique_ptr<script::TatScripterLibrary> MakeStatisticTestsLibrary(script::PascalEngine& engine);

// Appends TatStatisticTestsLibrary to the engine's registry as automatic;
// main() calls it after the in-house imports, before the script host is made.
void RegisterStatisticTestsLibrary();

}  // namespace station

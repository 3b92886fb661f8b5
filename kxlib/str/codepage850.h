// Fixed conversion tables between code page 850 (the OEM page) and
// Windows-1252 (the ANSI page). Bytes the target page lacks become '?'.
#pragma once

namespace kx {

char Cp850ToCp1252(char c);
char Cp1252ToCp850(char c);

}  // namespace kx

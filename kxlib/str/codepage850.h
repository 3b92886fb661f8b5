// Fixed conversion tables between code page 850 (the OEM page) and
// Windows-1252 (the ANSI page). Bytes the target page lacks become '?'.
#pragma once

namespace kx {

// c from code page 850 to Windows-1252, and back; bytes below 128 stay.
char Cp850ToCp1252(char c);
char Cp1252ToCp850(char c);

}  // namespace kx

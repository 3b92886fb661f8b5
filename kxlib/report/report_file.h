// CheckReportFile: how a report name from a script or a menu becomes a
// template file. Aliases are replaced, "\" becomes "/", the last name part
// gets the extension ".fr3" (replacing its own), and that part is looked for
// ignoring case in its folder, as script files are.
#pragma once

#include <string>

namespace kx {

// Completes Name as above and writes the result back (the name as found on
// disk when the letter case differs); true when that file exists. Any error
// gives false.
bool CheckReportFile(std::string& Name);

}  // namespace kx

// The file look-up of the script and report routines: a name in a folder,
// taken as written when it exists, else the folder's first entry whose name
// equals it ignoring ASCII case. Names are Windows-1252 texts; the folder's
// entries are read as UTF-8 when valid, else taken byte for byte.
#pragma once

#include <string>
#include <string_view>

namespace kx {

// folder + "/" + the file's name as found (no second "/" after a folder
// ending in one; "" folder: the current folder, and the result is the name
// alone); "" when no regular file matches.
std::string FindFileIgnoringCase(std::string_view folder, std::string_view name);

}  // namespace kx

// TDatabaseFileMode: the size class a new container is created in. Kept out
// of page_file.h so that the file systems and the database components can
// name it without taking in the page layer.
#pragma once

namespace usfs {

// Page and extent size of a new container (GeometryOf in page_file.h):
// dfmCompact 544-byte pages, 2 per extent; dfmNormal 4096, 8; dfmLarge 8192, 16.
enum class TDatabaseFileMode { dfmCompact, dfmNormal, dfmLarge };

}  // namespace usfs

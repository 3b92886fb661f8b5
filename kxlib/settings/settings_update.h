// The update merge: a pending Config/UPDATE.INI is archived as
// Config/UPDATES/Update_NNN.INI (at least three digits, the first free
// number) and its lines are written into the settings file, once per run for
// a given version of the update file (device, inode, size, mtime).
#pragma once

#include <string_view>

#include "kxlib/settings/ini_file.h"

namespace kx {

// Writes the key lines of an update text into ini: lines trimmed, "[" starts
// a section (text up to the first "]"; none: no section), a key line needs
// "=" at its second place or later; key and value stand as they are; lines
// outside a section are skipped.
void MergeUpdateText(IniFile& ini, std::string_view updateText);

// Merges a pending update file into the open settings (recreating the object
// from disk first). Errors show "Fehler beim Öffnen von " + the settings file.
void MergePendingUpdate();

}  // namespace kx

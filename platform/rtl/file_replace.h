// The atomic whole-file replace behind every file that is rewritten whole
// (settings, text files): the new bytes go to a temporary file beside the
// target, which is synced and renamed over the target, so readers and a
// crash see either the old or the new whole file, never a mix.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <string_view>

namespace rtl {

// Replaces the file at path by bytes. The temporary file gets a unique name
// in path's folder; an existing regular file's mode is kept, and its owner
// where we may give files away. A new file gets newFileMode less the umask.
// The folder is synced after the rename.
//
// False on failure (errno tells why): the old file is then untouched and the
// temporary file gone. beforeRename, when set, runs once the temporary file
// is complete, just before the rename; what it throws removes the temporary
// file and propagates.
bool ReplaceFileAtomically(const std::filesystem::path& path, std::string_view bytes,
                           mode_t newFileMode, const std::function<void()>& beforeRename = {});

}  // namespace rtl

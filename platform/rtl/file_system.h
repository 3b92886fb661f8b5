// File routines of SysUtils over the file system: the one path helper every
// path from scripts and data passes, existence checks, folders, deleting and
// renaming (never over an existing target), and file dates in the packed
// date-time format of FileAge.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "rtl/datetime.h"

namespace rtl {

// The path with every "\" turned into "/" (what file-name texts from
// scripts and data pass before they are taken apart).
std::string ToSlashes(std::string_view path);
// ToSlashes of the path; each part that does not exist as
// written is looked for ignoring (ASCII) case in its folder, and the first
// match is taken. Parts after one that is not found stay as written.
std::string ResolvePath(std::string_view path);
// ResolvePath of a program text (Windows-1252) in its form on disk (UTF-8).
std::string ResolveTextPath(std::string_view path);

// Whether the path names an existing file (following links; not a folder).
bool FileExists(std::string_view path);
// Whether the path names an existing folder.
bool DirectoryExists(std::string_view path);
// Creates the folder with its missing parents; true when it exists afterwards.
// EInOutError for an empty path.
bool ForceDirectories(std::string_view path);
// Removes a file (not a folder); false when that fails.
bool DeleteFile(std::string_view path);
// Renames or moves a file or folder; false when that fails or newName exists.
bool RenameFile(std::string_view oldName, std::string_view newName);
// The process's current folder, without a trailing "/".
std::string GetCurrentDir();

// Time of the last change of a file as a packed local date-time (FileAge);
// -1 when the file does not exist or its date cannot be packed (before 1980).
std::int32_t FileAge(std::string_view path);
// The date-time of a packed value; EConvertError for an invalid one (-1).
TDateTime FileDateToDateTime(std::int32_t fileDate);

}  // namespace rtl

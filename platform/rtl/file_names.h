// File-name texts of SysUtils on this system: "/" separates folders and
// there are no drive letters. These routines only take texts apart; paths
// that reach the file system go through ResolvePath (file_system.h).
#pragma once

#include <string>
#include <string_view>

namespace rtl {

// The folder separator (PathDelim).
inline constexpr char kPathDelim = '/';

// The part after the last "/" ("" when the name ends with one).
std::string ExtractFileName(std::string_view fileName);
// The extension with its dot, from the last '.' after the last "/"; ""
// when there is none. ".profile" is an extension.
std::string ExtractFileExt(std::string_view fileName);
// Everything up to and including the last "/"; "" when there is none.
std::string ExtractFilePath(std::string_view fileName);
// ExtractFilePath without its trailing "/", except for the root "/".
std::string ExtractFileDir(std::string_view fileName);
// fileName with its extension replaced by ext (ext includes the dot;
// "" removes the extension); added when there was none.
std::string ChangeFileExt(std::string_view fileName, std::string_view ext);
// path ending in "/" ("/" for "").
std::string IncludeTrailingPathDelimiter(std::string_view path);
// path without one trailing "/" ("/" gives "").
std::string ExcludeTrailingPathDelimiter(std::string_view path);

}  // namespace rtl

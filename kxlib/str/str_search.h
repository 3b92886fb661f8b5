// KXLIB_STR: finding, comparing and replacing parts of texts, single-quoted
// parts of script texts, and paths ("\" and "/" both separate components).
#pragma once

#include <string>
#include <string_view>

namespace kx {

std::string Ersetze(std::string_view text, std::string_view find, std::string_view repl);
std::string ErsetzeAlle(std::string_view text, std::string_view find, std::string_view repl);
std::string ErsetzeAlle_NotInStrings(std::string_view text, std::string_view find,
                                     std::string_view repl);
std::string deleteblanks_NotInStrings(std::string_view text);
std::string uppercase_NotInStrings(std::string_view text);
std::string ErsetzeChars(std::string_view text);
int XPos(std::string_view part, std::string_view text, int start);
int MaxPos(std::string_view part1, std::string_view part2, std::string_view text, int start);
int NotPos(char c, std::string_view text, int start);
bool zeichenImString(std::string_view text, std::string_view chars);
bool Bezverwenden(std::string_view text, std::string_view part);
bool StrGleich(std::string_view a, std::string_view b, bool upper, int n);
int LetzterBackSlash(std::string_view text);
std::string VorfahreVon(std::string_view path);
bool ZerlegePfad(std::string_view path, std::string& folder, std::string& name);
std::string ohneBackslash(std::string_view path);

}  // namespace kx

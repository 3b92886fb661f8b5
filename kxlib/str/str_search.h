// KXLIB_STR: finding, comparing and replacing parts of texts, single-quoted
// parts of script texts, and paths ("\" and "/" both separate components).
#pragma once

#include <string>
#include <string_view>

namespace kx {

// The first occurrence of find (ASCII case ignored) replaced by repl; text
// unchanged when there is none or find is empty.
std::string Ersetze(std::string_view text, std::string_view find, std::string_view repl);
// Every occurrence of find (ASCII case ignored) replaced, searching again
// from the start after each, so occurrences a replacement forms go too.
// When repl holds find, or replacing would not end, one left-to-right pass
// replaces what the text holds. Empty find: text unchanged.
std::string ErsetzeAlle(std::string_view text, std::string_view find, std::string_view repl);
// ErsetzeAlle, leaving occurrences that start inside a single-quoted part.
std::string ErsetzeAlle_NotInStrings(std::string_view text, std::string_view find,
                                     std::string_view repl);
// Blanks removed outside single-quoted parts.
std::string deleteblanks_NotInStrings(std::string_view text);
// ASCII letters upper-cased outside single-quoted parts.
std::string uppercase_NotInStrings(std::string_view text);
// The script literals '#13' and '#13#10', quotes included, as CR and CR LF.
std::string ErsetzeChars(std::string_view text);
// Position (from 1) of part in text from position start on, case-sensitive;
// start < 1 counts as 1; 0 when not found, part is "" or start is past the end.
int XPos(std::string_view part, std::string_view text, int start);
// The larger of the two XPos: the later of the parts found, 0 when neither is.
int MaxPos(std::string_view part1, std::string_view part2, std::string_view text, int start);
// Position (from 1) of the first character other than c from start on
// (start < 1 counts as 1); 0 when there is none or start is past the end.
int NotPos(char c, std::string_view text, int start);
// Whether text holds any character of chars; false for chars "".
bool zeichenImString(std::string_view text, std::string_view chars);
// True when text is not "" and does not hold part (ASCII case ignored); an
// empty part counts as not held.
bool Bezverwenden(std::string_view text, std::string_view part);
// n > 0: the first n characters equal, the shorter text padded with blanks,
// ASCII case ignored when upper. n = 0: equal ignoring ASCII case whatever
// upper says. n < 0: true.
bool StrGleich(std::string_view a, std::string_view b, bool upper, int n);
// Position (from 1) of the last "\" or "/", 0 when there is none.
int LetzterBackSlash(std::string_view text);
// path before its last separator; path unchanged without one. At most 200
// characters go from the separator on, so a longer last name leaves its tail.
std::string VorfahreVon(std::string_view path);
// Splits at the last separator: folder before it, name after it cut to 30
// characters. False, both left alone, without a separator.
bool ZerlegePfad(std::string_view path, std::string& folder, std::string& name);
// Trailing separators removed and each run of separators inside cut to its
// first; a path starting with two separators (a network path) keeps its runs.
std::string ohneBackslash(std::string_view path);

}  // namespace kx

// Character-level text routines of SysUtils: repeating a character, quoting
// and dequoting, and finding delimiter characters. Windows-1252 bytes,
// positions count from 1.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace rtl {

// `count` copies of c; "" for count <= 0.
std::string StringOfChar(char c, long long count);

// s between two `quote` characters, each quote inside doubled.
std::string AnsiQuotedStr(std::string_view s, char quote);
// The text inside a leading `quote` up to its closing one, doubled quotes
// made single; s itself when it does not start with `quote` or the closing
// quote is missing. Anything after the closing quote is dropped.
std::string AnsiDequotedStr(std::string_view s, char quote);

// Whether the character at 1-based `index` of s is one of `delimiters`;
// false for an index outside s.
bool IsDelimiter(std::string_view delimiters, std::string_view s, long long index);
// 1-based position of the last character of s that is one of `delimiters`;
// 0 when there is none.
std::size_t LastDelimiter(std::string_view delimiters, std::string_view s);

}  // namespace rtl

// Windows-1252 case mapping, the platform's locale-aware comparison and the
// case-insensitive search of the Ansi* routines. Unlike UpperCase/CompareText
// (ASCII only), these know the accented letters of the code page: 'ä' <-> 'Ä',
// 'š' <-> 'Š', 'ÿ' <-> 'Ÿ'; 'ß' and 'µ' have no upper-case form in the code
// page and stay.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace rtl {

// Upper- and lower-case form of one Windows-1252 character.
char AnsiUpCase(char c);
char AnsiLoCase(char c);

// The text with every letter mapped; other bytes unchanged.
std::string AnsiUpperCase(std::string_view s);
std::string AnsiLowerCase(std::string_view s);

// Linguistic order: letters by their base letter ('ä' beside 'a', 'a' < 'B'),
// ties broken by accent, then by case (lower before upper); symbols before
// digits before letters. Returns <0, 0, >0.
int AnsiCompareStr(std::string_view a, std::string_view b);
// The same order ignoring case (accents still count).
int AnsiCompareText(std::string_view a, std::string_view b);
// AnsiCompareText(a, b) == 0.
bool AnsiSameText(std::string_view a, std::string_view b);
// 1-based position of sub in s at or after offset (from 1), letters compared
// through AnsiUpCase; 0 when not found, sub is empty or offset is 0 or past s.
std::size_t AnsiPosText(std::string_view sub, std::string_view s, std::size_t offset = 1);

}  // namespace rtl

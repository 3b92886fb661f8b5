// Windows-1252 case mapping and the platform's locale-aware comparison of
// the Ansi* routines. Unlike UpperCase/CompareText (ASCII only), these know
// the accented letters of the code page: 'ä' <-> 'Ä', 'š' <-> 'Š', 'ÿ' <-> 'Ÿ';
// 'ß' and 'µ' have no upper-case form in the code page and stay.
#pragma once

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

}  // namespace rtl

// Collation of Windows-1252 texts by rank tables, the wide-text comparison
// and the LIKE matchers. InitCollation ranks the 256 characters once with the
// engine locale's collator (Turkish has fixed tables); afterwards every ANSI
// comparison walks ranks without allocating or calling into the locale.
// A text ends at its end or at its first NUL byte, whichever comes first.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace db {

// Builds the tables for `locale` (e.g. "de_DE.UTF-8"); empty takes LC_ALL,
// LC_COLLATE or LANG; "C", "POSIX" or none use the root collation; a name
// beginning with "tr" uses the fixed Turkish tables.
void InitCollation(std::string_view locale = {});

// Negative when s1 sorts first, 0 when equal, positive when s2 sorts first.
int CollatedStrComp(std::string_view s1, std::string_view s2);
int CollatedStrLComp(std::string_view s1, std::string_view s2, std::int64_t maxLen);
int CollatedStrIComp(std::string_view s1, std::string_view s2);
int CollatedStrLIComp(std::string_view s1, std::string_view s2, std::int64_t maxLen);

// Wide texts by the engine locale's collator: string sort (punctuation
// significant), secondary strength when ignoring case. Sign as above.
int WideStrComp(std::u16string_view s1, std::u16string_view s2, bool caseInsensitive);

// LIKE: "%" any run, "_" one character, no escape character.
bool MatchLike(std::string_view text, std::string_view pattern, bool caseInsensitive);
bool MatchLikeW(std::u16string_view text, std::u16string_view pattern, bool caseInsensitive);

// Upper- and lower-case forms of a Windows-1252 text by the engine locale's
// case mapping (a character without a Windows-1252 form stays as it is).
std::string CollationUpperCase(std::string_view s);
std::string CollationLowerCase(std::string_view s);

}  // namespace db

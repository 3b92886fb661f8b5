// Names and times of container items. Names compare through one fixed
// Windows-1252 case fold, so file identity never depends on the user's
// locale; times are FILETIMEs (100-ns ticks since 1601-01-01 UTC) taken at
// the 2-second resolution of DOS dates.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace usfs {

// Lower-case partner of a Windows-1252 byte: A-Z, the accented capitals
// C0-DE except D7, and S/Z caron, OE and Y diaeresis.
std::uint8_t FoldNameChar(std::uint8_t c);
// name with every byte folded by FoldNameChar.
std::string FoldName(std::string_view name);
// <0, 0, >0 over the folded bytes (unsigned).
int CompareNames(std::string_view a, std::string_view b);
// Whether the names are equal once folded.
inline bool SameName(std::string_view a, std::string_view b) { return CompareNames(a, b) == 0; }

// Broken-down local time of a file time.
struct TLocalTime {
  // Month and Day count from 1.
  int Year, Month, Day, Hour, Minute, Second;
};

// Now: the local time rounded down to even seconds, as UTC file time.
std::int64_t NowFileTime();
// Local time of a file time; out-of-range values are clamped to 1601..9999.
TLocalTime FileTimeToLocal(std::int64_t fileTime);
// DOS date (high word) and time (low word) of a local time, years 1980-2107.
// Earlier times give 1980-01-01 00:00:00, later ones 2107-12-31 23:59:58;
// the seconds are stored halved.
std::int32_t DosDateTime(const TLocalTime& t);

}  // namespace usfs

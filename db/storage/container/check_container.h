// CheckContainer: a full consistency check of a container, opened read-only.
// Faults are what a crash must never leave behind (cross-linked or free
// pages in use, broken chains, bad folders, duplicate names) and damage
// (an item's map or data pages that fail their checksum, listed by page
// number in one line per item: "item N "PATH": damaged pages P, Q"); pages marked
// in use that nothing owns are leaks, counted but not faults. A space-map
// page that fails its checksum, as a stop inside its write leaves it, reads
// as all in use, the way the file API opens it before rebuilding the maps.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace usfs {

// The findings of one check.
struct TCheckResult {
  std::vector<std::string> Faults;  // one line each, Windows-1252
  // Pages marked in use that nothing owns.
  int LeakedPages = 0;
  // No faults; leaks do not count.
  bool Ok() const { return Faults.empty(); }
};

// Checks the container fileName opened with password. Never raises: a header,
// space map or directory that does not load is one fault and ends the check.
TCheckResult CheckContainer(const std::string& fileName, std::string_view password, bool inMemory = false);

}  // namespace usfs

// The texts of the main window's status bar: available memory (the
// kernel's MemAvailable), the lock keys (keyboard LEDs), date and time.
// Plain C++ over injectable sources, so tests give their own files.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "kxlib/editor/lock_keys.h"
#include "rtl/datetime.h"

namespace station {

// The four panels' texts (Windows-1252).
struct MainformStatus {
  std::string Speicher;  // "<n> MB", empty when unreadable
  std::string Tasten;    // "CAPS", "NUM", both ("CAPS NUM") or empty
  std::string Datum;     // "ddd dd-mmm-yyyy"
  std::string Zeit;      // "hh:nn:ss"
};

// MemAvailable of a meminfo file in whole MB (kB / 1024, rounded down);
// nullopt when the file or the line is missing or malformed.
std::optional<long long> MemAvailableMB(const std::filesystem::path& meminfo);

// The status at now from the given sources.
MainformStatus ReadMainformStatus(rtl::TDateTime now, const kx::LockKeySource& keys,
                                  const std::filesystem::path& meminfo = "/proc/meminfo");

}  // namespace station

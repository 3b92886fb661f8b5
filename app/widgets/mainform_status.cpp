// The status bar's texts: meminfo parsing and the rtl's date formats.
#include "app/widgets/mainform_status.h"

#include <charconv>
#include <fstream>

#include "rtl/date_format.h"

namespace station {

// Turns a meminfo file, the lock key source and a time into ready panel texts. The file is scanned
// line by line up to the key, and the number behind it is parsed without exceptions, so a failure
// travels as nullopt and leaves the memory text empty while the other texts are still filled.
std::optional<long long> MemAvailableMB(const std::filesystem::path& meminfo) {
  std::ifstream in(meminfo);
  std::string line;
  const std::string key = "MemAvailable:";
  while (std::getline(in, line)) {
    if (line.compare(0, key.size(), key) != 0) continue;
    std::size_t pos = key.size();
    while (pos < line.size() && line[pos] == ' ') ++pos;
    long long kb = 0;
    const char* begin = line.data() + pos;
    const char* end = line.data() + line.size();
    const auto [rest, ec] = std::from_chars(begin, end, kb);
    // An overflowing number also ends here through ec; the " kB" behind the digits merely stops
    // the parse.
    if (ec != std::errc() || rest == begin || kb < 0) return std::nullopt;
    // 2047 kB gives 1.
    return kb / 1024;
  }
  return std::nullopt;
}

MainformStatus ReadMainformStatus(rtl::TDateTime now, const kx::LockKeySource& keys,
                                  const std::filesystem::path& meminfo) {
  MainformStatus status;
  if (const auto mb = MemAvailableMB(meminfo)) status.Speicher = std::to_string(*mb) + " MB";
  const kx::LockKeyStates locks = keys.Read();
  if (locks.caps) status.Tasten = "CAPS";
  // The blank appears only after "CAPS", so NUM alone gives "NUM".
  if (locks.num) status.Tasten += status.Tasten.empty() ? "NUM" : " NUM";
  status.Datum = rtl::FormatDateTime("ddd dd-mmm-yyyy", now);
  status.Zeit = rtl::FormatDateTime("hh:nn:ss", now);
  return status;
}

}  // namespace station

// Name folding and file-time conversions of the container.
#include "db/storage/container/usfs_names.h"

#include <time.h>

#include <algorithm>

namespace usfs {

namespace {
// Folds Windows-1252 bytes to lower case by fixed rules and converts between the system clock,
// 100-ns ticks and calendar fields. Comparing and folding names share one byte fold, so two names
// compare equal exactly when their folded forms match. Ticks stay in UTC; the local zone enters
// only for rounding and for the broken-down fields that DosDateTime packs.
constexpr std::int64_t kTicksPerSecond = 10'000'000;
constexpr std::int64_t kEpochDelta = 11'644'473'600;  // seconds from 1601 to 1970
// Seconds (Unix) of 1601-01-01 and 9999-12-31 23:59:58, the clamp range.
constexpr std::int64_t kMinUnix = -kEpochDelta;
constexpr std::int64_t kMaxUnix = 253'402'300'798;
}  // namespace

std::uint8_t FoldNameChar(std::uint8_t c) {
  if (c >= 'A' && c <= 'Z') return static_cast<std::uint8_t>(c + 32);
  // 0xD7 is the multiplication sign; adding 32 would make it equal to the division sign 0xF7.
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return static_cast<std::uint8_t>(c + 32);
  switch (c) {
    case 0x8A: return 0x9A;  // S caron
    case 0x8C: return 0x9C;  // OE
    case 0x8E: return 0x9E;  // Z caron
    case 0x9F: return 0xFF;  // Y diaeresis
    default: return c;
  }
}

std::string FoldName(std::string_view name) {
  std::string out(name);
  for (char& c : out) c = static_cast<char>(FoldNameChar(static_cast<std::uint8_t>(c)));
  return out;
}

int CompareNames(std::string_view a, std::string_view b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    const int x = FoldNameChar(static_cast<std::uint8_t>(a[i]));
    const int y = FoldNameChar(static_cast<std::uint8_t>(b[i]));
    if (x != y) return x - y;
  }
  // With the common length equal, the shorter name sorts first: "ab" before "ABC".
  return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

std::int64_t NowFileTime() {
  const time_t now = time(nullptr);
  struct tm local {};
  localtime_r(&now, &local);
  const std::int64_t offset = local.tm_gmtoff;
  std::int64_t localSeconds = static_cast<std::int64_t>(now) + offset;
  // The double remainder is 0 or 1 for negative seconds too, so -3 goes down to -4, not up to -2.
  localSeconds -= ((localSeconds % 2) + 2) % 2;
  return (localSeconds - offset + kEpochDelta) * kTicksPerSecond;
}

TLocalTime FileTimeToLocal(std::int64_t fileTime) {
  std::int64_t unix = fileTime / kTicksPerSecond - kEpochDelta;
  unix = std::clamp(unix, kMinUnix, kMaxUnix);
  const time_t t = static_cast<time_t>(unix);
  struct tm local {};
  if (localtime_r(&t, &local) == nullptr) return {1601, 1, 1, 0, 0, 0};
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec};
}

std::int32_t DosDateTime(const TLocalTime& t) {
  TLocalTime c = t;
  if (c.Year < 1980) c = {1980, 1, 1, 0, 0, 0};
  if (c.Year > 2107) c = {2107, 12, 31, 23, 59, 58};
  // 2024-03-15 gives 44 << 9 | 3 << 5 | 15 = 0x586F. From 2044 on the top bit is set, so the
  // packed result is negative.
  const std::uint32_t date = static_cast<std::uint32_t>(((c.Year - 1980) << 9) | (c.Month << 5) | c.Day);
  const std::uint32_t time = static_cast<std::uint32_t>((c.Hour << 11) | (c.Minute << 5) | (c.Second / 2));
  return static_cast<std::int32_t>(date << 16 | time);
}

}  // namespace usfs

// File routines on POSIX calls. ResolvePath walks the path part by part and
// lists a folder only when a part is missing as written, so the common case
// (the path exists) costs one lstat. Paths are taken as bytes as they are.
#include "rtl/file_system.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <optional>

#include "rtl/encoding.h"
#include "rtl/exceptions.h"
#include "rtl/strutils.h"

namespace rtl {

namespace {

// Packed date-time: bits 25-31 year since 1980, 21-24 month, 16-20 day,
// 11-15 hour, 5-10 minute, 0-4 seconds / 2.
constexpr int kFileDateBaseYear = 1980;
// The year field has seven bits, 0 to 127, so 2107 is the last year that fits.
constexpr int kFileDateLastYear = kFileDateBaseYear + 127;

// lstat does not follow links, so a dangling link counts as existing. Any failure of the call,
// such as a folder that may not be searched, counts as missing.
bool Exists(const std::string& path) {
  struct stat st{};
  return ::lstat(path.c_str(), &st) == 0;
}

// Follows links, unlike Exists. The view is copied because stat needs a terminated string.
std::optional<struct stat> Stat(std::string_view path) {
  struct stat st{};
  if (::stat(std::string(path).c_str(), &st) != 0) return std::nullopt;
  return st;
}

// The entry of `folder` named `name` ignoring case.
std::optional<std::string> FindIgnoringCase(const std::string& folder, std::string_view name) {
  // With an error code, a missing or unreadable folder ends the search without a match instead of
  // throwing.
  std::error_code ec;
  std::filesystem::directory_iterator it(folder.empty() ? "." : folder, ec);
  for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
    std::string entry = it->path().filename().string();
    // Folder entries come in no defined order, so when two names differ only in case, either may
    // be the one taken.
    if (SameText(entry, name)) return entry;
  }
  return std::nullopt;
}

}  // namespace

std::string ToSlashes(std::string_view path) {
  std::string p(path);
  std::replace(p.begin(), p.end(), '\\', '/');
  return p;
}

std::string ResolvePath(std::string_view path) {
  std::string p = ToSlashes(path);
  // An exact match wins before any folder is read; an empty path comes back empty.
  if (p.empty() || Exists(p)) return p;
  std::string out;
  // Turned off at the first part not found: nothing can exist below it, so further lookups would
  // be wasted.
  bool searching = true;
  std::size_t start = 0;
  // "<=" gives a path ending in "/" one last round with an empty part, which puts that slash back:
  // "a/" stays "a/".
  while (start <= p.size()) {
    std::size_t end = p.find('/', start);
    if (end == std::string::npos) end = p.size();
    const std::string_view part = std::string_view(p).substr(start, end - start);
    // Taken before the slash is added, so it names the folder to list. With "/data/README.txt" on
    // disk, "/Data/readme.TXT" first lists "/" and finds "data", then lists "/data" and finds
    // "README.txt".
    const std::string folder = out;
    if (start > 0) out.push_back('/');
    if (searching && !part.empty() && part != "." && part != ".." && !Exists(out + std::string(part))) {
      // An empty folder means the root when a slash has already been passed; otherwise the path is
      // relative and FindIgnoringCase lists ".".
      if (auto found = FindIgnoringCase(folder.empty() && start > 0 ? "/" : folder, part)) {
        out += *found;
      } else {
        out += part;
        searching = false;
      }
    } else {
      out += part;
    }
    start = end + 1;
  }
  return out;
}

// The conversion comes first because names on disk are compared as bytes: 0xFC has to become C3 BC
// to match.
std::string ResolveTextPath(std::string_view path) { return ResolvePath(cp1252ToUtf8(path)); }

bool FileExists(std::string_view path) {
  const auto st = Stat(path);
  // Anything but a folder counts, devices and pipes included; a dangling link does not.
  return st && !S_ISDIR(st->st_mode);
}

bool DirectoryExists(std::string_view path) {
  const auto st = Stat(path);
  return st && S_ISDIR(st->st_mode);
}

bool ForceDirectories(std::string_view path) {
  if (path.empty()) throw EInOutError(msg::SCannotCreateDir);
  std::error_code ec;
  // The error code and return value are ignored, since create_directories also returns false for a
  // folder that already exists. The check below decides.
  std::filesystem::create_directories(std::filesystem::path(std::string(path)), ec);
  return DirectoryExists(path);
}

bool DeleteFile(std::string_view path) {
  const std::string p(path);
  struct stat st{};
  // lstat looks at the link itself, so a link to a folder can be removed and its target stays.
  if (::lstat(p.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return false;
  return ::unlink(p.c_str()) == 0;
}

bool RenameFile(std::string_view oldName, std::string_view newName) {
  const std::string from(oldName);
  const std::string to(newName);
  // The kernel checks for the target and renames in one step.
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  // These two errors can mean that the flag or the call is unsupported; any other, such as EEXIST,
  // is final.
  if (errno != EINVAL && errno != ENOSYS) return false;
  // The file system cannot refuse an existing target itself.
  if (Exists(to)) return false;
  return std::rename(from.c_str(), to.c_str()) == 0;
}

std::string GetCurrentDir() {
  std::error_code ec;
  // On failure the path is empty, and so is the result.
  std::string dir = std::filesystem::current_path(ec).string();
  // The length test keeps the root "/".
  if (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  return dir;
}

std::int32_t FileAge(std::string_view path) {
  const auto st = Stat(path);
  if (!st || S_ISDIR(st->st_mode)) return -1;
  std::tm t{};
  const std::time_t mtime = st->st_mtime;
  if (::localtime_r(&mtime, &t) == nullptr) return -1;
  const int year = t.tm_year + 1900;
  if (year < kFileDateBaseYear || year > kFileDateLastYear) return -1;
  // 2024-03-15 14:30:20 packs the fields 44, 3, 15, 14, 30 and 10 into 1483699146. tm_mon counts
  // from 0, hence the + 1. Halving loses odd seconds, and the cap at 59 keeps a leap second from
  // decoding as 60.
  const std::uint32_t packed = static_cast<std::uint32_t>(year - kFileDateBaseYear) << 25 |
                               static_cast<std::uint32_t>(t.tm_mon + 1) << 21 |
                               static_cast<std::uint32_t>(t.tm_mday) << 16 |
                               static_cast<std::uint32_t>(t.tm_hour) << 11 |
                               static_cast<std::uint32_t>(t.tm_min) << 5 |
                               static_cast<std::uint32_t>(std::min(t.tm_sec, 59) / 2);
  // From 2044 on the year sets the top bit and the result is negative, so test for failure with ==
  // -1, not < 0. No valid date packs to -1, which would need month 15.
  return static_cast<std::int32_t>(packed);
}

TDateTime FileDateToDateTime(std::int32_t fileDate) {
  // Unsigned, so the shift for the year brings in zeros even for negative values.
  const auto d = static_cast<std::uint32_t>(fileDate);
  const int year = static_cast<int>(d >> 25) + kFileDateBaseYear;
  const int month = static_cast<int>((d >> 21) & 0x0F);
  const int day = static_cast<int>((d >> 16) & 0x1F);
  const int hour = static_cast<int>((d >> 11) & 0x1F);
  const int minute = static_cast<int>((d >> 5) & 0x3F);
  const int second = static_cast<int>(d & 0x1F) * 2;
  // The fields are not checked here. -1 splits into month 15 and day 31, which EncodeDate has to
  // reject.
  return EncodeDate(year, month, day) + EncodeTime(hour, minute, second, 0);
}

}  // namespace rtl

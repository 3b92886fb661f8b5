// The look-up: one stat of the name as written, then one pass over the
// folder's entries.
#include "kxlib/settings/file_lookup.h"

#include <filesystem>
#include <system_error>

#include "kxlib/settings/kxlib_fil.h"
#include "rtl/encoding.h"

namespace kx {

namespace {

// Finds a file whose name may differ in case: FindFileIgnoringCase tries the name as written and
// walks the folder only when that is no regular file. Characters beyond ASCII must match exactly.
bool SameIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  auto fold = [](char ch) { return (ch >= 'A' && ch <= 'Z') ? static_cast<char>(ch - 'A' + 'a') : ch; };
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (fold(a[i]) != fold(b[i])) return false;
  }
  return true;
}

}  // namespace

std::string FindFileIgnoringCase(std::string_view folder, std::string_view name) {
  if (name.empty()) return {};
  std::string prefix(folder);
  if (!prefix.empty() && prefix.back() != '/') prefix += '/';
  std::error_code ec;
  const std::filesystem::path dir(folder.empty() ? std::string(".") : NativePath(folder));
  if (std::filesystem::is_regular_file(dir / NativePath(name), ec)) return prefix + std::string(name);
  std::filesystem::directory_iterator it(dir, ec);
  if (ec) return {};
  // increment(ec) reports a read error as a code, where a range-based for would throw.
  for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
    if (ec) return {};
    const std::string raw = it->path().filename().string();
    // The conversion comes before the comparison because a UTF-8 umlaut has two bytes and its
    // Windows-1252 form one, so the sizes would differ.
    const std::string entry = rtl::isValidUtf8(raw) ? rtl::utf8ToCp1252(raw) : raw;
    // A folder with a matching name is passed over and the search goes on.
    if (SameIgnoringAsciiCase(entry, name) && it->is_regular_file(ec)) return prefix + entry;
  }
  return {};
}

}  // namespace kx

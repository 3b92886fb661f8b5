// File-name texts: every routine splits at the last "/" or at the last '.'
// behind it, found with one search.
#include "rtl/file_names.h"

namespace rtl {

namespace {

// Index of the last '/', or npos.
std::size_t LastDelim(std::string_view s) { return s.rfind(kPathDelim); }

// Index of the extension's '.', or npos.
std::size_t ExtStart(std::string_view s) {
  // Searching for both characters at once shows which comes last: in "a.b/c" it is the "/", so
  // there is no extension, while "a/b.c" gives index 3.
  const std::size_t p = s.find_last_of("./");
  return p != std::string_view::npos && s[p] == '.' ? p : std::string_view::npos;
}

}  // namespace

std::string ExtractFileName(std::string_view fileName) {
  const std::size_t p = LastDelim(fileName);
  // For "dir/" p + 1 equals the length, which substr allows, giving "".
  return std::string(p == std::string_view::npos ? fileName : fileName.substr(p + 1));
}

std::string ExtractFileExt(std::string_view fileName) {
  const std::size_t p = ExtStart(fileName);
  // The dot stays with the extension, so "name." gives ".".
  return p == std::string_view::npos ? std::string() : std::string(fileName.substr(p));
}

std::string ExtractFilePath(std::string_view fileName) {
  const std::size_t p = LastDelim(fileName);
  // Keeping the "/" means this result followed by ExtractFileName's is the original text again.
  return p == std::string_view::npos ? std::string() : std::string(fileName.substr(0, p + 1));
}

std::string ExtractFileDir(std::string_view fileName) {
  const std::size_t p = LastDelim(fileName);
  if (p == std::string_view::npos) return {};
  // "/etc" has its delimiter at 0 and keeps that one character; "/usr/lib" gives "/usr".
  return std::string(fileName.substr(0, p == 0 ? 1 : p));
}

std::string ChangeFileExt(std::string_view fileName, std::string_view ext) {
  const std::size_t p = ExtStart(fileName);
  std::string r(p == std::string_view::npos ? fileName : fileName.substr(0, p));
  // No dot is supplied: "a.txt" with "bak" becomes "abak".
  r += ext;
  return r;
}

std::string IncludeTrailingPathDelimiter(std::string_view path) {
  std::string r(path);
  // The empty test must come first, because back() on an empty string is undefined.
  if (r.empty() || r.back() != kPathDelim) r.push_back(kPathDelim);
  return r;
}

std::string ExcludeTrailingPathDelimiter(std::string_view path) {
  // Shortens only the local view, and by one character: "a//" gives "a/".
  if (!path.empty() && path.back() == kPathDelim) path.remove_suffix(1);
  return std::string(path);
}

}  // namespace rtl

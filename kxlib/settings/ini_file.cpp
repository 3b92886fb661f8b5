// kx::IniFile: parsing and writing of the ini text rules (see ini_file.h).
#include "kxlib/settings/ini_file.h"

#include <system_error>
#include <unordered_map>

#include "rtl/encoding.h"
#include "rtl/exceptions.h"
#include "rtl/strutils.h"

namespace kx {

namespace {

// A stored line's key: the text before its first "=" ("" without "=").
bool LineHasKey(std::string_view line, std::string_view key) {
  const std::size_t eq = line.find('=');
  // A line without "=" matches no key, not even an empty one.
  if (eq == std::string_view::npos) return false;
  return rtl::SameText(line.substr(0, eq), key);
}

// A line of the current section: blanks around the first "=" removed.
std::string NormaliseLine(const std::string& line) {
  const std::size_t eq = line.find('=');
  if (eq == std::string::npos) return line;
  // Just the first "=" counts: "a = b = c" becomes "a=b = c". LineHasKey compares the stored key
  // as it is, so blanks left before the "=" would hide the key.
  return rtl::TrimRight(std::string_view(line).substr(0, eq)) + "=" +
         rtl::TrimLeft(std::string_view(line).substr(eq + 1));
}

}  // namespace

IniFile::IniFile(std::filesystem::path fileName) : fileName_(std::move(fileName)) {
  std::error_code ec;
  const auto status = std::filesystem::status(fileName_, ec);
  // A missing file is no error: the object starts empty and keeps the name for UpdateFile.
  if (status.type() == std::filesystem::file_type::not_found) return;
  if (std::filesystem::is_directory(status))
    throw rtl::EFOpenError("Datei " + fileName_.string() + " kann nicht ge\xF6" "ffnet werden");
  // The parsed object has no file name, so its sections alone are taken over and fileName_ stays
  // as set.
  sections_ = FromText(rtl::readTextFile(fileName_)).sections_;
}

std::string IniFile::DecodeFileBytes(std::string_view bytes) {
  std::string_view body = bytes;
  if (body.substr(0, 3) == "\xEF\xBB\xBF") body.remove_prefix(3);
  // Plain ASCII is valid UTF-8 and comes out unchanged.
  if (rtl::isValidUtf8(body)) return rtl::utf8ToCp1252(body);
  // Bytes that are not valid UTF-8 are returned whole, including a leading mark, since body was
  // cut only for the test.
  return std::string(bytes);
}

IniFile IniFile::FromText(std::string_view text) {
  IniFile ini;
  Section* current = nullptr;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) end = text.size();
    const std::string line = rtl::Trim(text.substr(start, end - start));
    start = end;
    if (start < text.size()) {
      // "\r\n" counts as one line end, and a lone "\r" or "\n" as one too.
      if (text[start] == '\r' && start + 1 < text.size() && text[start + 1] == '\n') ++start;
      ++start;
    }
    // Comments and blank lines are not stored, so a file written back with UpdateFile no longer
    // has them.
    if (line.empty() || line[0] == ';') continue;
    // The size test protects the length calculation below. "[ A ]" gives the name "A".
    if (line[0] == '[' && line.size() >= 2 && line.back() == ']') {
      ini.sections_.push_back({rtl::Trim(std::string_view(line).substr(1, line.size() - 2)), {}});
      // Taken afresh after each push_back, which may move the sections and leave an older pointer
      // dangling.
      current = &ini.sections_.back();
      continue;
    }
    // Lines before the first section header are dropped.
    if (current != nullptr) current->lines.push_back(NormaliseLine(line));
  }
  return ini;
}

const IniFile::Section* IniFile::FindSection(std::string_view section) const {
  for (const Section& s : sections_)
    if (rtl::SameText(s.name, section)) return &s;
  return nullptr;
}

// When a name occurs twice, the first section answers for reads and writes alike. The pointer
// holds until a section is added to the vector.
IniFile::Section* IniFile::FindSection(std::string_view section) {
  for (Section& s : sections_)
    if (rtl::SameText(s.name, section)) return &s;
  return nullptr;
}

bool IniFile::SectionExists(std::string_view section) const {
  return FindSection(section) != nullptr;
}

bool IniFile::ValueExists(std::string_view section, std::string_view key) const {
  return Find(section, key).has_value();
}

std::optional<std::string> IniFile::Find(std::string_view section, std::string_view key) const {
  const Section* s = FindSection(section);
  if (s == nullptr) return std::nullopt;
  for (const std::string& line : s->lines)
    if (LineHasKey(line, key)) return line.substr(line.find('=') + 1);
  return std::nullopt;
}

std::string IniFile::ReadString(std::string_view section, std::string_view key,
                                std::string_view defaultValue) const {
  std::optional<std::string> value = Find(section, key);
  // A key with nothing after its "=" counts as found, so the result is then an empty text and not
  // the default.
  return value ? *value : std::string(defaultValue);
}

void IniFile::WriteString(std::string_view section, std::string_view key,
                          std::string_view value) {
  std::string line = std::string(key) + "=" + std::string(value);
  Section* s = FindSection(section);
  if (s == nullptr) {
    sections_.push_back({std::string(section), {std::move(line)}});
    return;
  }
  for (std::string& existing : s->lines) {
    if (LineHasKey(existing, key)) {
      // The line keeps its place but takes the caller's spelling of the key: writing "KEY" over
      // "key=1" stores "KEY=...".
      existing = std::move(line);
      return;
    }
  }
  s->lines.push_back(std::move(line));
}

void IniFile::WriteStrings(std::string_view section,
                           const std::vector<std::pair<std::string, std::string>>& keyValues) {
  // An empty list does not create the section; the erase helper for scripts depends on this to
  // leave out sections without keys.
  if (keyValues.empty()) return;
  Section* s = FindSection(section);
  if (s == nullptr) {
    sections_.push_back({std::string(section), {}});
    s = &sections_.back();
  }
  // Upper-cased key -> index of its first line.
  std::unordered_map<std::string, std::size_t> index;
  // The index spares a scan of the section for each pair. try_emplace keeps the first line of a
  // repeated key, the same one WriteString would replace.
  for (std::size_t i = 0; i < s->lines.size(); ++i) {
    const std::size_t eq = s->lines[i].find('=');
    if (eq != std::string::npos) index.try_emplace(rtl::UpperCase(s->lines[i].substr(0, eq)), i);
  }
  for (const auto& [key, value] : keyValues) {
    std::string line = key + "=" + value;
    // The size before push_back is the index the new line will get. A key repeated in the list
    // therefore overwrites its own line: "a=1" then "A=2" leaves just "A=2".
    const auto [it, added] = index.try_emplace(rtl::UpperCase(key), s->lines.size());
    if (added)
      s->lines.push_back(std::move(line));
    else
      s->lines[it->second] = std::move(line);
  }
}

// Returns a copy of the raw lines, including those without "=", so callers that split them must
// test for it.
std::vector<std::string> IniFile::ReadSectionValues(std::string_view section) const {
  const Section* s = FindSection(section);
  return s != nullptr ? s->lines : std::vector<std::string>{};
}

std::vector<std::string> IniFile::SectionNames() const {
  std::vector<std::string> names;
  for (const Section& s : sections_) names.push_back(s.name);
  return names;
}

// A section "A" with one key gives "[A]", "k=v" and an empty line, each ended by "\r\n"; FromText
// skips the empty line when reading it back.
std::string IniFile::ToText() const {
  std::string text;
  for (const Section& s : sections_) {
    text += "[" + s.name + "]\r\n";
    for (const std::string& line : s.lines) text += line + "\r\n";
    text += "\r\n";
  }
  return text;
}

void IniFile::UpdateFile() const { rtl::writeTextFile(fileName_, ToText()); }

}  // namespace kx

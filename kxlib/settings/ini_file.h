// kx::IniFile: an ini text held in memory as sections in file order, each
// with its lines in order, written back as a whole.
//
// Text rules. Reading: lines split at CR LF, LF or CR; each line trimmed
// (codes 0..32); empty lines and lines starting with ";" dropped; "[" ... "]"
// starts a section named by the trimmed text between the brackets; other
// lines belong to the current section (dropped before the first one) and
// lose the blanks around their first "="; a line without "=" is kept as it
// is. Writing: per section "[" + name + "]", its lines, one empty line, each
// ended by CR LF. Section names and keys match ignoring ASCII case; the first
// section of a name and the first matching line in it are the ones read and
// replaced (later duplicates are kept unchanged). New sections and keys are
// appended at the end.
//
// Texts are Windows-1252; a file is read as UTF-8 when it is valid UTF-8,
// else as Windows-1252, and written as UTF-8.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kx {

class IniFile {
 public:
  IniFile() = default;
  // Reads the file when it exists (an absent file gives an empty object);
  // rtl::EFOpenError when it exists but cannot be read.
  explicit IniFile(std::filesystem::path fileName);

  // Parses Windows-1252 text by the reading rules.
  static IniFile FromText(std::string_view text);
  // The file's bytes as Windows-1252 text (UTF-8 decoded when valid, BOM dropped).
  static std::string DecodeFileBytes(std::string_view bytes);

  const std::filesystem::path& FileName() const { return fileName_; }
  void SetFileName(std::filesystem::path fileName) { fileName_ = std::move(fileName); }

  bool SectionExists(std::string_view section) const;
  bool ValueExists(std::string_view section, std::string_view key) const;
  // The value of the key's first line, nullopt when section or key is missing.
  std::optional<std::string> Find(std::string_view section, std::string_view key) const;
  std::string ReadString(std::string_view section, std::string_view key,
                         std::string_view defaultValue) const;
  // Replaces the key's first line or appends one (and the section).
  void WriteString(std::string_view section, std::string_view key, std::string_view value);
  // WriteString for each pair in order, with one look-up table for the section.
  void WriteStrings(std::string_view section,
                    const std::vector<std::pair<std::string, std::string>>& keyValues);
  // The lines of the first section of that name, as stored ("key=value").
  std::vector<std::string> ReadSectionValues(std::string_view section) const;
  std::vector<std::string> SectionNames() const;

  // The whole text by the writing rules (Windows-1252).
  std::string ToText() const;
  // Writes ToText() as UTF-8 to FileName() (atomic replace, no lock).
  void UpdateFile() const;

  bool operator==(const IniFile& other) const { return sections_ == other.sections_; }

 private:
  struct Section {
    std::string name;
    std::vector<std::string> lines;
    bool operator==(const Section&) const = default;
  };
  const Section* FindSection(std::string_view section) const;
  Section* FindSection(std::string_view section);

  std::filesystem::path fileName_;
  std::vector<Section> sections_;
};

}  // namespace kx

// kx::IniFile as the engine's IniFileAccess, and the view of the open
// settings object.
#include "kxlib/scripting/script_support_ini.h"

#include <filesystem>

#include "kxlib/settings/ini_file.h"
#include "kxlib/base/kx_state.h"
#include "kxlib/settings/kxlib_fil.h"
#include "rtl/exceptions.h"
#include "rtl/file_system.h"
#include "rtl/strutils.h"

namespace kx {

namespace {

// Gives scripts an ini file through one of two adapters: FileAccess owns a private IniFile, while
// SettingsAccess works on the program's open settings object. KXIniFileProvider picks between them
// by comparing the requested name with the settings file's name. Both adapters share two helpers:
// KeysOf reduces section lines to their keys, and Without erases by building a reduced copy that
// then replaces the original. FileAccess keeps changes in memory until UpdateFile, whereas
// SettingsAccess passes each change to Change of the settings object.
std::vector<std::string> KeysOf(const std::vector<std::string>& lines) {
  std::vector<std::string> keys;
  for (const std::string& l : lines) {
    const std::size_t eq = l.find('=');
    if (eq != std::string::npos) keys.push_back(l.substr(0, eq));
  }
  return keys;
}

// A copy of ini without the section, or without the key in the section.
IniFile Without(const IniFile& ini, std::string_view section, const std::string* key) {
  IniFile out;
  // The copy is assigned over the original by its callers, so it must carry the file name or a
  // later UpdateFile would lose its target.
  out.SetFileName(ini.FileName());
  for (const std::string& s : ini.SectionNames()) {
    const bool match = rtl::SameText(s, section);
    // A null key means the whole section goes. Because this case leaves here, a match further down
    // can dereference key.
    if (match && key == nullptr) continue;
    std::vector<std::pair<std::string, std::string>> values;
    for (const std::string& l : ini.ReadSectionValues(s)) {
      const std::size_t eq = l.find('=');
      if (eq == std::string::npos) continue;
      std::string k = l.substr(0, eq);
      if (match && rtl::SameText(k, *key)) continue;
      // The split is at the first "=", so "a=b=c" becomes key "a" and value "b=c".
      values.emplace_back(std::move(k), l.substr(eq + 1));
    }
    // WriteStrings ignores an empty list, so a section whose last key was deleted is not in the
    // copy either.
    out.WriteStrings(s, values);
  }
  return out;
}

// A file of the script's own.
class FileAccess : public script::IniFileAccess {
 public:
  // The file is read at once: a missing one gives an empty object, a folder in its place raises
  // EFOpenError.
  explicit FileAccess(const std::string& fileName)
      : ini_(std::filesystem::path(NativePath(fileName))) {}
  std::string ReadString(const std::string& s, const std::string& k, const std::string& d) override {
    return ini_.ReadString(s, k, d);
  }
  void WriteString(const std::string& s, const std::string& k, const std::string& v) override {
    ini_.WriteString(s, k, v);
  }
  bool SectionExists(const std::string& s) override { return ini_.SectionExists(s); }
  bool ValueExists(const std::string& s, const std::string& k) override { return ini_.ValueExists(s, k); }
  std::vector<std::string> ReadSection(const std::string& s) override { return KeysOf(ini_.ReadSectionValues(s)); }
  std::vector<std::string> ReadSections() override { return ini_.SectionNames(); }
  void EraseSection(const std::string& s) override { ini_ = Without(ini_, s, nullptr); }
  void DeleteKey(const std::string& s, const std::string& k) override { ini_ = Without(ini_, s, &k); }
  void UpdateFile() override { ini_.UpdateFile(); }

 private:
  IniFile ini_;
};

// The program's open settings object; every change is written through.
class SettingsAccess : public script::IniFileAccess {
 public:
  std::string ReadString(const std::string& s, const std::string& k, const std::string& d) override {
    return File().Ini().ReadString(s, k, d);
  }
  void WriteString(const std::string& s, const std::string& k, const std::string& v) override {
    File().Change([&](IniFile& ini) { ini.WriteString(s, k, v); });
  }
  bool SectionExists(const std::string& s) override { return File().Ini().SectionExists(s); }
  bool ValueExists(const std::string& s, const std::string& k) override { return File().Ini().ValueExists(s, k); }
  std::vector<std::string> ReadSection(const std::string& s) override {
    return KeysOf(File().Ini().ReadSectionValues(s));
  }
  std::vector<std::string> ReadSections() override { return File().Ini().SectionNames(); }
  void EraseSection(const std::string& s) override {
    File().Change([&](IniFile& ini) { ini = Without(ini, s, nullptr); });
  }
  void DeleteKey(const std::string& s, const std::string& k) override {
    File().Change([&](IniFile& ini) { ini = Without(ini, s, &k); });
  }
  void UpdateFile() override { File().Sync(); }

 private:
  static SettingsFile& File() {
    // The pointer is fetched on each call and not kept, so an access object still held after the
    // pointer is cleared raises the exception instead of using a dead one.
    auto& f = State().Settings.File;
    if (!f) throw rtl::Exception("The settings file is not open");
    return *f;
  }
};

}  // namespace

script::IniFileProvider KXIniFileProvider() {
  return [](const std::string& fileName) -> std::unique_ptr<script::IniFileAccess> {
    const std::string name = rtl::ToSlashes(fileName);
    const std::string& settings = State().Path.DORUZEIniFilename;
    // Both names are compared with slashes, so "cfg\a.ini" matches "cfg/a.ini". While no settings
    // object is open, the same name gets a private FileAccess.
    if (State().Settings.File && !settings.empty() && name == rtl::ToSlashes(settings)) {
      return std::make_unique<SettingsAccess>();
    }
    return std::make_unique<FileAccess>(name);
  };
}

}  // namespace kx

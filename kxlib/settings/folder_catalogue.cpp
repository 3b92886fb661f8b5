// LoadKXSInis: the folder catalogue, the program settings, the program's
// identity and the system folders. The order of the reads is the order of
// the keys in a fresh settings file. The build passes KX_PROG_VERSION (the
// project's version) and optionally KX_PRODUCT_NAME.
#include "kxlib/settings/folder_catalogue.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <utility>

#include "kxlib/base/kx_state.h"
#include "kxlib/start/kxinit.h"
#include "kxlib/settings/kxlib_fil.h"
#include "kxlib/base/loc_const.h"
#include "kxlib/settings/program_vars.h"
#include "kxlib/settings/settings.h"
#include "kxlib/base/ui_hooks.h"
#include "rtl/encoding.h"
#include "rtl/rtl_state.h"
#include "rtl/strutils.h"

#ifndef KX_PROG_VERSION
// Fills the global state at program start, with LoadKXSInis driving the helpers. AppPath,
// DORuzePath and KXAppName must be set beforehand, because the default folders are built from
// them. Folders and program settings are read first; a folder that cannot be created leaves as
// StartupAbort, while other standard exceptions there only show a message and the start goes on.
// Identity values are put together next and then published with SetzeWert, so a field has to be
// filled before its publishing call.
#define KX_PROG_VERSION "0.0.0"
#endif
#ifndef KX_PRODUCT_NAME
#define KX_PRODUCT_NAME ""
#endif

namespace kx {

namespace {

// Text after the build number inside ProduktInfo.
constexpr const char* kProductSuffix = "";

// getenv returns null for an unset variable, and a std::string must not be built from null. Unset
// and empty both come out as "", which the callers treat alike.
std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? std::string(value) : std::string();
}

// An XDG base folder: the variable, else HOME + fallback.
std::string XdgHome(const char* variable, const char* fallback) {
  std::string value = Env(variable);
  // The fallback brings its own leading slash: HOME "/home/u" and "/.config" give
  // "/home/u/.config".
  return value.empty() ? Env("HOME") + fallback : value;
}

// A folder of $XDG_CONFIG_HOME/user-dirs.dirs (XDG_<name>_DIR="$HOME/...").
std::string XdgUserDir(const std::string& name, const std::string& fallback) {
  const std::string home = Env("HOME");
  std::ifstream in(XdgHome("XDG_CONFIG_HOME", "/.config") + "/user-dirs.dirs");
  const std::string prefix = "XDG_" + name + "_DIR=";
  std::string line;
  // If the file cannot be opened, the first getline fails and the fallback is returned.
  while (std::getline(in, line)) {
    if (line.compare(0, prefix.size(), prefix) != 0) continue;
    std::string value = line.substr(prefix.size());
    // With HOME "/home/u", the text "$HOME/Desktop" in quotes first loses the quotes and then
    // becomes "/home/u/Desktop". The quotes must go first, since the "$HOME" test looks at the
    // very start of the value.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
      value = value.substr(1, value.size() - 2);
    if (value.compare(0, 5, "$HOME") == 0) value = home + value.substr(5);
    // An empty value does not end the search, so a later line for the same folder can still supply
    // one.
    if (!value.empty()) return value;
  }
  return fallback;
}

std::string WorkingFolder() {
  std::error_code ec;
  // current_path can fail, for instance when the folder was deleted meanwhile; the error code
  // turns that into an empty text instead of an exception.
  const std::filesystem::path cwd = std::filesystem::current_path(ec);
  return ec ? std::string() : cwd.string();
}

// The thirty system folders in the order they are published (native UTF-8).
std::vector<std::pair<const char*, std::string>> SystemFolders() {
  const std::string home = Env("HOME");
  const std::string dataHome = XdgHome("XDG_DATA_HOME", "/.local/share");
  const std::string configHome = XdgHome("XDG_CONFIG_HOME", "/.config");
  std::string dataDirs = Env("XDG_DATA_DIRS");
  // Just the part before the first ":" is published below, so this default yields
  // "/usr/local/share".
  if (dataDirs.empty()) dataDirs = "/usr/local/share:/usr/share";
  // The table below drops one trailing slash, so "/var/tmp/" becomes "/var/tmp"; its size test
  // keeps a plain "/" from becoming empty.
  const std::string temp = Env("TMPDIR").empty() ? "/tmp" : Env("TMPDIR");
  const std::string desktop = XdgUserDir("DESKTOP", home + "/Desktop");
  return {
      {"CommonFiles", "/usr/share"},
      {"Current", WorkingFolder()},
      {"ProgramFiles", "/opt"},
      {"Windows", ""},
      {"WindowsSystem", ""},
      {"WindowsTemp", temp.size() > 1 && temp.back() == '/' ? temp.substr(0, temp.size() - 1) : temp},
      {"DesktopFolder", desktop},
      {"ProgramsFolder", dataHome + "/applications"},
      {"PersonalFolder", XdgUserDir("DOCUMENTS", home)},
      {"FavoritesFolder", ""},
      {"StartupFolder", configHome + "/autostart"},
      {"RecentFolder", ""},
      {"SendToFolder", ""},
      {"StartmenuFolder", dataHome + "/applications"},
      {"DesktopDirectoryFolder", desktop},
      {"NethoodFolder", ""},
      {"FontsFolder", dataHome + "/fonts"},
      {"CommonStartmenuFolder", "/usr/share/applications"},
      {"CommonProgramsFolder", "/usr/share/applications"},
      {"CommonStartupFolder", "/etc/xdg/autostart"},
      {"CommonDesktopdirectoryFolder", ""},
      {"CommonAppdataFolder", dataDirs.substr(0, dataDirs.find(':'))},
      {"AppdataFolder", configHome},
      {"PrinthoodFolder", ""},
      {"CommonFavoritesFolder", ""},
      {"TemplatesFolder", XdgUserDir("TEMPLATES", home)},
      {"InternetCacheFolder", XdgHome("XDG_CACHE_HOME", "/.cache")},
      {"CookiesFolder", ""},
      {"HistoryFolder", ""},
      {"ProfileFolder", home},
  };
}

// "_" stands for an empty text.
std::string Underscore(std::string text) { return text == "_" ? std::string() : text; }

// A separator code of 1..255 replaces the character.
void SetSeparator(char& separator, std::int32_t code) {
  // The step through unsigned char keeps codes above 127 as the same byte where char is signed. A
  // code such as 0 or 300 leaves the old separator in place.
  if (code >= 1 && code <= 255) separator = static_cast<char>(static_cast<unsigned char>(code));
}

void ReadFolders() {
  Folders& p = State().Path;
  ggfVerzeichnisanlegen(p.Datapath, "Datapath", p.AppPath + "/Data");
  ggfVerzeichnisanlegen(p.Exportpath, "Exportpath", p.AppPath + "/Export");
  ggfVerzeichnisanlegen(p.CommonfilePath, "CommonfilePath",
                        p.DORuzePath + "/Gemeinsame Dateien");
  // Has to follow the read of CommonfilePath, since its default is built from the value just read:
  // "/srv/common" and the name "Abc" give "/srv/common/Abc".
  ggfVerzeichnisanlegen(p.CommonAppPath, "CommonAppPath", p.CommonfilePath + "/" + p.KXAppName);
  ggfVerzeichnisanlegen(p.Helppath, "Helppath", p.AppPath + "/Help");
  ggfVerzeichnisanlegen(p.Reportspath, "Reportspath", p.AppPath + "/Reports");
  ggfVerzeichnisanlegen(p.Scriptspath, "Scriptspath", p.AppPath + "/Scripts");
  ggfVerzeichnisanlegen(p.Temppath, "Temppath", p.AppPath + "/Temp");
  ggfVerzeichnisanlegen(p.Defaultspath, "Defaultspath", p.AppPath + "/Defaults");
  ggfVerzeichnisanlegen(p.ResourcePath, "Resourcepath", p.AppPath + "/Resource");
  // The default equals that of Datapath, not its configured value, so the two separate once
  // Datapath is set to something else.
  ggfVerzeichnisanlegen(p.Ramdiskpath, "Ramdiskpath", p.AppPath + "/Data");
  ggfVerzeichnisanlegen(p.Archivpath, "Archivpath", p.AppPath + "/Archiv");
}

void ReadExterneProgramme() {
  ProgramSettings& prog = State().Prog;
  // Cleared first, so the list stays empty when no settings file is open.
  prog.KXExterneProgramme.clear();
  openKXSIni();
  const auto& file = State().Settings.File;
  // Section names are compared without regard to case, so this is the section the reads below name
  // in mixed case. Their results are not used; they are made for the entries they leave in a fresh
  // file, and an existing section gets none of them.
  if (file && !file->Ini().SectionExists("EXTERNEPROGRAMME")) {
    ReadKXSIniFName("ExterneProgramme", "MS-Word",
                    "C:\\Programme\\Microsoft Office\\Office\\WINWORD.exe", 0);
    ReadKXSIniFName("ExterneProgramme", "MS-Word_PATH", "C:\\Programme\\Microsoft Office\\Office",
                    0);
    ReadKXSIniFName("ExterneProgramme", "MS-EXCEL",
                    "C:\\Programme\\Microsoft Office\\Office\\EXCEL.exe", 0);
    ReadKXSIniFName("ExterneProgramme", "MS-EXCEL_PATH",
                    "C:\\Programme\\Microsoft Office\\Office", 0);
  }
  // Comes after the default reads so that their entries are in the list too.
  if (file) prog.KXExterneProgramme = file->Ini().ReadSectionValues("EXTERNEPROGRAMME");
}

void ReadProgramSettings() {
  KxState& state = State();
  ProgramSettings& prog = state.Prog;
  StrState& str = state.Str;
  // A reference to the global format settings, so the separators set below take effect beyond this
  // function.
  rtl::FormatSettings& fs = rtl::GlobalFormatSettings();
  prog.Debugmodus = ReadKXSIniBoolean("PROGRAMM", "DebugModus", false, 0);
  str.defaultnk = ReadKXSIniInteger("PROGRAMM", "Default_NKStellen", 4, 0);
  prog.Fullscreen = ReadKXSIniBoolean("PROGRAMM", "Fullscreen", true, 0);
  // The present separator is the default; the cast to unsigned char keeps a code above 127 from
  // turning negative.
  SetSeparator(fs.DecimalSeparator,
               ReadKXSIniInteger("PROGRAMM", "CSV_Kommazeichen_Wert",
                                 static_cast<unsigned char>(fs.DecimalSeparator), 0));
  SetSeparator(fs.ListSeparator,
               ReadKXSIniInteger("PROGRAMM", "CSV_Trennzeichen_Wert",
                                 static_cast<unsigned char>(fs.ListSeparator), 0));
  // Copied after SetSeparator so that it holds the configured character.
  str.CsvSeparator = fs.ListSeparator;
  // The dot is added here, so the setting holds the bare extension: "csv" gives ".csv".
  str.csv_Ext = "." + ReadKXSIniString("PROGRAMM", "CSV_Dateierweiterung", "csv", 0);
  str.MyDatetimeformat = ReadKXSIniString("PROGRAMM", "MyDatetimeFormat", str.MyDatetimeformat, 0);
  prog.Testmodus = ReadKXSIniBoolean("PROGRAMM", "Testmodus", false, 0);
  prog.UseExterneProgramme = ReadKXSIniBoolean("PROGRAMM", "UseExterneProgramme", false, 0);
  if (prog.UseExterneProgramme) ReadExterneProgramme();
  prog.Touchscreen = false;
  prog.NumKeyboardlayout.clear();
  prog.StdKeyboardLayout.clear();
}

void ReadStringConstants() {
  StrState& s = State().Str;
  // Each target's present text is the default of its own read, so the built-in texts must be in
  // place before this runs.
  const std::pair<const char*, std::string*> keys[] = {
      {"fail_String", &s.fail_String},     {"Pass_String", &s.Pass_String},
      {"Inaktiv_String", &s.Inaktiv_String}, {"Aktiv_String", &s.Aktiv_String},
      {"False_String", &s.False_String},   {"True_String", &s.True_String},
      {"Falsch_String", &s.Falsch_String}, {"Wahr_String", &s.Wahr_String},
      {"aus_String", &s.aus_String},       {"ein_String", &s.ein_String},
  };
  for (const auto& [key, target] : keys)
    *target = ReadKXSIniString("String_Constants", key, *target, 0);
}

}  // namespace

void ggfVerzeichnisanlegen(std::string& path, const std::string& key,
                           const std::string& defaultValue) {
  try {
    path = ReadKXSIniPath("PATH", key, defaultValue, false, 0);
    // A path that begins with "//" or has no slash is taken over but not created: "//server/data"
    // and "Data" are skipped, "/opt/a/Data" is made.
    if (path.rfind("//", 0) != 0 && path.find('/') != std::string::npos) {
      std::error_code ec;
      const std::filesystem::path native = NativePath(path);
      std::filesystem::create_directories(native, ec);
      // create_directories also returns false for a folder that already exists, so its result is
      // not used. The error code and the folder test decide, and the test also catches a plain
      // file of that name.
      if (ec || !std::filesystem::is_directory(native, ec)) throw std::runtime_error("mkdir");
    }
  } catch (const std::exception&) {
    // Exceptions from reading the setting and from creating the folder both end here; the text
    // "mkdir" is not shown to the operator.
    Ui().messageBox(BoxKind::Confirmation, locconst::FehlerVerzeichnis);
    throw StartupAbort(kExitFatal, path);
  }
}

void LoadKXSInis() {
  try {
    ReadFolders();
    ReadProgramSettings();
  } catch (const StartupAbort&) {
    // Must stand before the general handler, so that a failed folder really ends the start instead
    // of being reported and passed over.
    throw;
  } catch (const std::exception&) {
    // The start continues after the message; settings not reached by then keep the values they
    // had.
    Ui().messageBox(BoxKind::Confirmation, locconst::FehlerPathInit);
  }

  ProgramSettings& prog = State().Prog;
  prog.IniVersion = ReadKXSIniString("PROGRAMM", "Version", "", 0);
  // The default "_" is a visible placeholder for the settings file; Underscore turns it back into
  // an empty text.
  prog.KundenInfo = Underscore(ReadKXSIniString("PROGRAMM", "KundenProgrammHeader", "_", 0));
  prog.ProgVersion = KX_PROG_VERSION;
  // A product name of blanks counts as none and gives way to KXAppName; otherwise it is taken
  // untrimmed.
  prog.Produktname = rtl::Trim(KX_PRODUCT_NAME).empty() ? State().Path.KXAppName
                                                        : std::string(KX_PRODUCT_NAME);
  prog.ProduktInfo = prog.Produktname + " (build " + prog.ProgVersion + kProductSuffix + ")";
  prog.Buildinfo = "build " + prog.ProgVersion;
  prog.ProjektInfo = Underscore(ReadKXSIniString("PROGRAMM", "Projekt", "_", 0));
  prog.oemlogofile = ReadKXSIniFName("PROGRAMM", "OemLogo", "", 0);
  prog.Hintdauer = ReadKXSIniInteger("PROGRAMM", "Hintdauer", 5000, 0);

  // The published names are texts of their own and do not follow the fields: Produktname goes out
  // as "PROGRAMM.produkname".
  SetzeWert("PROGRAMM.Buildinfo", prog.Buildinfo, 1, 0);
  SetzeWert("PROGRAMM.Produkinfo", prog.ProduktInfo, 1, 0);
  SetzeWert("PROGRAMM.produkname", prog.Produktname, 1, 0);
  SetzeWert("PROGRAMM.KundenInfo", prog.KundenInfo, 1, 0);
  // Folders without a counterpart are published as empty texts, so each name of the table is set.
  // The conversion is needed because the paths are native UTF-8.
  for (const auto& [name, folder] : SystemFolders())
    SetzeWert(std::string("SystemPath.") + name, rtl::utf8ToCp1252(folder), 1, 0);

  ReadStringConstants();
  State().Str.uselocalizedBoolean = ReadKXSIniBoolean("PROGRAMM", "Localized_Boolean", true, 0);
}

}  // namespace kx

// LoadKXSInis: a fresh settings file in catalogue order, the folders, the
// published variables, and the catalogue's edge cases.
#include "kxlib/settings/folder_catalogue.h"

#include <gtest/gtest.h>

#include "kxlib/start/kxinit.h"
#include "kxlib/settings/program_vars.h"
#include "kxlib/settings/settings.h"
#include "kxlib/support/settings_fixture.h"

namespace {

// Runs the whole settings load against a real file in a test folder and compares the file, the
// folders on disk, the global state and the published variables. The tests write a settings file
// or leave it absent, call Load, and then read the results back from disk and from kx::State().
// State and format settings are global, so a second Load within one test starts from what the
// first one left. The later tests cover defaults, folders that cannot be made and paths that are
// left alone.
class FolderCatalogue : public kxtest::SettingsTest {
 protected:
  std::string P() const { return kx::State().Path.AppPath; }
  std::string D() const { return kx::State().Path.DORuzePath; }
  void Load() {
    // LoadKXSInis works on the settings file that openKXSIni opened, so the order is fixed. The
    // tests look at the bytes on disk after the close.
    kx::openKXSIni();
    kx::LoadKXSInis();
    kx::CloseKXSIni();
  }
  std::string Var(const std::string& name) const {
    rtl::Variant v;
    // A missing variable is reported as a failure but does not stop the test; the function then
    // returns the text of an empty variant.
    EXPECT_TRUE(kx::WertVon(name, v)) << name;
    return v.AsString();
  }

  // The text is built from the current AppPath and DORuzePath, so call it before a test changes
  // either of them. Ramdiskpath has no folder of its own and points to Data. The values 46 and 44
  // are the character codes of '.' and ','.
  std::string FreshFile() const {
    return "[PATH]\r\n"
           "Datapath=" + P() + "/Data\r\n"
           "Exportpath=" + P() + "/Export\r\n"
           "CommonfilePath=" + D() + "/Gemeinsame Dateien\r\n"
           "CommonAppPath=" + D() + "/Gemeinsame Dateien/STATION\r\n"
           "Helppath=" + P() + "/Help\r\n"
           "Reportspath=" + P() + "/Reports\r\n"
           "Scriptspath=" + P() + "/Scripts\r\n"
           "Temppath=" + P() + "/Temp\r\n"
           "Defaultspath=" + P() + "/Defaults\r\n"
           "Resourcepath=" + P() + "/Resource\r\n"
           "Ramdiskpath=" + P() + "/Data\r\n"
           "Archivpath=" + P() + "/Archiv\r\n"
           "\r\n"
           "[PROGRAMM]\r\n"
           "DebugModus=false\r\n"
           "Default_NKStellen=4\r\n"
           "Fullscreen=true\r\n"
           "CSV_Kommazeichen_Wert=46\r\n"
           "CSV_Trennzeichen_Wert=44\r\n"
           "CSV_Dateierweiterung=csv\r\n"
           "MyDatetimeFormat=DD.MM.YYYY hh:mm:ss\r\n"
           "Testmodus=false\r\n"
           "UseExterneProgramme=false\r\n"
           "KundenProgrammHeader=_\r\n"
           "Projekt=_\r\n"
           "Hintdauer=5000\r\n"
           "Localized_Boolean=true\r\n"
           "\r\n"
           "[STRING_CONSTANTS]\r\n"
           "fail_String=fail\r\n"
           "Pass_String=pass\r\n"
           "Inaktiv_String=inaktiv\r\n"
           "Aktiv_String=aktiv\r\n"
           "False_String=false\r\n"
           "True_String=true\r\n"
           "Falsch_String=nein\r\n"
           "Wahr_String=ja\r\n"
           "aus_String=aus\r\n"
           "ein_String=ein\r\n"
           "\r\n";
  }
};

TEST_F(FolderCatalogue, FreshStartFillsTheFileInCatalogueOrder) {
  Load();
  // Comparing whole bytes also pins the order of sections and keys, the letter case of the names
  // and the CR LF line ends.
  EXPECT_EQ(ReadBytes(IniPath()), FreshFile());
  EXPECT_TRUE(ui->lines.empty());
  for (const char* folder : {"Data", "Export", "Help", "Reports", "Scripts", "Temp", "Defaults",
                             "Resource", "Archiv"})
    EXPECT_TRUE(std::filesystem::is_directory(P() + "/" + folder)) << folder;
  EXPECT_TRUE(std::filesystem::is_directory(D() + "/Gemeinsame Dateien/STATION"));

  const kx::KxState& s = kx::State();
  EXPECT_EQ(s.Path.Datapath, P() + "/Data");
  EXPECT_EQ(s.Path.Ramdiskpath, P() + "/Data");
  EXPECT_EQ(s.Path.CommonAppPath, D() + "/Gemeinsame Dateien/STATION");
  EXPECT_EQ(Var("PATH.Archivpath"), P() + "/Archiv");
  EXPECT_EQ(s.Prog.Hintdauer, 5000);
  EXPECT_TRUE(s.Prog.Fullscreen);
  // The file holds "_" for both texts, and the load turns that placeholder into an empty string.
  EXPECT_EQ(s.Prog.KundenInfo, "");
  EXPECT_EQ(s.Prog.ProjektInfo, "");
  // The file stores the extension as csv without a dot; the state holds it with the dot in front.
  EXPECT_EQ(s.Str.csv_Ext, ".csv");
  EXPECT_TRUE(s.Str.uselocalizedBoolean);
  EXPECT_EQ(Var("PROGRAMM.produkname"), s.Prog.Produktname);
  EXPECT_EQ(Var("PROGRAMM.Produkinfo"), s.Prog.Produktname + " (build " + s.Prog.ProgVersion + ")");
  EXPECT_EQ(Var("PROGRAMM.Buildinfo"), "build " + s.Prog.ProgVersion);
  EXPECT_EQ(Var("PROGRAMM.KundenInfo"), "");
  // rfind with start position 0 can match only at the beginning of the name, so this counts the
  // variables whose name starts with the prefix.
  int systemPaths = 0;
  for (int i = 0; i < s.Vars.Count(); ++i)
    if (s.Vars.Name(i).rfind("SystemPath.", 0) == 0) ++systemPaths;
  EXPECT_EQ(systemPaths, 30);
  EXPECT_EQ(Var("SystemPath.CommonFiles"), "/usr/share");
  // Var would report a missing name, so this shows that the variable exists and is empty, not that
  // it is absent.
  EXPECT_EQ(Var("SystemPath.Windows"), "");
}

TEST_F(FolderCatalogue, SecondLoadLeavesTheFileAndTakesCurrentDefaults) {
  Load();
  const std::string first = ReadBytes(IniPath());
  Load();
  EXPECT_EQ(ReadBytes(IniPath()), first);

  // Keys removed; the second load writes the current values as their defaults.
  std::string text = first;
  // Each pass cuts from the start of the key to just behind its line end. Datapath is given
  // without its value because that depends on the test folder. If a key were not in the text, find
  // would return npos and erase would throw, so a renamed key cannot slip through unnoticed.
  for (const char* line : {"MyDatetimeFormat=DD.MM.YYYY hh:mm:ss\r\n", "Wahr_String=ja\r\n",
                           "CSV_Kommazeichen_Wert=46\r\n", "Datapath=" })
    text.erase(text.find(line), text.find("\r\n", text.find(line)) + 2 - text.find(line));
  SetIni(text);
  // These values must be set after the first load and before the second. They serve as defaults
  // for the keys just removed, so the file then gets the values of this moment and not the ones of
  // a fresh start.
  kx::State().Str.MyDatetimeformat = "YYYY-MM-DD";
  kx::State().Str.Wahr_String = "J";
  rtl::GlobalFormatSettings().DecimalSeparator = ',';
  kx::State().Path.AppPath = "/elsewhere";
  Load();
  // A new IniFile reads the file from disk, so the checks see what was really written.
  const kx::IniFile ini(IniPath());
  EXPECT_EQ(ini.Find("PROGRAMM", "MyDatetimeFormat"), "YYYY-MM-DD");
  EXPECT_EQ(ini.Find("STRING_CONSTANTS", "Wahr_String"), "J");
  // 44 is the code of the ',' set above; a fresh file had 46 for '.'.
  EXPECT_EQ(ini.Find("PROGRAMM", "CSV_Kommazeichen_Wert"), "44");
  EXPECT_EQ(ini.Find("PATH", "Datapath"), "/elsewhere/Data");
}

TEST_F(FolderCatalogue, EdgeCases) {
  // One row gives the file before the load and one key to look up in it afterwards.
  struct Case {
    const char* what;
    std::string file;
    const char* section;
    const char* key;
    std::string want;  // in the file after the load
  };
  // Only CommonfilePath is given in that row, so the expected CommonAppPath proves that its
  // default is built from the value just read and not from DORuzePath.
  const std::string gemeinsam = root.string() + "/Gemeinsam";
  const Case cases[] = {
      {"CommonAppPath follows CommonfilePath", "[PATH]\r\nCommonfilePath=" + gemeinsam + "\r\n",
       "PATH", "CommonAppPath", gemeinsam + "/STATION"},
      {"Hintdauer=abc is rewritten", "[PROGRAMM]\r\nHintdauer=abc\r\n", "PROGRAMM", "Hintdauer",
       "5000"},
      {"Ramdiskpath defaults to Data", "", "PATH", "Ramdiskpath", kx::State().Path.AppPath + "/Data"},
      {"separator code 0 keeps the separator", "[PROGRAMM]\r\nCSV_Kommazeichen_Wert=0\r\n",
       "PROGRAMM", "CSV_Kommazeichen_Wert", "0"},
  };
  // The rows run one after the other on the same global state; SetIni replaces the file but does
  // not reset what an earlier row loaded.
  for (const Case& c : cases) {
    SetIni(c.file);
    Load();
    EXPECT_EQ(kx::IniFile(IniPath()).Find(c.section, c.key), c.want) << c.what;
  }
  // The last row has no Hintdauer and a separator code of 0. The 0 stays in the file, yet the
  // decimal separator is still '.', so 0 is not taken as a character.
  EXPECT_EQ(kx::State().Prog.Hintdauer, 5000);
  EXPECT_EQ(rtl::GlobalFormatSettings().DecimalSeparator, '.');
  EXPECT_TRUE(ui->lines.empty());
}

// Both "_" and an empty header give an empty customer text; other text is passed on unchanged.
TEST_F(FolderCatalogue, ProgramTexts) {
  struct Case {
    const char* header;
    const char* projekt;  // nullptr: no key
    const char* kunden;
    const char* projektInfo;
  } const cases[] = {
      {"_", nullptr, "", ""},
      {"Kunde A", "P1", "Kunde A", "P1"},
      {"", "_", "", ""},
  };
  for (const Case& c : cases) {
    std::string file = std::string("[PROGRAMM]\r\nKundenProgrammHeader=") + c.header + "\r\n";
    // A null projekt leaves the key out of the file, which is not the same as an empty value: the
    // load has to supply the default itself.
    if (c.projekt != nullptr) file += std::string("Projekt=") + c.projekt + "\r\n";
    SetIni(file);
    Load();
    EXPECT_EQ(kx::State().Prog.KundenInfo, c.kunden) << c.header;
    EXPECT_EQ(kx::State().Prog.ProjektInfo, c.projektInfo) << c.header;
    EXPECT_EQ(Var("PROGRAMM.KundenInfo"), c.kunden);
  }
  // Code 44 becomes ',' and code 59 becomes ';'. The second one must reach both the global list
  // separator and the state's CsvSeparator.
  SetIni("[PROGRAMM]\r\nCSV_Kommazeichen_Wert=44\r\nCSV_Trennzeichen_Wert=59\r\n"
         "CSV_Dateierweiterung=txt\r\nDefault_NKStellen=2\r\nDebugModus=true\r\n");
  Load();
  EXPECT_EQ(rtl::GlobalFormatSettings().DecimalSeparator, ',');
  EXPECT_EQ(rtl::GlobalFormatSettings().ListSeparator, ';');
  EXPECT_EQ(kx::State().Str.CsvSeparator, ';');
  EXPECT_EQ(kx::State().Str.csv_Ext, ".txt");
  EXPECT_EQ(kx::State().Str.defaultnk, 2);
  EXPECT_TRUE(kx::State().Prog.Debugmodus);
}

TEST_F(FolderCatalogue, ExterneProgramme) {
  // A fresh start with the switch in an update file.
  WriteBytes(ConfigPath() / "UPDATE.INI", "[Programm]\r\nUseExterneProgramme=true\r\n");
  // There is no settings file yet, so the switch can only come from UPDATE.INI. Its section is
  // spelled [Programm], and the match ignores case.
  Load();
  EXPECT_TRUE(kx::State().Prog.UseExterneProgramme);
  const std::vector<std::string> defaults = {
      "MS-Word=C:/Programme/Microsoft Office/Office/WINWORD.exe",
      "MS-Word_PATH=C:/Programme/Microsoft Office/Office",
      "MS-EXCEL=C:/Programme/Microsoft Office/Office/EXCEL.exe",
      "MS-EXCEL_PATH=C:/Programme/Microsoft Office/Office",
  };
  // With the switch on and no entries present, the default list goes into the file and into the
  // state, in the same order.
  EXPECT_EQ(kx::IniFile(IniPath()).ReadSectionValues("EXTERNEPROGRAMME"), defaults);
  EXPECT_EQ(kx::State().Prog.KXExterneProgramme, defaults);

  // A section that already has an entry is left as it is: the four defaults are not added to it.
  SetIni("[PROGRAMM]\r\nUseExterneProgramme=true\r\n[ExterneProgramme]\r\nEditor=/usr/bin/ed\r\n");
  Load();
  EXPECT_EQ(kx::IniFile(IniPath()).ReadSectionValues("EXTERNEPROGRAMME"),
            std::vector<std::string>{"Editor=/usr/bin/ed"});
  EXPECT_EQ(kx::State().Prog.KXExterneProgramme, std::vector<std::string>{"Editor=/usr/bin/ed"});
}

TEST_F(FolderCatalogue, AFolderThatCannotBeCreatedEndsTheProgram) {
  // The parent of the wanted folder is a plain file, so creating the folder fails whatever rights
  // the test runs with.
  WriteBytes(root / "plain", "x");
  SetIni("[PATH]\r\nHelppath=" + root.string() + "/plain/Help\r\n");
  // The open stands outside the try block, so that only an abort from the load itself satisfies
  // the test.
  kx::openKXSIni();
  try {
    kx::LoadKXSInis();
    // This is reached only if nothing was thrown. It does not end the test, so the checks below
    // still run.
    ADD_FAILURE() << "no StartupAbort";
  } catch (const kx::StartupAbort& abort) {
    EXPECT_EQ(abort.ExitCode(), kx::kExitFatal);
  }
  EXPECT_EQ(ui->lines,
            std::vector<std::string>{"confirmation: Fehler Verzeichnis kann nicht erstellt werden"});
  EXPECT_EQ(kx::State().Path.Exportpath, P() + "/Export") << "folders before it were read";
}

TEST_F(FolderCatalogue, NetworkAndRelativeFoldersAreNotCreated) {
  SetIni("[PATH]\r\nHelppath=//server/share/Help\r\nTemppath=relative\r\n");
  Load();
  // The path is taken into the state as written, although no folder is made for it.
  EXPECT_EQ(kx::State().Path.Helppath, "//server/share/Help");
  EXPECT_FALSE(std::filesystem::exists("//server/share/Help"));
  // A relative path would be resolved against the working directory of the test, so that is where
  // a wrongly created folder would show up.
  EXPECT_FALSE(std::filesystem::exists("relative"));
  EXPECT_TRUE(ui->lines.empty());
}

}  // namespace

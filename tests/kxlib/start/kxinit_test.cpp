// The start-up unit in-process: the folder rules, the program name, the
// fatal steps before the settings file, and the start below a network-style
// path. The whole start as a program is tested in kxstart_test.cpp.
#include "kxlib/start/kxinit.h"

#include <gtest/gtest.h>

#include <locale.h>
#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kxlib/base/kx_state.h"
#include "kxlib/settings/ini_file.h"
#include "kxlib/settings/program_vars.h"
#include "kxlib/base/ui_hooks.h"
#include "rtl/rtl_state.h"

namespace {

namespace fs = std::filesystem;

// Tests the start-up in two stages. The rules for folders and the program name are plain functions
// checked by tables. KxInitRun then calls kx::KXInit on a temporary program folder, with a
// recording user interface collecting the message boxes and the exit code taken from
// kx::StartupAbort. Each run depends on global state and environment variables, so the fixture
// resets the one and restores the other, and kx::FinalizeKXInit has to end a start before the next
// begins.
struct Box {
  kx::BoxKind kind;
  std::string text;
  bool operator==(const Box&) const = default;
};

class InitRecordingUi : public kx::HeadlessUi {
 public:
  // Keeps kind and text in the order shown, so a test can compare the complete list and notice an
  // extra box.
  void messageBox(kx::BoxKind kind, const std::string& text) override { boxes.push_back({kind, text}); }
  std::vector<Box> boxes;
};

// The working folder is the program folder unless it is "/", in which case the folder of the
// executable takes over. The parent drops the last part, except that "/station" would leave just
// "/" and is therefore kept whole. Empty input stays empty.
TEST(KxInitRules, ProgramFolderAndParent) {
  struct Case {
    const char* workingDir;
    const char* exeFolder;
    const char* appPath;
    const char* doruzePath;
  };
  const Case cases[] = {
      {"/", "/opt/station", "/opt/station", "/opt"},          // started from the root
      {"/station", "/opt/station", "/station", "/station"},  // too little left above
      {"/opt/station", "/usr/bin", "/opt/station", "/opt"},
      {"/a/b/c", "/x", "/a/b/c", "/a/b"},
      {"/ab/c", "/x", "/ab/c", "/ab"},
      {"/", "", "", ""},
  };
  for (const Case& c : cases) {
    const std::string appPath = kx::ProgramFolder(c.workingDir, c.exeFolder);
    EXPECT_EQ(appPath, c.appPath) << c.workingDir;
    EXPECT_EQ(kx::ParentFolder(appPath), c.doruzePath) << c.workingDir;
  }
}

// Folder and last extension are cut off, other characters than letters and digits dropped, and the
// rest put in capitals: "st-ation.v2.bin" becomes STATIONV2. A name starting with its only dot is
// all extension and leaves nothing, as does a path ending in a slash.
TEST(KxInitRules, ProgramName) {
  struct Case {
    const char* exe;
    std::string name;
  };
  const Case cases[] = {
      {"/opt/station/station", "STATION"},
      {"/opt/station/station.exe", "STATION"},
      {"/opt/station.d/st-ation.v2.bin", "STATIONV2"},
      {"/opt/Pr\xC3\xBC" "fstand", "PRUEFSTAND"},  // UTF-8 name, umlaut spelled out
      {"/opt/.hidden", ""},
      {"/opt/station/", ""},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(kx::ProgramNameOf(c.exe), c.name) << c.exe;
}

// Sets LC_ALL while it lives.
class ScopedLcAll {
 public:
  explicit ScopedLcAll(const char* value) {
    const char* old = std::getenv("LC_ALL");
    // Copied into a string because the pointer from getenv may no longer be valid after setenv.
    if (old != nullptr) old_ = old;
    ::setenv("LC_ALL", value, 1);
  }
  ~ScopedLcAll() {
    // An unset variable must become unset again, which is not the same as being empty.
    if (old_)
      ::setenv("LC_ALL", old_->c_str(), 1);
    else
      ::unsetenv("LC_ALL");
  }
  // A copy would restore the variable a second time, at the wrong moment.
  ScopedLcAll(const ScopedLcAll&) = delete;
  ScopedLcAll& operator=(const ScopedLcAll&) = delete;

 private:
  std::optional<std::string> old_;
};

class KxInitRun : public ::testing::Test {
 protected:
  void SetUp() override {
    rtl::ResetState();
    kx::ResetState();
    ui = std::make_shared<InitRecordingUi>();
    kx::SetUi(ui);
    // The process id keeps test programs running side by side out of each other's folder, and the
    // removal clears what an earlier run with the same id left.
    root = fs::temp_directory_path() / ("kxinit_" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "run");
    fs::create_directories(root / "prog");
    // The runtime folder is redirected into the test's own tree, so that a start does not touch
    // the one of the user's session.
    const char* old = std::getenv("XDG_RUNTIME_DIR");
    if (old != nullptr) oldRuntimeDir = old;
    ::setenv("XDG_RUNTIME_DIR", (root / "run").c_str(), 1);
  }
  void TearDown() override {
    // Ends the start while the state and the folder it used still exist; both go away below.
    kx::FinalizeKXInit();
    kx::ResetState();
    rtl::ResetState();
    if (oldRuntimeDir.empty())
      ::unsetenv("XDG_RUNTIME_DIR");
    else
      ::setenv("XDG_RUNTIME_DIR", oldRuntimeDir.c_str(), 1);
    fs::remove_all(root);
  }
  // Runs KXInit; the exit code of its StartupAbort, or -1 when it returned.
  static int Start(const kx::StartArgs& args) {
    // Catches nothing but the intended abort. Another exception passes through and fails the test.
    try {
      kx::KXInit(args);
    } catch (const kx::StartupAbort& abort) {
      return abort.ExitCode();
    }
    return -1;
  }
  std::shared_ptr<InitRecordingUi> ui;
  fs::path root;
  std::string oldRuntimeDir;
};

TEST_F(KxInitRun, FatalStepsShowTheirBoxAndAbort) {
  const std::string prog = (root / "prog").string();
  struct Case {
    const char* what;
    kx::StartArgs args;
    Box box;
  };
  // "/.x" gives an empty program name by the rule tested above. Each case is expected to stop at
  // its own step, so exactly one box may appear.
  const Case cases[] = {
      {"no program name", {prog + "/.x", prog, 0},
       {kx::BoxKind::Confirmation, "Fehler in Programmname"}},
      {"no working folder", {prog + "/station", "", 0},
       {kx::BoxKind::Confirmation, "Fehler : AppPath="}},
      {"Desktop in the path", {prog + "/station", root.string() + "/Desktop/prog", 0},
       {kx::BoxKind::Confirmation, "Startpfad (Desktop) nicht erlaubt"}},
  };
  for (const Case& c : cases) {
    ui->boxes.clear();
    EXPECT_EQ(Start(c.args), kx::kExitFatal) << c.what;
    EXPECT_EQ(ui->boxes, std::vector<Box>{c.box}) << c.what;
    // An aborted start is finished too, so that the next case begins anew.
    kx::FinalizeKXInit();
  }
}

TEST_F(KxInitRun, TimeBaseFlagsAndPublishedFolders) {
  kx::InitLibrary();
  // Set to true beforehand, so the check for false proves that the start resets it.
  kx::State().Start.programmende = true;
  const std::string prog = (root / "prog").string();
  ASSERT_EQ(Start({prog + "/station", prog, 0}), -1);
  const kx::StartState& start = kx::State().Start;
  EXPECT_EQ(start.CTimeBase, 1000000);
  EXPECT_EQ(start.CTimebasemue, 1000.0);
  EXPECT_FALSE(start.programmende);
  EXPECT_GT(start.Today, 40000.0);
  // The cast drops any fraction, so equality means a whole day without a time.
  EXPECT_EQ(start.Today, static_cast<double>(static_cast<long long>(start.Today)));
  EXPECT_EQ(rtl::GlobalFormatSettings().ThousandSeparator, '\0');
  EXPECT_TRUE(fs::is_regular_file(root / "prog" / "Config" / "VELMORAN.INI"));
  // The parent of the program folder is the test's root, hence the value of PATH.DORUZEPath. The
  // user variables must exist even when they are empty.
  const std::pair<const char*, std::string> vars[] = {
      {"PROGRAMM.AppName", prog + "/station"}, {"PATH.AppPath", prog},
      {"PATH.DORUZEPath", root.string()},      {"PATH.Configpath", prog + "/Config"},
      {"USER.Name", ""},                       {"USER.Fullname", ""},
      {"USER.Profil", "STANDARD"},
  };
  for (const auto& [name, want] : vars) {
    rtl::Variant value;
    ASSERT_TRUE(kx::WertVon(name, value)) << name;
    EXPECT_EQ(value.AsString(), want) << name;
  }
}

TEST_F(KxInitRun, FormatsStartFromTheLocaleAndTheSettingsOverrideThem) {
  // Not every system has this locale, and without it the expected separators could not come about,
  // so the test is skipped.
  locale_t probe = ::newlocale(LC_ALL_MASK, "de_DE.UTF-8", static_cast<locale_t>(nullptr));
  if (probe == static_cast<locale_t>(nullptr)) GTEST_SKIP() << "de_DE.UTF-8 is not installed";
  ::freelocale(probe);
  const ScopedLcAll german("de_DE.UTF-8");

  struct Case {
    const char* what;
    const char* settings;  // nullptr: no settings file yet
    char decimal;
    char list;
  };
  // The settings hold character codes: 46 is the point and 9 the tab. They differ from the German
  // comma and semicolon, so it is clear which source won.
  const Case cases[] = {
      {"fresh settings take the locale's", nullptr, ',', ';'},
      {"the settings file decides",
       "[PROGRAMM]\r\nCSV_Kommazeichen_Wert=46\r\nCSV_Trennzeichen_Wert=9\r\n", '.', '\t'},
  };
  const std::string prog = (root / "prog").string();
  const fs::path ini = root / "prog" / "Config" / "VELMORAN.INI";
  for (const Case& c : cases) {
    // Separators set by the previous case live in global state and would otherwise hide a start
    // that fails to set them.
    rtl::ResetState();
    kx::ResetState();
    fs::remove_all(ini.parent_path());
    if (c.settings != nullptr) {
      fs::create_directories(ini.parent_path());
      // The stream is a temporary that closes at the end of the statement, so the text is on disk
      // before the start reads it.
      std::ofstream(ini, std::ios::binary) << c.settings;
    }
    kx::InitLibrary();
    ASSERT_EQ(Start({prog + "/station", prog, 0}), -1) << c.what;
    const rtl::FormatSettings& formats = rtl::GlobalFormatSettings();
    EXPECT_EQ(formats.DecimalSeparator, c.decimal) << c.what;
    EXPECT_EQ(formats.ListSeparator, c.list) << c.what;
    EXPECT_EQ(kx::State().Str.CsvSeparator, c.list) << c.what;
    EXPECT_EQ(formats.ThousandSeparator, '\0') << c.what;
    EXPECT_EQ(formats.ShortDateFormat, "dd.MM.yyyy") << c.what;
    const kx::IniFile written(ini);
    // The conversion promotes the character to its code, so a comma is expected as "44". In the
    // first case the start itself must have written it.
    EXPECT_EQ(written.Find("PROGRAMM", "CSV_Kommazeichen_Wert"), std::to_string(c.decimal)) << c.what;
    kx::FinalizeKXInit();
  }
}

TEST_F(KxInitRun, NetworkPathGetsNoConfigFolder) {
  // Linux reads a leading "//" as "/", so the folder would be reachable.
  // Without it the settings file cannot be written: a failed start.
  const std::string prog = "/" + (root / "prog").string();
  EXPECT_EQ(Start({prog + "/station", prog, 0}), kx::kExitFatal);
  EXPECT_FALSE(fs::exists(root / "prog" / "Config"));
  // The message carries the path with both slashes, as it was passed in.
  EXPECT_EQ(ui->boxes, (std::vector<Box>{{kx::BoxKind::Confirmation,
                                          "Fehler beim Schliessen von " + prog + "/Config/VELMORAN.INI"}}));
}

}  // namespace

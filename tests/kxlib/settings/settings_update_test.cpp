// The update merge: which lines of an update text land where, archiving as
// Update_NNN.INI, an update that cannot be deleted, and unreadable updates.
#include "kxlib/settings/settings_update.h"

#include <gtest/gtest.h>

#include "kxlib/settings/kxlib_fil.h"
#include "kxlib/settings/settings.h"
#include "kxlib/support/settings_fixture.h"

namespace {

// Drives the merge of an update into the settings, first on plain text and then through the files.
// The text tests call kx::MergeUpdateText on an IniFile in memory. The file tests place an
// UPDATE.INI in the configuration folder and let a read or kx::openKXSIni pick it up, then check
// the settings file, the numbered copy below UPDATES and the messages shown.
TEST(UpdateMergeText, LinesAndSections) {
  struct Case {
    const char* what;
    const char* update;
    // The first "=" splits a line and nothing is trimmed from the key. "DebugModus = ja" thus has
    // a key ending in a blank, matches no existing key and is appended; "O==x=" sets O to "=x=". A
    // header without "]" opens no section and also ends the one before, so j=2 after "[broken" is
    // dropped.
    const char* result;
  } const cases[] = {
      {"into an existing section of any spelling", "[Programm]\nDebugModus=ja",
       "[PROGRAMM]\r\nDebugModus=ja\r\nO=1\r\n\r\n"},
      {"new section spelled as in the update", "[Neu]\r\nk=v",
       "[PROGRAMM]\r\nDebugModus=false\r\nO=1\r\n\r\n[Neu]\r\nk=v\r\n\r\n"},
      {"blanks around = give a second key line", "  [Programm]  \n  DebugModus = ja  ",
       "[PROGRAMM]\r\nDebugModus=false\r\nO=1\r\nDebugModus = ja\r\n\r\n"},
      {"lines before a section, without = or with = first are skipped",
       "a=1\n[PROGRAMM]\nnoequals\n=v\nO=2",
       "[PROGRAMM]\r\nDebugModus=false\r\nO=2\r\n\r\n"},
      {"section up to the first ], none without ]", "[X]tail\nk=1\n[broken\nj=2",
       "[PROGRAMM]\r\nDebugModus=false\r\nO=1\r\n\r\n[X]\r\nk=1\r\n\r\n"},
      {"; is no comment in an update", "[PROGRAMM]\n;c=1",
       "[PROGRAMM]\r\nDebugModus=false\r\nO=1\r\n;c=1\r\n\r\n"},
      {"value and key as they stand", "[PROGRAMM]\nO==x=",
       "[PROGRAMM]\r\nDebugModus=false\r\nO==x=\r\n\r\n"},
  };
  for (const Case& c : cases) {
    kx::IniFile ini = kx::IniFile::FromText("[PROGRAMM]\nDebugModus=false\nO=1\n");
    kx::MergeUpdateText(ini, c.update);
    EXPECT_EQ(ini.ToText(), c.result) << c.what;
  }
}

TEST(UpdateMergeText, ManyKeysMergeQuickly) {
  std::string update = "[Big]\n";
  // Each key comes twice, and the later value must win in the earlier place: k0 is set at i=0 and
  // again at i=100000. Searching the whole section for each line would take billions of
  // comparisons.
  for (int i = 0; i < 200000; ++i) update += "k" + std::to_string(i % 100000) + "=" + std::to_string(i) + "\n";
  kx::IniFile ini;
  kx::MergeUpdateText(ini, update);
  const std::vector<std::string> lines = ini.ReadSectionValues("BIG");
  ASSERT_EQ(lines.size(), 100000u);
  EXPECT_EQ(lines.front(), "k0=100000");
  EXPECT_EQ(ini.Find("big", "K99999"), "199999");
}

// A file system whose deletes fail.
class RefusingDeletes : public kx::PosixFileOps {
 public:
  // Reports failure without touching the file; the other operations are inherited and work
  // normally.
  bool remove(const std::string&) override { return false; }
};

class UpdateMerge : public kxtest::SettingsTest {
 protected:
  std::filesystem::path Update() const { return ConfigPath() / "UPDATE.INI"; }
  std::filesystem::path Archive(const char* name) const { return ConfigPath() / "UPDATES" / name; }
};

TEST_F(UpdateMerge, MergesArchivesAndNumbersOn) {
  SetIni("[PROGRAMM]\r\nDebugModus=false\r\n\r\n");
  WriteBytes(Update(), "[Programm]\r\nDebugModus=ja\r\n");
  // This read opens the settings, and the update is merged before the value is looked up, hence
  // true from a file that said false.
  EXPECT_TRUE(kx::ReadKXSIniBoolean("PROGRAMM", "DebugModus", false, 0));
  EXPECT_EQ(ReadBytes(IniPath()), "[PROGRAMM]\r\nDebugModus=ja\r\n\r\n");
  EXPECT_FALSE(std::filesystem::exists(Update()));
  EXPECT_EQ(ReadBytes(Archive("Update_001.INI")), "[Programm]\r\nDebugModus=ja\r\n");

  WriteBytes(Update(), "[Programm]\r\nTestmodus=true\r\n");
  // The settings are already open here, and opening again still picks up a new update.
  kx::openKXSIni();
  EXPECT_EQ(ReadBytes(Archive("Update_002.INI")), "[Programm]\r\nTestmodus=true\r\n");
  EXPECT_EQ(ReadBytes(IniPath()), "[PROGRAMM]\r\nDebugModus=ja\r\nTestmodus=true\r\n\r\n");
  EXPECT_TRUE(ui->lines.empty());
}

TEST_F(UpdateMerge, BlanksAroundEqualsAddASecondLine) {
  SetIni("[PROGRAMM]\r\nDebugModus=false\r\n\r\n");
  WriteBytes(Update(), "[Programm]\r\nDebugModus = ja\r\n");
  // The old line comes first and still decides; the appended one has a different key until the
  // file is parsed again.
  EXPECT_FALSE(kx::ReadKXSIniBoolean("PROGRAMM", "DebugModus", false, 0));
  EXPECT_EQ(ReadBytes(IniPath()), "[PROGRAMM]\r\nDebugModus=false\r\nDebugModus = ja\r\n\r\n");
  kx::CloseKXSIni();
  EXPECT_FALSE(kx::ReadKXSIniBoolean("PROGRAMM", "DebugModus", false, 0));
  // Parsing strips the blanks, so after reopening both lines carry the same key. The lookup takes
  // the first, which keeps the value false.
  EXPECT_EQ(kx::State().Settings.File->Ini().ReadSectionValues("PROGRAMM"),
            (std::vector<std::string>{"DebugModus=false", "DebugModus=ja"}));
}

TEST_F(UpdateMerge, AfterUpdate999TheNumbersGoOn) {
  std::filesystem::create_directories(ConfigPath() / "UPDATES");
  for (int n = 1; n <= 999; ++n) {
    std::string digits = std::to_string(n);
    // Pads to three digits, 7 becoming "007". The subtraction is unsigned and relies on n having
    // at most three digits.
    digits.insert(0, 3 - digits.size(), '0');
    WriteBytes(ConfigPath() / "UPDATES" / ("Update_" + digits + ".INI"), "");
  }
  WriteBytes(Update(), "[A]\r\nk=1\r\n");
  kx::openKXSIni();
  // Numbering simply grows to four digits, so no earlier archive is overwritten.
  EXPECT_EQ(ReadBytes(Archive("Update_1000.INI")), "[A]\r\nk=1\r\n");
  EXPECT_FALSE(std::filesystem::exists(Update()));
}

TEST_F(UpdateMerge, AnUpdateThatCannotBeDeletedIsMergedOnce) {
  // Has to be installed before the first read, since that read merges the update and tries to
  // delete it.
  kx::SetFiles(std::make_shared<RefusingDeletes>());
  SetIni("[PROGRAMM]\r\nDebugModus=false\r\n\r\n");
  WriteBytes(Update(), "[Programm]\r\nDebugModus=ja\r\n");
  EXPECT_TRUE(kx::ReadKXSIniBoolean("PROGRAMM", "DebugModus", false, 0));
  ASSERT_EQ(ui->lines.size(), 3u);
  const char* tags[] = {"(V1)", "(V2)", "(V3)"};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(ui->lines[static_cast<std::size_t>(i)].rfind("notice: ", 0), 0u);
    EXPECT_NE(ui->lines[static_cast<std::size_t>(i)].find(tags[i]), std::string::npos);
  }
  EXPECT_TRUE(kx::WriteKXSIniBoolean("PROGRAMM", "DebugModus", false));
  kx::CloseKXSIni();
  // The default is true and the update says "ja", so false can only be the value written above. A
  // second merge would have replaced it.
  EXPECT_FALSE(kx::ReadKXSIniBoolean("PROGRAMM", "DebugModus", true, 0))
      << "the update is not merged again";
  EXPECT_EQ(ui->lines.size(), 3u);
  EXPECT_TRUE(std::filesystem::exists(Archive("Update_001.INI")));
  EXPECT_FALSE(std::filesystem::exists(Archive("Update_002.INI")));

  // A changed update file is a new update.
  WriteBytes(Update(), "[Programm]\r\nDebugModus=ja\r\nX=1\r\n");
  // Changed content makes the remaining file count as new: it is merged again and archived under
  // the next number.
  EXPECT_TRUE(kx::ReadKXSIniBoolean("PROGRAMM", "DebugModus", false, 0));
  EXPECT_TRUE(std::filesystem::exists(Archive("Update_002.INI")));
}

TEST_F(UpdateMerge, UnreadableUpdateReportsAndGoesOn) {
  std::filesystem::create_directory(Update());
  EXPECT_EQ(kx::ReadKXSIniInteger("PROGRAMM", "Hintdauer", 5000, 0), 5000);
  // The second read must not repeat the message; the list below holds a single entry for both.
  EXPECT_EQ(kx::ReadKXSIniInteger("PROGRAMM", "Hintdauer", 5000, 0), 5000);
  EXPECT_EQ(ui->lines, std::vector<std::string>{"information: Fehler beim \xD6" "ffnen von " +
                                                kx::State().Path.DORUZEIniFilename});
  EXPECT_EQ(ReadBytes(IniPath()), "[PROGRAMM]\r\nHintdauer=5000\r\n\r\n");
}

TEST_F(UpdateMerge, DamagedUpdateIsReadByTheTextRules) {
  SetIni("[PROGRAMM]\r\nk=1\r\n\r\n");
  // The length is given because the text starts with a zero byte.
  std::string junk("\0\xFF\xC3[PROGRAMM\0]\n\x80=\r\r\n", 16);
  junk += std::string(100000, 'x') + "\n[programm]\nk=\xC3\x28\n";
  WriteBytes(Update(), junk);
  kx::openKXSIni();
  EXPECT_TRUE(ui->lines.empty());
  // The value is invalid UTF-8 and must arrive byte for byte. Damaged content gives no message,
  // unlike an update that cannot be read at all.
  EXPECT_EQ(kx::IniFile(IniPath()).Find("PROGRAMM", "k"), "\xC3(");
}

}  // namespace

// kx::IniFile: the text rules when reading and writing, matching of sections
// and keys, duplicate sections, and the file's encoding.
#include "kxlib/settings/ini_file.h"

#include "rtl/exceptions.h"

#include <gtest/gtest.h>

#include "kxlib/support/settings_fixture.h"

namespace {

using kx::IniFile;

// Feeds small texts to IniFile and compares the parsed result, the lookups and the text it writes
// back. FromText and ToText work in memory; the disk tests go through the path constructor and
// UpdateFile, where the encoding comes into play. In memory the text is Windows-1252, and the file
// is written as UTF-8.
TEST(IniFileText, ReadingRulesAndWrittenForm) {
  struct Case {
    const char* what;
    std::string text;
    std::string written;
  };
  // In the second blanks row the line is split at its first =, so the value keeps the later one
  // and reads "v = w". The last row passes lengths of 10 and 15 because a plain C string would end
  // at the NUL.
  const Case cases[] = {
      {"empty", "", ""},
      {"lines before the first section dropped", "a=1\r\n[S]\r\nb=2", "[S]\r\nb=2\r\n\r\n"},
      {"blanks around the first = and the line trimmed", "[S]\n\t k \t=  v = w \x01\n",
       "[S]\r\nk=v = w\r\n\r\n"},
      {"comments and empty lines dropped", "[S]\n;x=1\n\n   \nb=2\n", "[S]\r\nb=2\r\n\r\n"},
      {"line without = kept", "[S]\n  just text  \n", "[S]\r\njust text\r\n\r\n"},
      {"section name trimmed", "[  Abc ]\nk=v", "[Abc]\r\nk=v\r\n\r\n"},
      {"CR, LF and CR LF", "[A]\rk=1\n[B]\r\nk=2\r", "[A]\r\nk=1\r\n\r\n[B]\r\nk=2\r\n\r\n"},
      {"[ without ] is a line", "[S]\n[x=1\n", "[S]\r\n[x=1\r\n\r\n"},
      {"empty section name", "[]\nk=v", "[]\r\nk=v\r\n\r\n"},
      {"NUL and high bytes survive", std::string("[S]\nk=a\0b\xFF", 10),
       std::string("[S]\r\nk=a\0b\xFF\r\n\r\n", 15)},
  };
  for (const Case& c : cases) {
    const IniFile ini = IniFile::FromText(c.text);
    EXPECT_EQ(ini.ToText(), c.written) << c.what;
    // Parsing the written form must give an equal object, so saving and loading again changes
    // nothing further.
    EXPECT_EQ(IniFile::FromText(ini.ToText()), ini) << c.what;
  }
}

TEST(IniFileText, MatchingIgnoresCaseAndUsesFirstOccurrence) {
  IniFile ini = IniFile::FromText(
      "[Prog]\nKey=1\nkey=2\n[PROG]\nOther=3\n[x]\nnokey\n=empty name\n");
  EXPECT_EQ(ini.Find("PROG", "KEY"), "1");
  EXPECT_EQ(ini.Find("prog", "Other"), std::nullopt) << "second section is not read";
  EXPECT_EQ(ini.Find("x", "nokey"), std::nullopt) << "a line without = has no key";
  EXPECT_EQ(ini.Find("x", ""), "empty name");
  EXPECT_EQ(ini.ReadString("missing", "k", "dflt"), "dflt");
  EXPECT_TRUE(ini.SectionExists("pRoG"));
  EXPECT_FALSE(ini.ValueExists("Prog", "none"));

  // The write replaces the first matching line as a whole, so the key takes the new spelling KEY
  // while the second line, key=2, stays. A new key goes to the end of the first matching section,
  // and a new section to the end of the file.
  ini.WriteString("PROG", "KEY", "9");
  ini.WriteString("PROG", "New", "n");
  ini.WriteString("Added", "a", "b");
  EXPECT_EQ(ini.ToText(),
            "[Prog]\r\nKEY=9\r\nkey=2\r\nNew=n\r\n\r\n[PROG]\r\nOther=3\r\n\r\n"
            "[x]\r\nnokey\r\n=empty name\r\n\r\n[Added]\r\na=b\r\n\r\n");
  EXPECT_EQ(ini.ReadSectionValues("prog"), (std::vector<std::string>{"KEY=9", "key=2", "New=n"}));
}

class IniFileDisk : public kxtest::SettingsTest {};

TEST_F(IniFileDisk, ReadsUtf8OrWindows1252AndWritesUtf8) {
  const std::filesystem::path file = root / "x.ini";
  struct Case {
    const char* what;
    std::string bytes;
    std::string value;
  };
  // The byte FC is u umlaut and 80 is the euro sign in Windows-1252. The literals are split before
  // "fung" because f is a hex digit and would be read as part of the escape.
  const Case cases[] = {
      {"UTF-8", "[S]\r\nk=Pr\xC3\xBC" "fung\r\n", "Pr\xFC" "fung"},
      {"UTF-8 with BOM", "\xEF\xBB\xBF[S]\nk=\xE2\x82\xAC", "\x80"},
      {"not UTF-8: Windows-1252", "[S]\nk=Pr\xFC" "fung", "Pr\xFC" "fung"},
  };
  for (const Case& c : cases) {
    WriteBytes(file, c.bytes);
    kx::IniFile ini(file);
    EXPECT_EQ(ini.Find("S", "k"), c.value) << c.what;
    ini.UpdateFile();
    EXPECT_EQ(kx::IniFile(file).Find("S", "k"), c.value) << c.what;
  }
  WriteBytes(file, "[S]\nk=\xFC");
  // No value was changed, yet UpdateFile still writes, so the single byte FC becomes the UTF-8
  // pair C3 BC.
  kx::IniFile(file).UpdateFile();
  EXPECT_EQ(ReadBytes(file), "[S]\r\nk=\xC3\xBC\r\n\r\n");
}

TEST_F(IniFileDisk, AbsentFileIsEmptyAndFolderIsAnError) {
  EXPECT_EQ(kx::IniFile(root / "none.ini").ToText(), "");
  // With round brackets this would declare a variable named root instead of opening the folder.
  EXPECT_THROW(kx::IniFile{root}, rtl::EFOpenError);
}

}  // namespace

// Typed reads and writes of the settings file: value, write-back and the
// published program variable per type, the writes' results, closing, the
// password coding and the routines on a caller's object.
#include "kxlib/settings/settings.h"

#include <gtest/gtest.h>

#include <climits>
#include <set>

#include "kxlib/base/kx_state.h"
#include "kxlib/settings/program_vars.h"
#include "kxlib/settings/settings_values.h"
#include "kxlib/str/str_names.h"
#include "kxlib/support/settings_fixture.h"

namespace {

using Opt = std::optional<std::string>;

// Checks the typed settings routines mostly through tables of cases: a stored text and a default
// go in, and the returned value, the text then on disk and often the published variable are
// compared. SettingsRead supplies the helpers for this, and a fresh parse of the file shows
// whether a default was written back. The later fixtures cover writes, closing and damaged files,
// the password coding, and the same reads on an IniFile owned by the caller.
class SettingsRead : public kxtest::SettingsTest {
 protected:
  // The settings file with key K of section PROGRAMM holding stored (or missing).
  void Store(const Opt& stored) {
    // A missing key still leaves section PROGRAMM in place, holding O=1. That keeps "key missing"
    // (nullopt) apart from "key present but empty", which is stored as "K=".
    SetIni(stored ? "[PROGRAMM]\r\nK=" + *stored + "\r\n\r\n" : "[PROGRAMM]\r\nO=1\r\n\r\n");
  }
  // Parses the file anew, so a value held in the open settings object alone would not be found.
  Opt OnDisk() const { return kx::IniFile(IniPath()).Find("PROGRAMM", "K"); }
  rtl::Variant Published() const {
    rtl::Variant v;
    EXPECT_TRUE(kx::WertVon("PROGRAMM.K", v));
    return v;
  }
};

// Text that is no 32-bit integer yields the default, which then replaces it on disk; a valid text
// keeps its spelling. Hexadecimal covers the full 32 bits, so $FFFFFFFF reads as -1, while
// $100000000 needs a 33rd bit and gives the default 3. In decimal, 2147483648 is one above INT_MAX
// and fails, but -2147483648 still fits.
TEST_F(SettingsRead, Integer) {
  struct Case {
    Opt stored;
    std::int32_t def;
    std::int32_t want;
    Opt after;
  } const cases[] = {
      {"abc", 4, 4, "4"},
      {std::nullopt, 4, 4, "4"},
      {"", 4, 4, "4"},
      {"7", 4, 7, "7"},
      {"-12", 4, -12, "-12"},
      {"$FFFFFFFF", 0, -1, "$FFFFFFFF"},
      {"$7fffffff", 0, INT_MAX, "$7fffffff"},
      {"$100000000", 3, 3, "3"},
      {"2147483648", 1, 1, "1"},
      {"-2147483648", 1, INT_MIN, "-2147483648"},
      {"1.5", 2, 2, "2"},
  };
  for (const Case& c : cases) {
    Store(c.stored);
    // The section is spelled "Programm" here but PROGRAMM in the file and in the published name,
    // so the lookup must ignore case.
    EXPECT_EQ(kx::ReadKXSIniInteger("Programm", "K", c.def, 0), c.want) << c.stored.value_or("-");
    EXPECT_EQ(OnDisk(), c.after) << c.stored.value_or("-");
    EXPECT_EQ(Published(), rtl::Variant(c.want));
  }
}

// Differs from the integer rules: unreadable text such as "abc" yields the default but stays on
// disk, and an empty value reads as 0 instead of the default. Comma and point are both accepted in
// stored text while the separator is a point. The separator shapes a default that is written back:
// 0.001 becomes "0,001" with a comma.
TEST_F(SettingsRead, Float) {
  struct Case {
    Opt stored;
    double def;
    char separator;
    double want;
    Opt after;
  } const cases[] = {
      {"1,5", 9, '.', 1.5, "1,5"},
      {"1.5", 9, '.', 1.5, "1.5"},
      {"", 9, '.', 0, ""},
      {"abc", 2, '.', 2, "abc"},
      {std::nullopt, 1e20, '.', 1e20, "1E20"},
      {"1E20", 1e20, '.', 1e20, "1E20"},
      {"-2,5e-3", 0, '.', -0.0025, "-2,5e-3"},
      {"+1,5E+1", 0, '.', 15, "+1,5E+1"},
      {",5", 0, '.', 0.5, ",5"},
      {std::nullopt, 0.001, ',', 0.001, "0,001"},
      {std::nullopt, 1.5, ',', 1.5, "1,5"},
      {std::nullopt, 20, ',', 20, "20"},
  };
  for (const Case& c : cases) {
    rtl::GlobalFormatSettings().DecimalSeparator = c.separator;
    Store(c.stored);
    EXPECT_DOUBLE_EQ(kx::ReadKXSIniFloat("PROGRAMM", "K", c.def, 0), c.want)
        << c.stored.value_or("-");
    EXPECT_EQ(OnDisk(), c.after) << c.stored.value_or("-");
  }
  Store(std::nullopt);
  kx::ReadKXSIniFloat("PROGRAMM", "K", 1e20, 0);
  // The default is now 0, so 1e20 can only come from the "1E20" written by the read before.
  EXPECT_DOUBLE_EQ(kx::ReadKXSIniFloat("PROGRAMM", "K", 0, 0), 1e20) << "read back its own default";
}

// The default counts only when the key is missing: "maybe" and an empty value both read as false
// although the default is true. The localized switch picks the words that are written, "nein"
// instead of "false", and does not stop "ja" from being understood when it is off.
TEST_F(SettingsRead, Boolean) {
  struct Case {
    bool localized;
    Opt stored;
    bool def;
    bool want;
    Opt after;
  } const cases[] = {
      {true, "nein", false, false, "nein"},
      {true, "false", false, false, "false"},
      {true, std::nullopt, false, false, "nein"},
      {false, std::nullopt, true, true, "true"},
      {false, "ja", false, true, "ja"},
      {false, "maybe", true, false, "maybe"},
      {false, "", true, false, ""},
  };
  for (const Case& c : cases) {
    kx::State().Str.uselocalizedBoolean = c.localized;
    Store(c.stored);
    EXPECT_EQ(kx::ReadKXSIniBoolean("PROGRAMM", "K", c.def, 1), c.want) << c.stored.value_or("-");
    EXPECT_EQ(OnDisk(), c.after) << c.stored.value_or("-");
    EXPECT_EQ(Published(), rtl::Variant(c.want));
  }
  kx::State().Str.uselocalizedBoolean = true;
  EXPECT_TRUE(kx::WriteKXSIniBoolean("PROGRAMM", "K", true));
  EXPECT_EQ(OnDisk(), "ja");
}

// An empty stored value is a value and beats the default "csv". A missing key with an empty
// default writes nothing, so no bare "K=" line appears. Stored "CSV" against the default "csv"
// keeps its own case.
TEST_F(SettingsRead, StringAndList) {
  struct Case {
    Opt stored;
    const char* def;
    std::string want;
    Opt after;
  } const cases[] = {
      {"CSV", "csv", "CSV", "CSV"},
      {"", "csv", "", ""},
      {std::nullopt, "csv", "csv", "csv"},
      {std::nullopt, "", "", std::nullopt},
      {"other", "csv", "other", "other"},
      {"a, \"b c\"", "", "a, \"b c\"", "a, \"b c\""},
  };
  for (const Case& c : cases) {
    Store(c.stored);
    EXPECT_EQ(kx::ReadKXSIniString("PROGRAMM", "K", c.def, 0), c.want) << c.stored.value_or("-");
    EXPECT_EQ(OnDisk(), c.after) << c.stored.value_or("-");
    EXPECT_EQ(Published(), rtl::Variant(c.want));
  }
  Store("\"a\",\"b c\",\"d\"");
  // The caller gets the items unquoted and joined by CR LF, while the published variable keeps the
  // quoted, comma-separated text.
  EXPECT_EQ(kx::ReadKXSIniList("PROGRAMM", "K", "", 0), "a\r\nb c\r\nd");
  EXPECT_EQ(Published(), rtl::Variant("\"a\",\"b c\",\"d\"")) << "lists publish their text";
}

// Stored variables such as $DATAPATH are expanded in the result but stay as they are on disk, and
// a default containing one is not written back. Parts that exist on disk take their real spelling:
// SUB becomes Sub, while the missing Neu is kept as given. Backslashes become slashes, and the
// drive path in the table is also rewritten on disk in that form.
TEST_F(SettingsRead, FileNameAndPath) {
  const std::string data = root.string() + "/daten";
  std::filesystem::create_directories(data + "/Sub");
  // The $DATAPATH and $APPPATH cases resolve through these variables, so both must be set before
  // the first read.
  kx::SetzeWert("PATH.Datapath", rtl::Variant(data), 1, 0);
  const std::string app = kx::State().Path.AppPath;
  kx::SetzeWert("PATH.AppPath", rtl::Variant(app), 1, 0);
  struct Case {
    Opt stored;
    std::string def;
    std::string want;
    Opt after;
  } const cases[] = {
      {"$DATAPATH\\Sub", "", data + "/Sub", "$DATAPATH\\Sub"},
      {"$DATAPATH\\SUB\\Neu", "", data + "/Sub/Neu", "$DATAPATH\\SUB\\Neu"},
      {std::nullopt, "$APPPATH\\x", app + "/x", std::nullopt},
      {std::nullopt, "/abs/x", "/abs/x", "/abs/x"},
      {"C:\\Prog\\X", "c:/prog/x", "C:/Prog/X", "C:/Prog/X"},
      {std::nullopt, "C:\\Office\\w.exe", "C:/Office/w.exe", "C:/Office/w.exe"},
      {"", "/abs/x", "", ""},
  };
  for (const Case& c : cases) {
    Store(c.stored);
    EXPECT_EQ(kx::ReadKXSIniFName("PROGRAMM", "K", c.def, 0), c.want) << c.def;
    EXPECT_EQ(OnDisk(), c.after) << c.def;
    EXPECT_EQ(Published(), rtl::Variant(c.want));
  }
  Store(std::nullopt);
  const std::string folder = root.string() + "/made/deep";
  // With true the read creates the missing folder along with its parent "made"; with false, below,
  // it just returns the path.
  EXPECT_EQ(kx::ReadKXSIniPath("programm", "K", folder, true, 0), folder);
  EXPECT_TRUE(std::filesystem::is_directory(folder));
  Store(std::nullopt);
  EXPECT_EQ(kx::ReadKXSIniPath("programm", "K", root.string() + "/not", false, 0),
            root.string() + "/not");
  EXPECT_FALSE(std::filesystem::exists(root / "not"));
}

// The low byte is red and the high one blue, so clRed is 0x0000FF and clBlue 0xFF0000. A default
// is written by name if it has one, otherwise as eight hex digits: 0x123456 becomes "$00123456".
// Readable text keeps its spelling, even "255" or "CLBLUE". Unknown names and numbers beyond 32
// bits, such as 99999999999, are replaced by the default.
TEST_F(SettingsRead, Colour) {
  struct Case {
    Opt stored;
    kx::TColor def;
    kx::TColor want;
    Opt after;
  } const cases[] = {
      {std::nullopt, 0x0000FF, 0x0000FF, "clRed"},
      {"clBlue", 0, 0xFF0000, "clBlue"},
      {"CLBLUE", 0, 0xFF0000, "CLBLUE"},
      {"255", 0, 255, "255"},
      {"xyz", 0x0000FF, 0x0000FF, "clRed"},
      {"$00FF0000", 0, 0xFF0000, "$00FF0000"},
      {std::nullopt, 0x123456, 0x123456, "$00123456"},
      {std::nullopt, -16777208, -16777208, "clWindowText"},
      {"clWindowText", 0, -16777208, "clWindowText"},
      {"99999999999", 7, 7, "$00000007"},
  };
  for (const Case& c : cases) {
    Store(c.stored);
    EXPECT_EQ(kx::ReadKXSIniColor("PROGRAMM", "K", c.def, 0), c.want) << c.stored.value_or("-");
    EXPECT_EQ(OnDisk(), c.after) << c.stored.value_or("-");
  }
}

TEST_F(SettingsRead, BoundsRectAndPoint) {
  Store(std::nullopt);
  const std::string boundsKey = kx::checkname("Haupt Form") + ".bounds";
  // With no stored bounds the result is all zeros, not the rectangle passed in, and these zeros
  // are written and published.
  EXPECT_EQ(kx::ReadKXSINIBounds("Haupt Form", {1, 2, 3, 4}, 5), (kx::TRect{0, 0, 0, 0}));
  EXPECT_EQ(kx::IniFile(IniPath()).Find("FORMS", boundsKey), "0,0,0,0");
  rtl::Variant v;
  EXPECT_TRUE(kx::WertVon("FORMS." + boundsKey, v));

  EXPECT_TRUE(kx::WriteKXSINIBounds("Haupt Form", {10, -20, 300, 400}));
  EXPECT_EQ(kx::ReadKXSINIBounds("Haupt Form", {}, 0), (kx::TRect{10, -20, 300, 400}));

  EXPECT_TRUE(kx::WriteKXSINIRect("programm", "K", {1, 2, 3, 4}));
  EXPECT_EQ(OnDisk(), "1,2,3,4");
  Store("5,x,,8,9");
  // Fields are taken by position: "x" and the empty field count as 0, the fourth is 8, and the
  // surplus 9 is ignored.
  EXPECT_EQ(kx::ReadKXSINIRect("PROGRAMM", "K", {}, 0), (kx::TRect{5, 0, 0, 8}));
  Store(std::nullopt);
  // Unlike the bounds above, a missing point returns the default passed in and stores it.
  EXPECT_EQ(kx::ReadKXSINIPoint("PROGRAMM", "K", 3, -4, 0), (kx::TPoint{3, -4}));
  EXPECT_EQ(OnDisk(), "3,-4");
}

class SettingsWrite : public kxtest::SettingsTest {};

// One section results from three spellings, written in capitals, with its keys in the order of the
// writes. The last argument of the float write is the number of decimals: 1.5 with 3 gives
// "1,500", and -2.25 with 0 gives "-2".
TEST_F(SettingsWrite, WritesGoToDiskAtOnce) {
  rtl::GlobalFormatSettings().DecimalSeparator = ',';
  EXPECT_TRUE(kx::WriteKXSIniSTring("neu", "s", "Text"));
  EXPECT_TRUE(kx::WriteKXSIniInteger("NEU", "i", -5));
  EXPECT_TRUE(kx::WriteKXSIniColor("Neu", "c", 0x00FF00));
  EXPECT_TRUE(kx::WriteKXSIniBoolean("neu", "b", false));
  EXPECT_TRUE(kx::WriteKXSIniFloat("neu", "f", 1.5, 3));
  EXPECT_TRUE(kx::WriteKXSIniFloat("neu", "g", -2.25, 0));
  EXPECT_EQ(ReadBytes(IniPath()),
            "[NEU]\r\ns=Text\r\ni=-5\r\nc=clLime\r\nb=false\r\nf=1,500\r\ng=-2\r\n\r\n");
  // A newly created settings file is readable and writable by its owner alone.
  EXPECT_EQ(std::filesystem::status(IniPath()).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  rtl::Variant v;
  EXPECT_FALSE(kx::WertVon("NEU.s", v)) << "writes publish nothing";
}

TEST_F(SettingsWrite, KeepsModeOfAnExistingFile) {
  SetIni("[A]\r\nk=1\r\n\r\n");
  // 0640 differs from the mode a new file gets, so the check fails if a write replaces the file
  // without carrying its mode over.
  std::filesystem::permissions(IniPath(), std::filesystem::perms(0640));
  EXPECT_TRUE(kx::WriteKXSIniInteger("A", "k", 2));
  EXPECT_EQ(std::filesystem::status(IniPath()).permissions() & std::filesystem::perms::all,
            std::filesystem::perms(0640));
}

TEST_F(SettingsWrite, UnwritableConfigFolder) {
  // A Config "folder" below a plain file cannot be created, not even by root.
  WriteBytes(root / "plain", "x");
  kx::Folders& p = kx::State().Path;
  p.Configpath = (root / "plain" / "Config").string();
  p.DORUZEIniFilename = p.Configpath + "/VELMORAN.INI";
  EXPECT_FALSE(kx::WriteKXSIniSTring("A", "k", "v"));
  EXPECT_FALSE(kx::WriteKXSINIRect("A", "r", {}));
  // The read still delivers its default although the write-back cannot reach the disk, and it
  // shows no message. The failure is reported by the close below.
  EXPECT_EQ(kx::ReadKXSIniInteger("A", "i", 4, 0), 4);
  EXPECT_TRUE(ui->lines.empty());
  kx::CloseKXSIni();
  EXPECT_EQ(ui->lines,
            std::vector<std::string>{"confirmation: Fehler beim Schliessen von " + p.DORUZEIniFilename});
}

TEST_F(SettingsWrite, CloseWritesNothingNewAndComplainsWhenNothingIsOpen) {
  // Line feeds alone and blanks around "=" would change if the object were written out again, so
  // equal bytes prove that the close wrote nothing.
  SetIni("[A]\nk = 1\n");
  EXPECT_EQ(kx::ReadKXSIniInteger("A", "k", 0, 0), 1);
  const std::string before = ReadBytes(IniPath());
  kx::CloseKXSIni();
  EXPECT_EQ(ReadBytes(IniPath()), before) << "the disk already held the object";
  EXPECT_TRUE(ui->lines.empty());
  EXPECT_FALSE(kx::State().Settings.File.has_value());
  kx::UpdateKXSIni();
  EXPECT_EQ(ui->lines, std::vector<std::string>{"confirmation: Fehler beim Schliessen von " +
                                                kx::State().Path.DORUZEIniFilename});
}

TEST_F(SettingsWrite, UnreadableSettingsFileReportsOpenError) {
  // A folder in the place of the file makes reading fail, whatever rights the test runs with.
  std::filesystem::create_directory(IniPath());
  EXPECT_EQ(kx::ReadKXSIniString("A", "k", "d", 0), "d");
  ASSERT_FALSE(ui->lines.empty());
  // The literal is split because the hex escape would otherwise take in the two letters f that
  // follow.
  EXPECT_EQ(ui->lines[0], "information: Fehler beim \xD6" "ffnen von " +
                              kx::State().Path.DORUZEIniFilename);
}

TEST_F(SettingsWrite, DamagedSettingsFileIsReadByTheTextRules) {
  // The explicit length keeps the zero bytes; without it the string would end before its first
  // character.
  std::string junk("\0\xFF\xFE[S]\0\n\xC3\x28=\x80\r", 14);
  junk += std::string(1 << 20, 'y') + "\n[S]\nk=1\n";
  SetIni(junk);
  EXPECT_EQ(kx::ReadKXSIniInteger("S", "k", 5, 0), 1);
  EXPECT_EQ(kx::ReadKXSIniInteger("S", "new", 5, 0), 5);
  EXPECT_TRUE(ui->lines.empty());
  // Damaged lines and the line of a million characters are gone after the write-back. What remains
  // is the section with its old key and the new one.
  EXPECT_EQ(kx::IniFile(IniPath()).ToText(), "[S]\r\nk=1\r\nnew=5\r\n\r\n");
}

TEST_F(SettingsWrite, PasswordRoundTripAndWriteBack) {
  const std::string secret = std::string("Geheim \xFC\x01\xFF", 10);
  EXPECT_TRUE(kx::WriteKXSIniPassword("PW", "p", secret));
  const Opt first = kx::IniFile(IniPath()).Find("PW", "p");
  EXPECT_EQ(kx::ReadKXSIniPassword("pw", "p", ""), secret);
  EXPECT_TRUE(kx::WriteKXSIniPassword("PW", "p", secret));
  // Writing the same password twice must give different texts, as each byte is preceded by a
  // random character.
  EXPECT_NE(kx::IniFile(IniPath()).Find("PW", "p"), first) << "random fillers";
  rtl::Variant v;
  EXPECT_FALSE(kx::WertVon("PW.p", v)) << "password reads publish nothing";

  // A stored text decoding to the default (ignoring case) is written back unchanged.
  SetIni("[PW]\r\nq=x61" "~62\r\n\r\n");
  // The groups x61 and ~62 decode to "a" and "b". The result matches the default "AB" apart from
  // case, and the stored fillers must survive.
  EXPECT_EQ(kx::ReadKXSIniPassword("PW", "q", "AB"), "ab");
  EXPECT_EQ(kx::IniFile(IniPath()).Find("PW", "q"), "x61~62");
  // A missing key yields the decoding of the default text and writes nothing.
  EXPECT_EQ(kx::ReadKXSIniPassword("PW", "none", "abc"), "\xBC");
  EXPECT_FALSE(kx::IniFile(IniPath()).ValueExists("PW", "none"));
}

// Each byte is coded as a filler character and two hex digits, so "x41" gives "A". A missing or
// invalid digit counts as 0: "x4" and "x4G" both give 0x40, which is "@". A lone filler at the
// end, as in "x41y", adds a zero byte.
TEST(SettingsPassword, Coding) {
  struct Case {
    const char* coded;
    std::string plain;
  } const cases[] = {
      {"", ""},
      {"x41", "A"},
      {"x4a", "J"},
      {"x4", "@"},
      {"x4G", "@"},
      {"x41y", std::string("A\0", 2)},
      {"~FF!00", std::string("\xFF\0", 2)},
  };
  for (const Case& c : cases) EXPECT_EQ(kx::DecodeIniPassword(c.coded), c.plain) << c.coded;

  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  std::set<char> fillers;
  // 10000 / 256 + 1 makes 40 rounds of 256 bytes, which is 10240 fillers.
  for (int i = 0; i < 10000 / 256 + 1; ++i) {
    const std::string coded = kx::EncodeIniPassword(all);
    ASSERT_EQ(coded.size(), 3 * all.size());
    EXPECT_EQ(kx::DecodeIniPassword(coded), all);
    for (std::size_t g = 0; g < coded.size(); g += 3) {
      const auto filler = static_cast<unsigned char>(coded[g]);
      EXPECT_GE(filler, 33);
      EXPECT_LE(filler, 126);
      fillers.insert(coded[g]);
      EXPECT_NE(std::string("0123456789ABCDEF").find(coded[g + 1]), std::string::npos);
    }
  }
  // The range 33 to 126 holds 94 characters. With over ten thousand draws an even choice meets
  // nearly all of them, so 80 leaves ample room.
  EXPECT_GT(fillers.size(), 80u) << "fillers spread over the range";
}

class SettingsObject : public kxtest::SettingsTest {};

TEST_F(SettingsObject, ReadsOnACallersObject) {
  const std::filesystem::path file = root / "own.ini";
  // The blanks around "Wert" are trimmed by the read, and "abc" is there to force an integer
  // write-back.
  WriteBytes(file, "[OWN]\r\ns=  Wert  \r\ni=abc\r\nf=2,5\r\nb=ja\r\nl=a,b\r\n\r\n");
  kx::IniFile ini(file);
  EXPECT_EQ(kx::ReadIniString(&ini, "own", "s", "x"), "Wert");
  EXPECT_EQ(kx::ReadIniInteger(&ini, "own", "i", 3), 3);
  EXPECT_DOUBLE_EQ(kx::ReadIniFloat(&ini, "own", "f", 0), 2.5);
  EXPECT_TRUE(kx::ReadIniBoolean(&ini, "own", "b", false));
  EXPECT_EQ(kx::ReadIniList(&ini, "own", "l", ""), "a\r\nb");
  EXPECT_EQ(kx::ReadIniString(&ini, "own", "new", "Neu"), "Neu");
  EXPECT_EQ(kx::IniFile(file).Find("OWN", "i"), "3") << "write-backs reach the object's file";
  EXPECT_EQ(kx::IniFile(file).Find("OWN", "new"), "Neu");
  rtl::Variant v;
  // Reads on a caller's object leave the program variables alone, in contrast to the KXSIni reads.
  EXPECT_FALSE(kx::WertVon("OWN.s", v));

  // Without an object, strings and lists come back empty and ignore the default, while numbers and
  // booleans return it.
  EXPECT_EQ(kx::ReadIniString(nullptr, "a", "b", "c"), "");
  EXPECT_EQ(kx::ReadIniList(nullptr, "a", "b", "c"), "");
  EXPECT_EQ(kx::ReadIniInteger(nullptr, "a", "b", 7), 7);
  EXPECT_TRUE(kx::ReadIniBoolean(nullptr, "a", "b", true));
  EXPECT_DOUBLE_EQ(kx::ReadIniFloat(nullptr, "a", "b", 1.25), 1.25);
}

}  // namespace

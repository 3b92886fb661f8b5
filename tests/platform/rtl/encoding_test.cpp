// Tests of the Windows-1252 <-> UTF-8/UTF-16 conversions and the text-file
// reader and writer (working in a fresh folder per test).
#include "rtl/encoding.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <random>

#include "rtl/exceptions.h"
#include "rtl/strutils.h"

namespace rtl {
namespace {

using namespace std::string_literals;
namespace fs = std::filesystem;

std::string AllBytes() {
  std::string s;
  for (int b = 0; b < 256; ++b) s.push_back(static_cast<char>(b));
  return s;
}

TEST(Encoding, EveryByteSurvivesUtf8AndUtf16) {
  for (int b = 0; b < 256; ++b) {
    const std::string one(1, static_cast<char>(b));
    const std::string utf8 = cp1252ToUtf8(one);
    EXPECT_TRUE(isValidUtf8(utf8)) << b;
    EXPECT_EQ(utf8ToCp1252(utf8), one) << b;
    EXPECT_EQ(utf16ToCp1252(cp1252ToUtf16(one)), one) << b;
    EXPECT_EQ(codePointToCp1252(cp1252ToCodePoint(static_cast<unsigned char>(b))), one[0]) << b;
  }
  const std::string all = AllBytes();
  EXPECT_EQ(utf8ToCp1252(cp1252ToUtf8(all)), all);
  EXPECT_EQ(utf16ToCp1252(cp1252ToUtf16(all)), all);
}

TEST(Encoding, KnownCharacters) {
  struct Case {
    std::string cp1252;
    std::string utf8;
    std::u16string utf16;
  };
  const Case cases[] = {
      {"A", "A", u"A"},
      {"\0"s, "\0"s, u"\0"s},
      {"\x80", "\xE2\x82\xAC", u"\u20AC"},         // euro sign
      {"\x81", "\xC2\x81", u"\u0081"},             // unassigned bytes map to C1 controls
      {"\x9D", "\xC2\x9D", u"\u009D"},
      {"\x9F", "\xC5\xB8", u"\u0178"},             // Y with diaeresis
      {"\xE4", "\xC3\xA4", u"\u00E4"},             // Latin-1 half is 1:1
      {"\xFF", "\xC3\xBF", u"\u00FF"},
      {"Pr\xFC" "f", "Pr\xC3\xBC" "f", u"Pr\u00FC" "f"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(cp1252ToUtf8(c.cp1252), c.utf8);
    EXPECT_EQ(utf8ToCp1252(c.utf8), c.cp1252);
    EXPECT_EQ(cp1252ToUtf16(c.cp1252), c.utf16);
    EXPECT_EQ(utf16ToCp1252(c.utf16), c.cp1252);
  }
}

TEST(Encoding, Utf8WithoutCp1252FormOrInvalid) {
  struct Case {
    std::string utf8;
    std::string cp1252;
    bool valid;
  };
  const Case cases[] = {
      {"", "", true},
      {"\xE2\x86\x92", "?", true},             // arrow: not in 1252
      {"\xC2\x80", "?", true},                 // U+0080: 0x80 is the euro sign
      {"\xF0\x9F\x98\x80", "?", true},         // beyond the BMP
      {"\x80", "?", false},                    // lone continuation byte
      {"\x80\xBF", "??", false},               // each stray byte on its own
      {"\xE2\x82", "?", false},                // truncated at the end
      {"\xE2\x82" "A", "?A", false},           // truncated before ASCII
      {"\xF0\x9F\x98" "\xE4", "??", false},    // truncated, then a 1252 byte
      {"\xC0\xAF", "?", false},                // overlong '/'
      {"\xE0\x80\xAF", "?", false},            // overlong, three bytes
      {"\xED\xA0\x80", "?", false},            // surrogate
      {"\xF4\x90\x80\x80", "?", false},        // above U+10FFFF
      {"\xF7\xBF\xBF\xBF", "?", false},
      {"\xF8\x88\x80\x80\x80", "?????", false},  // five-byte forms do not exist
      {"\xFF", "?", false},
      {"a\xC3\xA4" "b\xFE" "c", "a\xE4" "b?c", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(utf8ToCp1252(c.utf8), c.cp1252) << testing::PrintToString(c.utf8);
    EXPECT_EQ(isValidUtf8(c.utf8), c.valid) << testing::PrintToString(c.utf8);
  }
}

TEST(Encoding, Utf16WithoutCp1252FormOrUnpaired) {
  struct Case {
    std::u16string utf16;
    std::string cp1252;
  };
  const Case cases[] = {
      {u"\u2192", "?"},
      {u"\U0001F600", "?"},                       // a pair is one character
      {std::u16string{0xD800} + u"A", "?A"},      // unpaired high surrogate
      {std::u16string{0xDC00}, "?"},              // unpaired low surrogate
      {std::u16string{0xDE00, 0xD83D}, "??"},     // pair in the wrong order
      {std::u16string{0xD83D}, "?"},              // high surrogate at the end
  };
  for (const Case& c : cases) EXPECT_EQ(utf16ToCp1252(c.utf16), c.cp1252);
  EXPECT_EQ(codePointToCp1252(0x110000), '?');
  EXPECT_EQ(codePointToCp1252(0xFFFFFFFF), '?');
}

class TextFileTest : public testing::Test {
 protected:
  void SetUp() override {
    std::random_device rd;
    dir_ = fs::temp_directory_path() / ("rtl_encoding_" + IntToHex(rd(), 8));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  void WriteRaw(const fs::path& p, const std::string& bytes) {
    std::ofstream(p, std::ios::binary) << bytes;
  }
  std::string ReadRaw(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }

  fs::path dir_;
};

TEST_F(TextFileTest, WritesUtf8WithoutBomAndReadsBack) {
  const fs::path file = dir_ / "all.txt";
  writeTextFile(file, AllBytes());
  EXPECT_EQ(ReadRaw(file), cp1252ToUtf8(AllBytes()));
  EXPECT_EQ(readTextFile(file), AllBytes());
}

TEST_F(TextFileTest, ReadsUtf8WithOrWithoutBomElseCp1252) {
  struct Case {
    std::string raw;
    std::string text;
  };
  const Case cases[] = {
      {"", ""},
      {"\xEF\xBB\xBF", ""},
      {"Pr\xC3\xBC" "f", "Pr\xFC" "f"},
      {"\xEF\xBB\xBF" "Pr\xC3\xBC" "f\r\n", "Pr\xFC" "f\r\n"},
      {"Pr\xFC" "f", "Pr\xFC" "f"},                  // not UTF-8: the bytes themselves
      {"\xC3\xA4 und \xE4", "\xC3\xA4 und \xE4"},    // one invalid byte spoils the whole file
      {"\xEF\xBB\xBF\xE4", "\xEF\xBB\xBF\xE4"},      // BOM kept when the rest is not UTF-8
  };
  const fs::path file = dir_ / "in.txt";
  for (const Case& c : cases) {
    WriteRaw(file, c.raw);
    EXPECT_EQ(readTextFile(file), c.text) << testing::PrintToString(c.raw);
  }
}

TEST_F(TextFileTest, ReplacesExistingFileAndLeavesNoTemporaryFile) {
  const fs::path file = dir_ / "settings.ini";
  WriteRaw(file, "old content that is longer than the new one");
  writeTextFile(file, "neu");
  EXPECT_EQ(ReadRaw(file), "neu");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

TEST_F(TextFileTest, ErrorsNameTheFileInCp1252) {
  const fs::path missing = dir_ / "gr\xC3\xBC\xC3\x9F.txt";
  try {
    readTextFile(missing);
    FAIL() << "no exception";
  } catch (const EFOpenError& e) {
    EXPECT_EQ(e.Message(), "Datei " + utf8ToCp1252(missing.string()) + " kann nicht ge\xF6" "ffnet werden");
    EXPECT_NE(e.Message().find("gr\xFC\xDF.txt"), std::string::npos);
  }
  EXPECT_THROW(readTextFile(dir_), EFOpenError);

  const fs::path noFolder = dir_ / "missing" / "x.txt";
  try {
    writeTextFile(noFolder, "x");
    FAIL() << "no exception";
  } catch (const EFCreateError& e) {
    EXPECT_EQ(e.Message(), "Datei " + noFolder.string() + " kann nicht erstellt werden");
  }
  // A directory cannot be replaced; the temporary file is cleaned up.
  fs::create_directory(dir_ / "sub");
  EXPECT_THROW(writeTextFile(dir_ / "sub", "x"), EFCreateError);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

}  // namespace
}  // namespace rtl

// Windows-1252 case mapping, the linguistic order and the case-insensitive
// search of the Ansi* routines.
#include "rtl/ansi_case.h"

#include <gtest/gtest.h>

#include <string>

namespace rtl {
namespace {

TEST(AnsiCase, MapsTheLettersOfTheCodePage) {
  EXPECT_EQ(AnsiUpperCase("abc \xE4\xF6\xFC \x9A\x9C\x9E\xFF \xE0\xFE"), "ABC \xC4\xD6\xDC \x8A\x8C\x8E\x9F \xC0\xDE");
  EXPECT_EQ(AnsiLowerCase("ABC \xC4\xD6\xDC \x8A\x8C\x8E\x9F \xC0\xDE"), "abc \xE4\xF6\xFC \x9A\x9C\x9E\xFF \xE0\xFE");
  // No case partner in the code page: sharp s, micro, the multiplication and division signs.
  EXPECT_EQ(AnsiUpperCase("\xDF\xB5\xF7"), "\xDF\xB5\xF7");
  EXPECT_EQ(AnsiLowerCase("\xD7\xDF"), "\xD7\xDF");
  // Every byte survives a round trip through its partner.
  for (int b = 0; b < 256; ++b) {
    const char c = static_cast<char>(b);
    if (AnsiUpCase(c) != c) {
      EXPECT_EQ(AnsiLoCase(AnsiUpCase(c)), c) << b;
    }
  }
}

TEST(AnsiCase, ComparesLikeADictionary) {
  struct Case {
    std::string a;
    std::string b;
    int str;   // sign of AnsiCompareStr
    int text;  // sign of AnsiCompareText
  };
  const Case cases[] = {
      {"a", "B", -1, -1},            // letters before case
      {"a", "A", -1, 0},             // lower case first, equal ignoring case
      {"\xE4pfel", "Apfel", 1, 1},   // the accent decides after the letters
      {"\xE4pfel", "Birne", -1, -1}, // 'ä' sorts with 'a'
      {"\xC4" "c", "ab", 1, 1},      // letters of the whole text before accents
      {"\xE9t\xE9", "\xC9T\xC9", -1, 0},
      {"1", "a", -1, -1},            // digits before letters
      {"_", "0", -1, -1},            // symbols before digits
      {"ab", "abc", -1, -1},
      {"", "", 0, 0},
  };
  const auto sign = [](int v) { return (v > 0) - (v < 0); };
  for (const Case& c : cases) {
    EXPECT_EQ(sign(AnsiCompareStr(c.a, c.b)), c.str) << c.a << " / " << c.b;
    EXPECT_EQ(sign(AnsiCompareStr(c.b, c.a)), -c.str) << c.b << " / " << c.a;
    EXPECT_EQ(sign(AnsiCompareText(c.a, c.b)), c.text) << c.a << " / " << c.b;
    EXPECT_EQ(AnsiSameText(c.a, c.b), c.text == 0) << c.a << " / " << c.b;
  }
}

TEST(AnsiCase, OnlyEqualTextsCompareEqualWithCase) {
  for (int x = 0; x < 256; ++x) {
    for (int y = x + 1; y < 256; ++y) {
      const std::string a(1, static_cast<char>(x));
      const std::string b(1, static_cast<char>(y));
      ASSERT_NE(AnsiCompareStr(a, b), 0) << x << " " << y;
    }
  }
}

TEST(AnsiCase, PosTextFindsThroughTheCaseTables) {
  struct Case {
    std::string sub;
    std::string s;
    std::size_t offset;
    std::size_t want;
  };
  const Case cases[] = {
      {"\xC9", "caf\xE9", 1, 4},            // 'É' in "café"
      {"CAF\xC9", "un caf\xE9", 1, 4},
      {"\x8A", "\x9A\x8A", 2, 2},            // from the offset on
      {"\xE9", "caf\xE9 \xC9t\xE9", 5, 6},
      {"\xC4", "Apfel", 1, 0},              // accents count
      {"\xDF", "STRASSE", 1, 0},            // 'ß' has no upper case
      {"", "abc", 1, 0},                     // empty needle
      {"abcd", "abc", 1, 0},                 // needle longer than the text
      {"b", "abc", 0, 0},
      {"c", "abc", 4, 0},                    // offset past the text
      {"", "", 1, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(AnsiPosText(c.sub, c.s, c.offset), c.want) << c.sub << " in " << c.s;
  EXPECT_EQ(AnsiPosText("\xE4", "\xC4"), 1u) << "offset 1 when left out";
}

}  // namespace
}  // namespace rtl

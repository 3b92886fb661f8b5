// Tests of the basic text routines: ASCII-only case folding, trimming of
// codes 0..32, comparisons, 1-based searching and Copy's range clamping.
#include "rtl/strutils.h"

#include <gtest/gtest.h>

#include <limits>

namespace rtl {
namespace {

using namespace std::string_literals;

TEST(StrUtils, CaseFoldingTouchesAsciiOnly) {
  // The s suffix keeps the trailing zero byte in the string. The literal is split after \xFF
  // because a hex escape swallows every hex digit that follows it.
  const std::string mixed = "aZ\xE4\xC4\xFF" "0_\0"s;
  EXPECT_EQ(UpperCase(mixed), "AZ\xE4\xC4\xFF" "0_\0"s);
  EXPECT_EQ(LowerCase(mixed), "az\xE4\xC4\xFF" "0_\0"s);
  EXPECT_TRUE(SameText("Stra\xDF" "e", "STRA\xDF" "E"));
  // These two bytes are the lower and upper case of one letter in Latin-1, yet they stay different
  // because bytes above 127 are not folded.
  EXPECT_FALSE(SameText("\xE4", "\xC4"));
  EXPECT_FALSE(SameText("a", "a "));
}

TEST(StrUtils, TrimRemovesCodesUpTo32) {
  struct Case {
    std::string in, both, left, right;
  };
  const Case cases[] = {
      {"", "", "", ""},
      {" \t\r\n\0\x1F"s, "", "", ""},
      {"\0 a b \x1F"s, "a b", "a b \x1F", "\0 a b"s},
      {"\x7F" "a\xA0", "\x7F" "a\xA0", "\x7F" "a\xA0", "\x7F" "a\xA0"},  // DEL, NBSP stay
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Trim(c.in), c.both);
    EXPECT_EQ(TrimLeft(c.in), c.left);
    EXPECT_EQ(TrimRight(c.in), c.right);
  }
}

TEST(StrUtils, Comparisons) {
  struct Case {
    std::string a, b;
    int str, text;  // signs of CompareStr and CompareText
  };
  const Case cases[] = {
      {"", "", 0, 0},
      {"a", "A", 1, 0},
      {"a", "ab", -1, -1},
      {"_", "a", -1, 1},       // text comparison folds to upper case: '_' > 'A'
      {"\xE4", "z", 1, 1},     // bytes compare unsigned
      {"a\0"s, "a", 1, 1},
  };
  // Reduces a result to -1, 0 or 1, so the rows fix its sign but not its size.
  const auto sign = [](int v) { return (v > 0) - (v < 0); };
  for (const Case& c : cases) {
    EXPECT_EQ(sign(CompareStr(c.a, c.b)), c.str) << c.a << " " << c.b;
    EXPECT_EQ(sign(CompareText(c.a, c.b)), c.text) << c.a << " " << c.b;
    // Swapping the arguments must flip the sign, while equal texts stay at 0.
    EXPECT_EQ(sign(CompareStr(c.b, c.a)), -c.str);
  }
}

TEST(StrUtils, PosAndPosText) {
  struct Case {
    std::string sub, s;
    std::size_t offset, pos, posText;
  };
  // Results count from the start of the text, not from the offset: "b" in "abcb" from 3 is 4. Zero
  // means not found, which also covers an empty sub and an offset of 0 or past the end. With the
  // largest offset, adding a length would wrap around to a small number.
  const Case cases[] = {
      {"b", "abcb", 1, 2, 2},
      {"b", "abcb", 3, 4, 4},
      {"B", "abcb", 1, 0, 2},
      {"", "abc", 1, 0, 0},
      {"abcd", "abc", 1, 0, 0},
      {"a", "abc", 0, 0, 0},
      {"c", "abc", 4, 0, 0},
      {"c", "abc", std::numeric_limits<std::size_t>::max(), 0, 0},
      {"\0"s, "a\0"s, 1, 2, 2},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Pos(c.sub, c.s, c.offset), c.pos) << c.sub << " in " << c.s << " from " << c.offset;
    EXPECT_EQ(PosText(c.sub, c.s, c.offset), c.posText) << c.sub << " in " << c.s;
  }
}

TEST(StrUtils, CopyClampsToTheText) {
  constexpr long long kMax = std::numeric_limits<long long>::max();
  constexpr long long kMin = std::numeric_limits<long long>::min();
  struct Case {
    long long index, count;
    std::string result;
  };
  // An index below 1 acts as 1 without shortening the count, so (0, 2) gives "ab" and not "a". In
  // (3, kMax) the sum of index and count would overflow.
  const Case cases[] = {
      {1, 3, "abc"},   {2, 2, "bc"},  {0, 2, "ab"},    {-5, 2, "ab"}, {5, 1, "e"},
      {6, 1, ""},      {3, 0, ""},    {3, -1, ""},     {3, kMax, "cde"},
      {kMin, kMax, "abcde"}, {kMax, kMax, ""}, {1, kMin, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(Copy("abcde", c.index, c.count), c.result) << c.index << "," << c.count;
}

TEST(StrUtils, IntegerTexts) {
  EXPECT_EQ(IntToStr(0), "0");
  EXPECT_EQ(IntToStr(-42), "-42");
  EXPECT_EQ(IntToStr(std::numeric_limits<long long>::min()), "-9223372036854775808");
  EXPECT_EQ(IntToStr(std::numeric_limits<long long>::max()), "9223372036854775807");
  EXPECT_EQ(IntToHex(0, 0), "0");
  EXPECT_EQ(IntToHex(255, 4), "00FF");
  EXPECT_EQ(IntToHex(0x1ABC, 2), "1ABC");  // never cut
  // A negative number shows its 64-bit two's complement pattern, hence 16 digits although only 2
  // are asked for.
  EXPECT_EQ(IntToHex(-1, 2), "FFFFFFFFFFFFFFFF");
  EXPECT_EQ(IntToHex(1, -5), "1");
}

}  // namespace
}  // namespace rtl

// Character-level routines (StringOfChar, quoting, delimiters) and line
// routines (WrapText, AdjustLineBreaks).
#include <gtest/gtest.h>

#include <string>

#include "rtl/str_chars.h"
#include "rtl/text_lines.h"

namespace rtl {
namespace {

TEST(StrChars, RepeatQuoteAndDelimiters) {
  EXPECT_EQ(StringOfChar('-', 3), "---");
  EXPECT_EQ(StringOfChar('-', 0), "");
  EXPECT_EQ(StringOfChar('-', -5), "");

  EXPECT_EQ(AnsiQuotedStr("it's", '\''), "'it''s'");
  EXPECT_EQ(AnsiQuotedStr("", '"'), "\"\"");
  struct Dequote {
    const char* s;
    const char* expected;
  };
  // Only a text with both an opening and a closing quote is changed, and whatever follows the
  // closing quote is dropped. In "''''" the outer quotes go and the doubled inner pair becomes
  // one.
  const Dequote dequotes[] = {
      {"'it''s'", "it's"}, {"''", ""},          {"'abc'def", "abc"},
      {"abc", "abc"},      {"'unclosed", "'unclosed"}, {"'", "'"},
      {"", ""},            {"''''", "'"},
  };
  for (const Dequote& d : dequotes) EXPECT_EQ(AnsiDequotedStr(d.s, '\''), d.expected) << d.s;
  EXPECT_EQ(AnsiDequotedStr("\"a\"", '\''), "\"a\"");

  EXPECT_TRUE(IsDelimiter("/.", "a/b", 2));
  EXPECT_FALSE(IsDelimiter("/.", "a/b", 1));
  // The index is 1-based, so 0 and 4 lie just outside the three characters of "a/b".
  for (long long out : {0LL, -1LL, 4LL}) EXPECT_FALSE(IsDelimiter("/.", "a/b", out)) << out;
  EXPECT_EQ(LastDelimiter("/.", "a/b.c/d"), 6u);
  EXPECT_EQ(LastDelimiter("/.", "abc"), 0u);
  EXPECT_EQ(LastDelimiter("", "a/b"), 0u);
}

TEST(WrapText, BreaksAfterTheLastBreakCharacterBeforeTheLimit) {
  struct Case {
    const char* line;
    const char* breakChars;
    int maxCol;
    const char* expected;
  };
  // The "|" marks each inserted break. The break character stays at the end of its line, so "The
  // quick " fills exactly 10 columns. Limit 0 breaks after each break character that has text
  // behind it, and a word longer than the limit is left whole.
  const Case cases[] = {
      {"aa.bb e-ff", ". \t-", 5, "aa.|bb e-|ff"},
      {"aa.bb e-ff", ". \t-", 0, "aa.|bb |e-|ff"},
      {"aa.bb e-ff", ". \t-", 10, "aa.bb e-ff"},
      {"The quick brown fox", " ", 10, "The quick |brown fox"},
      {"averyverylongword and more", " ", 5, "averyverylongword |and |more"},
      {"say 'a b c d' now", " ", 6, "say |'a b c d' |now"},  // quoted text stays whole
      {"ab cd\nef gh ij", " ", 5, "ab cd\nef |gh ij"},      // a break in the text restarts the count
      {"", " ", 5, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(WrapText(c.line, "|", c.breakChars, c.maxCol), c.expected) << c.line;
  // The first line is 45 characters long with its trailing space; "ten " would take it to 49.
  EXPECT_EQ(WrapText("one two three four five six seven eight nine ten eleven", kLineBreak, kWrapBreakChars,
                     kWrapMaxCol),
            "one two three four five six seven eight nine \nten eleven");
}

TEST(AdjustLineBreaks, EveryBreakBecomesTheStyle) {
  // "\r\n" counts as one break, but "\n\r" is two, so an empty line appears between d and e.
  const std::string mixed = "a\r\nb\rc\nd\n\re";
  EXPECT_EQ(AdjustLineBreaks(mixed, TextLineBreakStyle::tlbsLF), "a\nb\nc\nd\n\ne");
  EXPECT_EQ(AdjustLineBreaks(mixed, TextLineBreakStyle::tlbsCRLF), "a\r\nb\r\nc\r\nd\r\n\r\ne");
  EXPECT_EQ(AdjustLineBreaks("x\r", TextLineBreakStyle::tlbsCRLF), "x\r\n");
  EXPECT_EQ(AdjustLineBreaks("", TextLineBreakStyle::tlbsCRLF), "");
}

}  // namespace
}  // namespace rtl

// Collation tables under pinned locales (German, Turkish, root), the
// rank-walking comparisons and the LIKE matchers.
#include "db/storage/values/collation.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "db/storage/engine_state.h"
#include "rtl/encoding.h"

namespace {

using db::CollatedStrComp;
using db::CollatedStrIComp;
using db::CollatedStrLComp;
using db::CollatedStrLIComp;

// The unsigned parameter keeps codes from 0x80 up, such as 0xE4, from becoming negative indexes.
int Rank(unsigned char c) { return db::State().CollationRank[c]; }

class CollationLocale : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    // The reset comes first so that tables built for an earlier locale cannot carry over into this
    // one.
    db::ResetState();
    db::InitCollation(GetParam());
  }
  void TearDown() override { db::ResetState(); }
};

// CollationChar must undo CollationRank for all 256 codes. Two codes sharing a rank could not both
// come back, so the round trip proves that ranks are unique. NUL holds rank 0, below every other
// character.
TEST_P(CollationLocale, RankTableIsAPermutation) {
  const db::EngineState& st = db::State();
  EXPECT_TRUE(st.UseCollationTables);
  for (int c = 0; c < 256; ++c) EXPECT_EQ(st.CollationChar[st.CollationRank[c]], c) << c;
  EXPECT_EQ(st.CollationRank[0], 0);
}

TEST_P(CollationLocale, EmptyTextSortsFirst) {
  for (const std::string other : {"\x01", " ", "0", "a", "A", "\x80", "\xFF", "\xA0"}) {
    SCOPED_TRACE(other);
    EXPECT_LT(CollatedStrComp("", other), 0);
    EXPECT_GT(CollatedStrComp(other, ""), 0);
    EXPECT_LT(CollatedStrIComp("", other), 0);
  }
  EXPECT_EQ(CollatedStrComp("", ""), 0);
  EXPECT_EQ(CollatedStrIComp("", ""), 0);
}

TEST_P(CollationLocale, ComparisonsWalkRanksWithLimitsAndPrefixes) {
  struct Case {
    const char* a;
    const char* b;
    long long maxLen;  // -1: unlimited
    int sign;
  };
  // The limit decides whether a missing character counts: "ab" against "abc" is less with limit 3,
  // but equal with limit 2, where the comparison stops before the c. The last case would be
  // reversed by byte code, as 'a' is 0x61 and 'B' is 0x42.
  const Case cases[] = {
      {"abc", "abc", -1, 0}, {"ab", "abc", -1, -1}, {"abc", "ab", -1, 1}, {"abcX", "abcY", 3, 0},
      {"abc", "abd", 3, -1}, {"ab", "abc", 3, -1},  {"ab", "abc", 2, 0},  {"x", "y", 0, 0},
      {"a", "B", -1, -1},  // letters by collation, not by byte code
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " / " + c.b + " / " + std::to_string(c.maxLen));
    const int r = c.maxLen < 0 ? CollatedStrComp(c.a, c.b) : CollatedStrLComp(c.a, c.b, c.maxLen);
    // Only the sign of a comparison is checked, so any positive result becomes 1 and any negative
    // one -1.
    EXPECT_EQ((r > 0) - (r < 0), c.sign);
  }
  // A negative limit acts like 0: nothing is compared and the texts are equal, down to the
  // smallest 64-bit value.
  EXPECT_EQ(CollatedStrLComp("x", "y", -5), 0);
  EXPECT_EQ(CollatedStrLIComp("x", "y", INT64_MIN), 0);
  // A text ends at its first NUL; every byte is accepted.
  EXPECT_EQ(CollatedStrComp(std::string("a\0b", 3), "a"), 0);
  // The text holds codes 1 to 255; 0 is left out because it would end the text at once.
  std::string all;
  for (int c = 1; c < 256; ++c) all.push_back(static_cast<char>(c));
  EXPECT_EQ(CollatedStrIComp(all, all), 0);
  EXPECT_NE(CollatedStrComp(all, all.substr(1)), 0);
}

// These pairs must fold alike in every locale of the suite, so the words contain no letter i,
// whose case pairs differ under Turkish rules.
TEST_P(CollationLocale, CaseInsensitiveFoldsLetters) {
  EXPECT_EQ(CollatedStrIComp("hello", "HELLO"), 0);
  EXPECT_EQ(CollatedStrLIComp("abcX", "ABCy", 3), 0);
  EXPECT_NE(CollatedStrLIComp("abcX", "ABCy", 4), 0);
  EXPECT_EQ(CollatedStrIComp("\xE4", "\xC4"), 0);  // a-umlaut, both cases
  EXPECT_NE(CollatedStrIComp("a", "b"), 0);
  EXPECT_NE(CollatedStrIComp(" ", "a"), 0);
  EXPECT_NE(CollatedStrComp("hello", "HELLO"), 0);
}

INSTANTIATE_TEST_SUITE_P(Locales, CollationLocale, ::testing::Values("de_DE", "tr_TR", "C"));

class Collation : public ::testing::Test {
 protected:
  void TearDown() override { db::ResetState(); }
};

TEST_F(Collation, TurkishFixedOrder) {
  db::InitCollation("tr_TR.UTF-8");
  EXPECT_LT(CollatedStrComp("a", "A"), 0);
  // h < dotless i < I < i < dotted I < j
  const unsigned char order[] = {'h', 0xFD, 'I', 'i', 0xDD, 'j'};
  // Five neighbouring pairs in strictly rising rank are enough to fix the order of all six codes.
  for (int i = 0; i + 1 < 6; ++i) EXPECT_LT(Rank(order[i]), Rank(order[i + 1])) << i;
  EXPECT_EQ(CollatedStrIComp("i", "\xDD"), 0);
  EXPECT_EQ(CollatedStrIComp("\xFD", "I"), 0);
  EXPECT_NE(CollatedStrIComp("i", "I"), 0);
  EXPECT_EQ(CollatedStrIComp(" ", " "), 0);
  EXPECT_NE(CollatedStrIComp(" ", "\xA0"), 0);
  EXPECT_EQ(CollatedStrIComp("\xF0", "\xD0"), 0);  // g-breve
}

TEST_F(Collation, GermanUmlautSortsNextToItsLetter) {
  db::InitCollation("de_DE");
  EXPECT_LT(Rank('a'), Rank(0xE4));
  EXPECT_LT(Rank(0xE4), Rank('b'));
  // Between a and a-umlaut lie only other forms of a.
  const std::string aForms = "aA\xAA\xC0\xC1\xC2\xC3\xC4\xC5\xE0\xE1\xE2\xE3\xE4\xE5";
  // The walk goes by rank, from a itself up to just before a-umlaut, and turns each rank back into
  // its character. Any other letter sorted in between fails the search in aForms.
  for (int r = Rank('a'); r < Rank(0xE4); ++r)
    EXPECT_NE(aForms.find(static_cast<char>(db::State().CollationChar[r])), std::string::npos) << r;
  // Upper case taken through Unicode and back: y-diaeresis -> code 0x9F.
  EXPECT_EQ(CollatedStrIComp("\xFF", "\x9F"), 0);
}

TEST_F(Collation, EnvironmentAndRootNames) {
  db::InitCollation("POSIX");
  EXPECT_EQ(db::State().CollationLocale, "");
  // The codeset after the dot and the modifier after the @ are dropped from the stored name.
  db::InitCollation("de_DE.UTF-8@euro");
  EXPECT_EQ(db::State().CollationLocale, "de_DE");
  db::InitCollation("xx_YY");  // unknown: the root collation, still a permutation
  EXPECT_TRUE(db::State().UseCollationTables);
}

// LC_ALL wins over LC_COLLATE, which wins over LANG. A variable set to empty text counts as not
// set, and C or no name at all gives the empty root name.
TEST_F(Collation, EmptyNameTakesTheEnvironment) {
  struct Env {
    const char* name;
    std::string saved;
    bool had;
  };
  Env env[] = {{"LC_ALL", "", false}, {"LC_COLLATE", "", false}, {"LANG", "", false}};
  for (Env& e : env) {
    const char* v = std::getenv(e.name);
    // An unset variable and an empty one are told apart, so that the end of the test can remove
    // the first and restore the second.
    e.had = v != nullptr;
    if (v) e.saved = v;
  }
  const auto set = [](const char* all, const char* collate, const char* lang) {
    setenv("LC_ALL", all, 1);
    setenv("LC_COLLATE", collate, 1);
    setenv("LANG", lang, 1);
  };
  struct Case {
    const char* all;
    const char* collate;
    const char* lang;
    const char* locale;
  };
  const Case cases[] = {
      {"de_AT.UTF-8", "tr_TR", "sv_SE", "de_AT"},
      {"", "tr_TR.UTF-8", "sv_SE", "tr_TR"},
      {"", "", "sv_SE.ISO-8859-1", "sv_SE"},
      {"", "", "C.UTF-8", ""},
      {"", "", "", ""},
  };
  for (const Case& c : cases) {
    set(c.all, c.collate, c.lang);
    db::InitCollation();
    EXPECT_EQ(db::State().CollationLocale, c.locale) << c.all << "|" << c.collate << "|" << c.lang;
  }
  for (const Env& e : env) {
    if (e.had) setenv(e.name, e.saved.c_str(), 1);
    else unsetenv(e.name);
  }
}

TEST_F(Collation, WideComparisonIgnoresCaseOnlyWhenAsked) {
  db::InitCollation("de_DE");
  EXPECT_EQ(db::WideStrComp(u"\u00C4rger", u"\u00E4rger", true), 0);
  EXPECT_NE(db::WideStrComp(u"\u00C4rger", u"\u00E4rger", false), 0);
  EXPECT_LT(db::WideStrComp(u"\u00E4", u"b", false), 0);
  EXPECT_NE(db::WideStrComp(u"a-b", u"ab", true), 0);  // punctuation counts
  // A surrogate without its partner is malformed UTF-16; it must still count as a difference and
  // not be skipped. The array has no terminator, so the view is given its length.
  const char16_t lone[] = {0xD800, u'a'};
  EXPECT_NE(db::WideStrComp(std::u16string_view(lone, 2), u"a", false), 0);
}

TEST_F(Collation, LikePatterns) {
  db::InitCollation("de_DE");
  struct Case {
    const char* text;
    const char* pattern;
    bool sensitive;    // result with case
    bool insensitive;  // result without case
  };
  // A pattern has to cover the whole text, so "%b" fails on "abc". In "abab" LIKE "%ab" the first
  // "ab" leaves text over, and the matcher must go on to the second one.
  const Case cases[] = {
      {"", "%", true, true},          {"", "%%", true, true},
      {"", "_", false, false},        {"", "", true, true},
      {"a", "", false, false},        {"a", "a%", true, true},
      {"a", "a%%", true, true},       {"a", "%a%", true, true},
      {"a", "a_", false, false},      {"abc", "%c", true, true},
      {"abc", "a%c", true, true},     {"abc", "_b_", true, true},
      {"abc", "%b", false, false},    {"ABC", "abc", false, true},
      {"aXbYc", "a%b%c", true, true}, {"abab", "%ab", true, true},
      {"aab", "%a%b", true, true},    {"ab", "%a%b%c", false, false},
      {"a%b", "a%b", true, true},     {"\xC4rger", "\xE4%", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " LIKE " + c.pattern);
    // The last argument asks for case to be ignored, so false belongs to the sensitive column.
    EXPECT_EQ(db::MatchLike(c.text, c.pattern, false), c.sensitive);
    EXPECT_EQ(db::MatchLike(c.text, c.pattern, true), c.insensitive);
    // The wide matcher gets the same cases converted from code page 1252 and must agree with the
    // byte matcher on each.
    const std::u16string text = rtl::cp1252ToUtf16(c.text);
    const std::u16string pattern = rtl::cp1252ToUtf16(c.pattern);
    EXPECT_EQ(db::MatchLikeW(text, pattern, false), c.sensitive);
    EXPECT_EQ(db::MatchLikeW(text, pattern, true), c.insensitive);
  }
}

// The pattern needs a final a, but the 102,400 a's are followed by a b, so no split among the 30
// percent signs can match. A matcher that retried every split would practically never return. One
// more % takes up the b and turns the result to true.
TEST_F(Collation, LikeWithManyPercentsOnLongTextFinishes) {
  db::InitCollation("de_DE");
  std::string pattern;
  for (int i = 0; i < 30; ++i) pattern += "%a";
  std::string text(100 * 1024, 'a');
  text.push_back('b');
  EXPECT_FALSE(db::MatchLike(text, pattern, false));
  EXPECT_TRUE(db::MatchLike(text, pattern + "%", true));
  const std::u16string wtext = rtl::cp1252ToUtf16(text);
  const std::u16string wpattern = rtl::cp1252ToUtf16(pattern);
  EXPECT_FALSE(db::MatchLikeW(wtext, wpattern, true));
  EXPECT_TRUE(db::MatchLikeW(wtext, wpattern + u"%", false));
}

}  // namespace

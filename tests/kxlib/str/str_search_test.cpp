// Tests of searching, comparing, replacing and the path routines. The
// replacing routines are also checked against a literal replay of their rule
// (search from the beginning after every replacement) on random texts, since
// the library reaches the same result by a single streaming pass.
#include "kxlib/str/str_search.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <random>
#include <string>
#include <vector>

#include "rtl/strutils.h"
#include "kxlib/support/text_case.h"

namespace {

using namespace std::string_literals;

using kxtest::Case;
using kxtest::Check;

// ErsetzeAlle starts over after a replacement, so "xxyy" without "xy" becomes "xy" and then "". If
// the replacement contains the searched text, ignoring case, one pass is made instead: "abc" with
// "b" to "bb" stops at "abbc". Case is ignored for ASCII letters only. The NotInStrings forms
// judge quotes in the current text: in "qaq" the first q becomes an apostrophe, which puts the
// second q inside a string and keeps it.
TEST(StrSearch, Replacing) {
  // The endless rows show a growing text that a check of the replacement alone does not catch:
  // "yyxx" does not contain "xy", but its leading y meets the x before it and forms a new match.
  // The expected "xyyxx" is the result of a single pass over the original "xxy".
  Check({
      {"Ersetze", kx::Ersetze("Wert: X", "x", "5"), "Wert: 5"},
      {"Ersetze umlaut case", kx::Ersetze("\xC4\xC4", "\xE4", "a"), "\xC4\xC4"},
      {"Ersetze first only", kx::Ersetze("aXbx", "x", "-"), "a-bx"},
      {"Ersetze empty find", kx::Ersetze("abc", "", "z"), "abc"},
      {"Ersetze empty text", kx::Ersetze("", "a", "z"), ""},
      {"ErsetzeAlle BR", kx::ErsetzeAlle("a<BR>b<br>c", "<BR>", "\r\n"), "a\r\nb\r\nc"},
      {"ErsetzeAlle repl holds find", kx::ErsetzeAlle("abc", "b", "bb"), "abbc"},
      {"ErsetzeAlle repl holds find case", kx::ErsetzeAlle("ab", "a", "xA"), "xAb"},
      {"ErsetzeAlle empty find", kx::ErsetzeAlle("x", "", "z"), "x"},
      {"ErsetzeAlle empty text", kx::ErsetzeAlle("", "x", "z"), ""},
      {"ErsetzeAlle joins", kx::ErsetzeAlle("xxy", "xy", "x"), "xx"},
      {"ErsetzeAlle joins to empty", kx::ErsetzeAlle("xxyy", "xy", ""), ""},
      {"ErsetzeAlle restarts", kx::ErsetzeAlle("aaa", "aa", "a"), "a"},
      {"ErsetzeAlle ignores case", kx::ErsetzeAlle("abAB", "ab", "B"), "BB"},
      {"ErsetzeAlle endless", kx::ErsetzeAlle("xxy", "xy", "yyxx"), "xyyxx"},
      {"ErsetzeAlle NUL", kx::ErsetzeAlle("a\0b\0"s, "\0"s, "-"), "a-b-"},
      {"NotInStrings", kx::ErsetzeAlle_NotInStrings("a:='a';", "a", "b"), "b:='a';"},
      {"NotInStrings case kept", kx::ErsetzeAlle_NotInStrings("'A' a", "a", "c"), "'A' c"},
      {"NotInStrings joins", kx::ErsetzeAlle_NotInStrings("'xy' xxyy", "xy", ""), "'xy' "},
      {"NotInStrings current quotes", kx::ErsetzeAlle_NotInStrings("qaq", "q", "'"), "'aq"},
      {"NotInStrings overlap", kx::ErsetzeAlle_NotInStrings("'x'x'x", "x'x", "-"), "'x'-"},
      {"NotInStrings endless", kx::ErsetzeAlle_NotInStrings("xxy", "xy", "yyxx"), "xyyxx"},
      {"NotInStrings empty find", kx::ErsetzeAlle_NotInStrings("'a'", "", "b"), "'a'"},
      {"deleteblanks_NotInStrings", kx::deleteblanks_NotInStrings("x := 'a b' ;"), "x:='a b';"},
      {"uppercase_NotInStrings", kx::uppercase_NotInStrings("if s='abc' then"), "IF S='abc' THEN"},
      {"uppercase_NotInStrings open", kx::uppercase_NotInStrings("a'b"), "A'b"},
      {"ErsetzeChars CR", kx::ErsetzeChars("A'#13'B"), "A\rB"},
      {"ErsetzeChars CR LF", kx::ErsetzeChars("A'#13#10'B"), "A\r\nB"},
  });
}

// The restarting rule replayed literally, with the same budget and fallback.
std::size_t FirstOutsideQuotes(const std::string& t, std::string_view find, std::size_t from,
                               bool outside_quotes) {
  // PosText counts from 1 and returns 0 for no match, while from is the number of characters to
  // skip. After a match inside quotes the search moves on by one character, not by the length of
  // find, because the next valid match may overlap: for "x'x" in "'x'x'x" the match at 2 is
  // rejected and the one at 4 is taken.
  for (std::size_t p = rtl::PosText(find, t, from + 1); p != 0; p = rtl::PosText(find, t, p + 1)) {
    // Counts the apostrophes before the match only, so one that begins the match itself does not
    // count. An even number means outside; an unclosed quote therefore covers the rest of the
    // text.
    const auto quotes = std::count(t.begin(), t.begin() + static_cast<long>(p - 1), '\'');
    if (!outside_quotes || quotes % 2 == 0) return p;
  }
  return 0;
}

// Takes t by value and edits that copy. find must not be empty, which Literal ensures before
// calling.
std::string SinglePass(std::string t, std::string_view find, std::string_view repl,
                       bool outside_quotes) {
  for (std::size_t from = 0, p; (p = FirstOutsideQuotes(t, find, from, outside_quotes)) != 0;) {
    t.replace(p - 1, find.size(), repl);
    // Continues behind the inserted text so that it is not searched again, which makes the loop
    // end even if repl contains find. For "abc" with "b" to "bb", p is 2, from becomes 3 and only
    // "c" is left.
    from = p - 1 + repl.size();
  }
  return t;
}

std::string Literal(const std::string& text, std::string_view find, std::string_view repl,
                    bool outside_quotes) {
  if (find.empty()) return text;
  // Restarting would find the match inside the inserted text again and again, so this case goes to
  // the single pass at once.
  if (rtl::PosText(find, repl) != 0) return SinglePass(text, find, repl, outside_quotes);
  std::string t = text;
  // Bounds the replacements for texts that keep growing; "xxy" allows 16 * (3 + 16) = 304. The
  // number must agree with the library's own limit, or the two could give up at different points
  // and differ in their results.
  const std::size_t budget = 16 * (text.size() + 16);
  // The search starts at 0 in each round, which is the restarting rule itself. The budget is
  // tested only once a further match is found, so a text finished by exactly the last allowed
  // replacement keeps its result.
  for (std::size_t done = 0, p; (p = FirstOutsideQuotes(t, find, 0, outside_quotes)) != 0; ++done) {
    // Passes the original text, not t, so the replacements made so far are discarded.
    if (done == budget) return SinglePass(text, find, repl, outside_quotes);
    t.replace(p - 1, find.size(), repl);
  }
  return t;
}

TEST(StrSearch, ReplaceAllMatchesTheLiteralRule) {
  // The fixed seed repeats the same sequence of texts from run to run, so a failing round can be
  // reproduced.
  std::mt19937 rng(4711);
  // Few letters make matches frequent, also ones formed by joining; "X" brings in the ignored case
  // and the apostrophe switches between inside and outside of strings.
  const std::string alphabet = "xyX'";
  auto random_text = [&](int max_len) {
    // Length 0 is possible, so empty texts, searches and replacements occur too. The blanks are
    // only placeholders for the loop below.
    std::string s(std::uniform_int_distribution<int>(0, max_len)(rng), ' ');
    // The upper bound 3 is the last index of the alphabet and has to change with its length.
    for (char& c : s) c = alphabet[std::uniform_int_distribution<std::size_t>(0, 3)(rng)];
    return s;
  };
  for (int round = 0; round < 5000; ++round) {
    const std::string text = random_text(14);
    const std::string find = random_text(3);
    // May be longer than find, which lets texts grow and reach the fallback.
    const std::string repl = random_text(4);
    // ASSERT ends the test at the first difference, and the message carries the three inputs in
    // brackets so that empty ones are visible.
    ASSERT_EQ(kx::ErsetzeAlle(text, find, repl), Literal(text, find, repl, false))
        << '[' << text << "] [" << find << "] [" << repl << ']';
    ASSERT_EQ(kx::ErsetzeAlle_NotInStrings(text, find, repl), Literal(text, find, repl, true))
        << '[' << text << "] [" << find << "] [" << repl << ']';
  }
}

TEST(StrSearch, ReplaceAllIsFastOnLargeTexts) {
  std::string text;
  for (int i = 0; i < 100000; ++i) text += "Wert<BR>x ";  // 1 MB
  // Only the pair in the middle matches at first; removing it brings the next x and y together, so
  // 500000 replacements depend on one another. Searching from the beginning each time would pass
  // over the remaining x's again for each of them.
  const std::string cascade = std::string(500000, 'x') + std::string(500000, 'y');

  const auto t0 = std::chrono::steady_clock::now();
  const std::string lines = kx::ErsetzeAlle(text, "<br>", "\n");
  const std::string quoted = kx::ErsetzeAlle_NotInStrings(text, "x", "'y'");
  const std::string gone = kx::ErsetzeAlle(cascade, "xy", "");
  // Read before the expectations, so that the limit covers the three library calls alone.
  const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();

  // Each "<BR>" of four characters shrinks to one line feed, which saves 3 * 100000 characters.
  EXPECT_EQ(lines.size(), text.size() - 300000);
  // Each x gains two apostrophes. The pair leaves the count even, so the following x is still
  // outside of strings and is replaced as well.
  EXPECT_EQ(std::count(quoted.begin(), quoted.end(), '\''), 200000);
  EXPECT_EQ(gone, "");
  EXPECT_LT(seconds, 20.0);  // quadratic work would take far longer
}

// Positions count from 1, with 0 for nothing found. A start below 1 acts like 1, and one beyond
// the text finds nothing. XPos respects case. MaxPos returns the larger of two such positions, so
// a part that is absent, with its 0, does not hide the other. NotPos looks for the first character
// that differs: in "0070" this is 3, and from 4 on only a zero remains.
TEST(StrSearch, Positions) {
  const struct {
    const char* what;
    int got, want;
  } rows[] = {
      {"XPos", kx::XPos("b", "abcb", 1), 2},
      {"XPos from 3", kx::XPos("b", "abcb", 3), 4},
      {"XPos from 0", kx::XPos("b", "abcb", 0), 2},
      {"XPos INT_MIN", kx::XPos("b", "abcb", INT_MIN), 2},
      {"XPos beyond", kx::XPos("b", "abcb", 5), 0},
      {"XPos INT_MAX", kx::XPos("b", "abcb", INT_MAX), 0},
      {"XPos last character", kx::XPos("c", "abc", 1), 3},
      {"XPos exact case", kx::XPos("B", "abc", 1), 0},
      {"XPos empty part", kx::XPos("", "abc", 1), 0},
      {"XPos empty text", kx::XPos("a", "", 1), 0},
      {"MaxPos", kx::MaxPos("a", "c", "abc", 1), 3},
      {"MaxPos one found", kx::MaxPos("a", "z", "abca", 2), 4},
      {"MaxPos none", kx::MaxPos("x", "y", "abc", 1), 0},
      {"NotPos 1", kx::NotPos('0', "0070", 1), 3},
      {"NotPos 3", kx::NotPos('0', "0070", 3), 3},
      {"NotPos 4", kx::NotPos('0', "0070", 4), 0},
      {"NotPos 9", kx::NotPos('0', "0070", 9), 0},
      {"NotPos 0", kx::NotPos('0', "0070", 0), 3},
      {"NotPos INT_MIN", kx::NotPos('0', "0070", INT_MIN), 3},
      {"NotPos INT_MAX", kx::NotPos('0', "0070", INT_MAX), 0},
      {"NotPos only 0", kx::NotPos('0', "000", 1), 0},
      {"NotPos empty", kx::NotPos('0', "", 1), 0},
      {"LetzterBackSlash", kx::LetzterBackSlash("C:\\a\\b.txt"), 5},
      {"LetzterBackSlash slash", kx::LetzterBackSlash("/a/b.txt"), 3},
      {"LetzterBackSlash mixed", kx::LetzterBackSlash("C:\\a/b.txt"), 5},
      {"LetzterBackSlash none", kx::LetzterBackSlash("b.txt"), 0},
  };
  for (const auto& r : rows) EXPECT_EQ(r.got, r.want) << r.what;
}

// For StrGleich a count of 0 compares whole texts without regard to case, including their lengths.
// A positive count compares that many characters, as if short texts were filled with blanks, and
// ignores case only with the flag set; a negative count gives true. Bezverwenden is true if a
// non-empty text lacks the part, ignoring case, with an empty part counting as absent.
TEST(StrSearch, Comparing) {
  const struct {
    const char* what;
    bool got, want;
  } rows[] = {
      {"zeichenImString xyz", kx::zeichenImString("Test", "xyz"), false},
      {"zeichenImString st", kx::zeichenImString("Test", "st"), true},
      {"zeichenImString T", kx::zeichenImString("Test", "T"), true},
      {"zeichenImString t case", kx::zeichenImString("TEST", "t"), false},
      {"zeichenImString none", kx::zeichenImString("Test", ""), false},
      {"zeichenImString empty text", kx::zeichenImString("", "a"), false},
      {"zeichenImString NUL", kx::zeichenImString("a\0"s, "\0"s), true},
      {"Bezverwenden SUNG", kx::Bezverwenden("Messung", "SUNG"), false},
      {"Bezverwenden abc", kx::Bezverwenden("Messung", "abc"), true},
      {"Bezverwenden empty part", kx::Bezverwenden("Messung", ""), true},
      {"Bezverwenden empty text", kx::Bezverwenden("", "x"), false},
      {"Bezverwenden both empty", kx::Bezverwenden("", ""), false},
      {"StrGleich 0", kx::StrGleich("abc", "ABC", false, 0), true},
      {"StrGleich 0 lengths", kx::StrGleich("abc", "abc ", true, 0), false},
      {"StrGleich 3", kx::StrGleich("abc", "ABC", false, 3), false},
      {"StrGleich 3 upper", kx::StrGleich("abc", "ABC", true, 3), true},
      {"StrGleich padded", kx::StrGleich("ab", "ab ", false, 3), true},
      {"StrGleich cut", kx::StrGleich("abcd", "abce", false, 3), true},
      {"StrGleich -1", kx::StrGleich("a", "b", false, -1), true},
      {"StrGleich INT_MIN", kx::StrGleich("a", "b", true, INT_MIN), true},
      {"StrGleich INT_MAX padded", kx::StrGleich("ab", "ab  ", false, INT_MAX), true},
      {"StrGleich INT_MAX differ", kx::StrGleich("ab", "abc", false, INT_MAX), false},
      {"StrGleich 300", kx::StrGleich(std::string(299, 'a') + "b", std::string(300, 'a'), false, 300),
       false},
      {"StrGleich umlaut", kx::StrGleich("\xE4", "\xC4", true, 1), false},
  };
  for (const auto& r : rows) EXPECT_EQ(r.got, r.want) << r.what;
}

// Path cases written with "\"; each is also run with "/" in its place.
TEST(StrSearch, PathsWithEitherSeparator) {
  // Without a separator VorfahreVon returns the path itself, and ZerlegePfad returns false and
  // leaves both outputs alone. Names are cut to 30 characters. In the last row VorfahreVon takes
  // away only 200 characters from the separator on: of 252, "a" and 51 n's remain.
  const struct {
    std::string path, parent, folder, name;
    bool split;
  } rows[] = {
      {"C:\\a\\b.txt", "C:\\a", "C:\\a", "b.txt", true},
      {"b.txt", "b.txt", "keep", "me", false},
      {"", "", "keep", "me", false},
      {"\\", "", "", "", true},
      {"a\\", "a", "a", "", true},
      {"d\\" + std::string(40, 'n'), "d", "d", std::string(30, 'n'), true},
      {"a\\" + std::string(250, 'n'), "a" + std::string(51, 'n'), "a", std::string(30, 'n'), true},
  };
  for (const char sep : {'\\', '/'}) {
    auto with = [sep](std::string s) {
      std::replace(s.begin(), s.end(), '\\', sep);
      return s;
    };
    for (const auto& r : rows) {
      const std::string path = with(r.path);
      EXPECT_EQ(kx::VorfahreVon(path), with(r.parent)) << path;
      // Set anew for each row, so that the rows without a separator can show that the outputs were
      // not written.
      std::string folder = "keep", name = "me";
      EXPECT_EQ(kx::ZerlegePfad(path, folder, name), r.split) << path;
      EXPECT_EQ(folder, with(r.folder)) << path;
      EXPECT_EQ(name, r.name) << path;
    }
  }
}

// Runs of separators shrink to one and those at the end vanish. A text that begins with two
// separators, like a network path, keeps its front pair and also the double one inside, as
// "\\\\server\\\\share" shows; only its end is trimmed.
TEST(StrSearch, OhneBackslash) {
  const struct {
    std::string path, want;
  } rows[] = {
      {"C:\\\\Daten\\\\", "C:\\Daten"},
      {"\\\\server\\share\\", "\\\\server\\share"},
      {"\\\\server\\\\share", "\\\\server\\\\share"},
      {"a\\\\\\b\\c", "a\\b\\c"},
      {"\\a\\\\b", "\\a\\b"},
      {"\\\\\\", ""},
      {"", ""},
      {"abc", "abc"},
  };
  for (const char sep : {'\\', '/'}) {
    auto with = [sep](std::string s) {
      std::replace(s.begin(), s.end(), '\\', sep);
      return s;
    };
    for (const auto& r : rows)
      EXPECT_EQ(kx::ohneBackslash(with(r.path)), with(r.want)) << with(r.path);
  }
  // Mixed separators: a run collapses to its first one.
  EXPECT_EQ(kx::ohneBackslash("C:/Daten\\/x/\\"), "C:/Daten\\x");
  // Two different separators in front also count as the double start and are kept as written.
  EXPECT_EQ(kx::ohneBackslash("/\\server/share"), "/\\server/share");
}

}  // namespace

// Tests of padding, cutting, removing characters, the visible-control set and
// the OEM <-> ANSI routines. Each table row computes a routine's result next
// to the expected text.
#include "kxlib/str/str_padding.h"
#include "kxlib/support/text_case.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

namespace {

using namespace std::string_literals;

using kxtest::Case;
using kxtest::Check;

// Too long a text keeps its front even when padding goes on the left: LPad("12", 1) gives "1".
// Nullstring trims first, so " 7 " becomes "007", while LPad counts the blanks as text. Extend and
// LExtend fill with blanks instead of zeros. The Extend rows follow the low byte of the width: 266
// is 256 + 10 and pads to 10, 256 gives 0, -1 gives 255.
TEST(StrPadding, PaddingAndCutting) {
  // The calls run while the list is built, before Check starts, so an exception from one row keeps
  // the whole table from being compared. For kurz, 21 characters become 3 + "..." + the last 14,
  // which is 20 again. dotfname keeps the end of the path: limit 12 leaves 3 dots and 9
  // characters, but limit 2 still yields three dots. An empty text fits limit 0, yet exceeds
  // INT_MIN and so turns into "...".
  Check({
      {"RPad 4", kx::RPad("12", 4), "1200"},
      {"LPad 4", kx::LPad("12", 4), "0012"},
      {"RPad 1", kx::RPad("12", 1), "1"},
      {"LPad 1", kx::LPad("12", 1), "1"},
      {"RPad 0", kx::RPad("12", 0), ""},
      {"LPad 0", kx::LPad("12", 0), ""},
      {"RPad INT_MIN", kx::RPad("12", INT_MIN), ""},
      {"LPad INT_MIN", kx::LPad("12", INT_MIN), ""},
      {"Nullstring trims", kx::Nullstring(" 7 ", 3), "007"},
      {"Nullstring cuts", kx::Nullstring(" 78 ", 1), "7"},
      {"LPad keeps blanks", kx::LPad(" 7 ", 3), " 7 "},
      {"Extend 10", kx::Extend("Info", 10), "Info      "},
      {"Extend 2", kx::Extend("Info", 2), "In"},
      {"Extend 256", kx::Extend("Info", 256), ""},
      {"Extend 266", kx::Extend("Info", 266), "Info      "},
      {"Extend -1 is 255", kx::Extend("Info", -1), "Info" + std::string(251, ' ')},
      {"Extend INT_MIN is 0", kx::Extend("Info", INT_MIN), ""},
      {"Extend INT_MAX is 255", kx::Extend("", INT_MAX), std::string(255, ' ')},
      {"LExtend 6", kx::LExtend("Info", 6), "  Info"},
      {"LExtend 3", kx::LExtend("Info", 3), "Inf"},
      {"LExtend INT_MIN", kx::LExtend("Info", INT_MIN), ""},
      {"Chars 3", kx::Chars('*', 3), "***"},
      {"Chars 1", kx::Chars('*', 1), "*"},
      {"Chars 4", kx::Chars('*', 4), ""},
      {"Chars 0", kx::Chars('*', 0), ""},
      {"Chars INT_MIN", kx::Chars('*', INT_MIN), ""},
      {"kurz 21", kx::kurz("abcdefghijklmnopqrstu"), "abc...hijklmnopqrstu"},
      {"kurz 20", kx::kurz("abcdefghijklmnopqrst"), "abcdefghijklmnopqrst"},
      {"dotfname 12", kx::dotfname("C:\\Daten\\Messung.csv", 12), "...ssung.csv"},
      {"dotfname 2", kx::dotfname("C:\\Daten\\Messung.csv", 2), "..."},
      {"dotfname 4", kx::dotfname("C:\\Daten\\Messung.csv", 4), "...v"},
      {"dotfname fits", kx::dotfname("C:\\Daten\\Messung.csv", 20), "C:\\Daten\\Messung.csv"},
      {"dotfname empty 0", kx::dotfname("", 0), ""},
      {"dotfname INT_MIN", kx::dotfname("", INT_MIN), "..."},
      {"dotfname INT_MAX", kx::dotfname("abc", INT_MAX), "abc"},
  });
}

// An ASCII letter in front puts the zeros on the right ("A1" to "A100"); a digit, a sign, an
// umlaut byte or an empty text puts them on the left. Unlike LPad, fillzero does not cut: "12345"
// with width 4 stays whole, as does "12" with 0 or INT_MIN.
TEST(StrPadding, FillzeroPadsByFirstCharacterAndWritesBack) {
  struct Row {
    std::string text;
    int n;
    std::string want;
  };
  const Row rows[] = {
      {"12", 4, "0012"},     {"A1", 4, "A100"},      {"", 4, "0000"},
      {"12345", 4, "12345"}, {"12", 0, "12"},        {"A1", 0, "A1"},
      {"-5", 3, "0-5"},      {"z", 2, "z0"},         {"\xE4", 2, "0\xE4"},
      {"12", INT_MIN, "12"},
  };
  for (const Row& r : rows) {
    // fillzero changes its argument, so it works on a copy and the row keeps its text for the
    // failure message.
    std::string text = r.text;
    EXPECT_EQ(kx::fillzero(text, r.n), r.want) << r.text << " " << r.n;
    // Checks the argument after the call above, since callers may use either the returned text or
    // the changed variable.
    EXPECT_EQ(text, r.want) << r.text << " " << r.n;
  }
}

// deletesubstrings also removes matches that arise when the remains close up: "aabcbcbc" without
// "abc" becomes "abcbc" and then "bc". cleaned takes at most one apostrophe from each end, and
// gereinigt drops the ampersands but puts a single blank in front of the result.
TEST(StrPadding, RemovingCharacters) {
  // Rows with a NUL inside need the s suffix, because a plain literal would end there on
  // conversion to a string. The deleteSonder literal is split after \xFC since the following f
  // would otherwise be read as another hex digit.
  Check({
      {"delete2blanks", kx::delete2blanks("a   b  c"), "a b c"},
      {"delete2blanks ends", kx::delete2blanks("  a\t\t "), " a\t\t "},
      {"deleteblanks", kx::deleteblanks("a   b  c"), "abc"},
      {"deleteblanks NUL", kx::deleteblanks("a\0 b"s), "a\0b"s},
      {"OhneLeerzeichen", kx::OhneLeerzeichen(" a b "), "ab"},
      {"DeleteLeading0", kx::DeleteLeading0("0070"), "70"},
      {"DeleteLeading0 all", kx::DeleteLeading0("000"), ""},
      {"ZeichenAmAnfangLoeschen", kx::ZeichenAmAnfangLoeschen('0', "0070"), "70"},
      {"ZeichenAmAnfangLoeschen all", kx::ZeichenAmAnfangLoeschen('x', "xx"), ""},
      {"ZeichenAmEndeLoeschen", kx::ZeichenAmEndeLoeschen('0', "1.500"), "1.5"},
      {"ZeichenAmEndeLoeschen all", kx::ZeichenAmEndeLoeschen('0', "00"), ""},
      {"deleteSonder", kx::deleteSonder("Pr\xFC" "f-Nr. 4_b"), "Prf-Nr4_b"},
      {"deleteSonder controls", kx::deleteSonder("a\0\t\x80z"s), "az"},
      {"deletesubstrings joins", kx::deletesubstrings("xxyy", "xy"), ""},
      {"deletesubstrings case", kx::deletesubstrings("xxyy", "XY"), "xxyy"},
      {"deletesubstrings rest", kx::deletesubstrings("axxyyb xy", "xy"), "ab "},
      {"deletesubstrings nested", kx::deletesubstrings("aabcbcbc", "abc"), "bc"},
      {"deletesubstrings empty part", kx::deletesubstrings("xy", ""), "xy"},
      {"gereinigt", kx::gereinigt("&Datei"), " Datei"},
      {"gereinigt all", kx::gereinigt("a&&b&"), " ab"},
      {"cleaned both", kx::cleaned("'abc'"), "abc"},
      {"cleaned leading", kx::cleaned("'abc"), "abc"},
      {"cleaned trailing", kx::cleaned("abc'"), "abc"},
      {"cleaned one each", kx::cleaned("''a''"), "'a'"},
      {"cleaned quote", kx::cleaned("'"), ""},
      {"cleaned empty", kx::cleaned(""), ""},
  });
}

// A tab is not a blank here and shields the blanks behind it: "a \t" keeps its blank because the
// last character is the tab.
TEST(StrPadding, InPlaceBlankRemovalTouchesBlanksOnly) {
  struct Row {
    std::string text, leading, ending;
  };
  const Row rows[] = {
      {"  a b  ", "a b  ", "  a b"},
      {"\t a", "\t a", "\t a"},
      {"a \t", "a \t", "a \t"},
      {"   ", "", ""},
      {"", "", ""},
  };
  for (const Row& r : rows) {
    std::string t = r.text;
    kx::deleteleadingblanks(t);
    EXPECT_EQ(t, r.leading) << '[' << r.text << ']';
    // Starts again from the row's text; otherwise the ending check would see a text whose leading
    // blanks are already gone.
    t = r.text;
    kx::deleteEndingblanks(t);
    EXPECT_EQ(t, r.ending) << '[' << r.text << ']';
  }
}

// The \xA0 row guards against comparing a signed char: as a negative number it would fall below 32
// and count as empty.
TEST(StrPadding, EmptinessIgnoresCodesUpTo32) {
  const struct {
    std::string text;
    bool empty;
  } rows[] = {{"", true}, {" \t\r\n", true}, {"\0 "s, true}, {" x ", false}, {"\xA0", false}};
  for (const auto& r : rows) {
    EXPECT_EQ(kx::IstLeer(r.text), r.empty) << '[' << r.text << ']';
    EXPECT_EQ(kx::nichtLeer(r.text), !r.empty) << '[' << r.text << ']';
  }
}

// Both routines keep the same characters and differ in the substitute: SichtbareZeichen writes the
// decimal code in angle brackets, so \x81 grows to "<129>", while OhneSteuerzeichen puts one blank
// per byte and keeps the length, five bytes giving five blanks.
TEST(StrPadding, VisibleControlSet) {
  // The nine characters above 128 that stay: µ, the umlauts and ß.
  const std::string kept = "\x80\xB5\xC4\xD6\xDC\xDF\xE4\xF6\xFC";
  Check({
      {"byte 2", kx::SichtbareZeichen("A\x02"), "A<2>"},
      {"byte 129", kx::SichtbareZeichen("\x81"), "<129>"},
      {"euro", kx::SichtbareZeichen("\x80"), "\x80"},
      {"CR LF", kx::SichtbareZeichen("\r\n"), "<13><10>"},
      {"e acute", kx::SichtbareZeichen("\xE9"), "<233>"},
      {"NUL and 255", kx::SichtbareZeichen("\0\xFF"s), "<0><255>"},
      {"32 to 127 stay", kx::SichtbareZeichen(" ~\x7F"), " ~\x7F"},
      {"nine kept", kx::SichtbareZeichen(kept), kept},
      {"tab", kx::OhneSteuerzeichen("a\tb"), "a b"},
      {"blanked", kx::OhneSteuerzeichen("\0\x1F\x81\xE9\xFF"s), "     "},
      {"nine kept", kx::OhneSteuerzeichen(kept), kept},
  });
}

// Characters without a counterpart in the target code page become "?", and a NUL ends the text
// even when the string goes on. sonderansistring, Ansistring_ and strkonv treat some bytes
// specially: \xE5 becomes "$", \xE4 "#" and \xED "D". The first two also trim the ends and convert
// the remaining bytes like OEM2ANSI, as \x81 to \xFC shows.
TEST(StrPadding, OemAnsiConversion) {
  const std::string long_oem(300, '\x81');  // ü in code page 850
  // Must match kAnsiUmlauts position by position, because the two serve as input and expected text
  // for both directions.
  const char* kOemUmlauts = "\x84\x94\x81\x8E\x99\x9A\xE1";  // äöüÄÖÜß
  const char* kAnsiUmlauts = "\xE4\xF6\xFC\xC4\xD6\xDC\xDF";
  Check({
      {"umlauts to ANSI", kx::OEM2ANSI(kOemUmlauts), kAnsiUmlauts},
      {"umlauts to OEM", kx::ANSI2OEM(kAnsiUmlauts), kOemUmlauts},
      {"ASCII stays", kx::OEM2ANSI("Abc 1;"), "Abc 1;"},
      {"box drawing", kx::OEM2ANSI("\xB3\xC4"), "??"},
      {"euro lacks in 850", kx::ANSI2OEM("\x80"), "?"},
      {"NUL ends", kx::OEM2ANSI("a\x81\0\x81"s), "a\xFC"},
      {"NUL ends ANSI", kx::ANSI2OEM("\0a"s), ""},
      {"no length limit", kx::OEM2ANSI(long_oem), std::string(300, '\xFC')},
      {"sonderansistring", kx::sonderansistring("  \xE5\xE4\xED\x81 \t"), "$#D\xFC"},
      {"Ansistring_", kx::Ansistring_(" \xE5\x94 "), "$\xF6"},
      {"strkonv", kx::strkonv("\xED\xE4"), "D#"},
  });
}

}  // namespace

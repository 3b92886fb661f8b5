// StrUtils for scripts: one table of expressions (printed with print, or
// the exception class and message they raise), then the array SplitString
// gives and errors that stop one run without spoiling the next.
#include <algorithm>

#include "script_fixture.h"

namespace script::testing {
namespace {


// Sends each expression through Evaluated and compares the text that comes back, whether printed
// or built from an exception. The rows fix rules that are easy to break: replacing goes on behind
// the inserted text, so 'aaa' with 'aa' turned into 'a' gives "aa" and is not scanned again.
// MidStr and StuffString count from 1, while the index routines count from 0 and give -1 when
// nothing matches. SplitString needs a loop in the script to show its parts, so it is tested apart
// from the table through Run.
const ExprCase kStrUtils[] = {
    {"DupeString('ab', 3)", "ababab"},
    {"'[' + DupeString('ab', 0) + DupeString('ab', -2) + DupeString('', 5) + ']'", "[]"},
    {"DupeString('ab', 200000000)", "EOutOfMemory: Speicher f\xFC" "r Zeichenkette nicht ausreichend"},
    {"ReverseString('Z\xFC" "nder')", "redn\xFC" "Z"},
    {"'[' + ReverseString('') + ']'", "[]"},
    // IfThen: the kind of the true value picks the form
    {"IfThen(True, 'yes', 'no') + IfThen(False, 'yes', 'no')", "yesno"},
    {"'[' + IfThen(False, 'yes') + ']'", "[]"},
    {"IfThen(True, 2, 3) + IfThen(False, 2, 3)", "5"},
    {"VarType(IfThen(False, 2))", "3"},
    {"IfThen(False, 2)", "0"},
    {"IfThen(True, 2, 3.5)", "2"},
    {"VarType(IfThen(True, 2, 3.5))", "5"},
    {"IfThen(False, 1.5)", "0"},
    {"IfThen(1 < 2, 1.5, 2.5)", "1.5"},
    {"IfThen(True, 1, 'x')", kCast},
    // replacing: every occurrence, left to right
    {"AnsiReplaceStr('aAaa', 'a', 'x')", "xAxx"},
    {"AnsiReplaceText('aAaa', 'a', 'x')", "xxxx"},
    {"AnsiReplaceStr('aaa', 'aa', 'a')", "aa"},
    {"AnsiReplaceStr('abc', '', 'x')", "abc"},
    {"AnsiReplaceText('Stra\xDF" "e', 'STRA\xDF', '')", "e"},
    {"AnsiReplaceText('Caf\xE9 CAF\xC9 cafe', 'caf\xC9', 'Tee')", "Tee Tee cafe"},
    // tests at the start, the end, anywhere
    {"AnsiStartsStr('ab', 'abc')", "True"},
    {"AnsiStartsStr('AB', 'abc')", "False"},
    {"AnsiStartsText('AB', 'abc')", "True"},
    {"AnsiStartsText('\xC9T', '\xE9t\xE9')", "True"},
    {"AnsiStartsText('\xC4', 'Apfel')", "False"},
    {"AnsiStartsStr('', 'abc')", "True"},
    {"AnsiStartsStr('abcd', 'abc')", "False"},
    {"AnsiEndsStr('bc', 'abc')", "True"},
    {"AnsiEndsStr('BC', 'abc')", "False"},
    {"AnsiEndsText('BC', 'abc')", "True"},
    {"AnsiEndsText('xabc', 'abc')", "False"},
    {"AnsiEndsText('\xC9', 'caf\xE9')", "True"},
    {"AnsiContainsStr('abc', 'b')", "True"},
    {"AnsiContainsStr('abc', 'B')", "False"},
    {"AnsiContainsText('abc', 'B')", "True"},
    {"AnsiContainsStr('abc', '')", "False"},
    {"AnsiContainsText('\xE4', '\xC4')", "True"},  // the Windows-1252 case tables, as AnsiSameText
    {"AnsiContainsText('Stra\x9A" "e', '\x8A')", "True"},
    {"AnsiContainsText('Apfel', '\xC4')", "False"},  // accents still count
    // looking up in a list of texts, positions from 0
    {"AnsiMatchStr('b', ['a', 'b'])", "True"},
    {"AnsiMatchStr('B', ['a', 'b'])", "False"},
    {"AnsiIndexStr('c', ['a', 'b', 'c'])", "2"},
    {"AnsiIndexStr('C', ['a', 'b', 'c'])", "-1"},
    {"AnsiIndexText('C', ['a', 'b', 'c'])", "2"},
    {"AnsiIndexText('\xDC" "BER', ['uber', '\xFC" "ber'])", "1"},
    {"AnsiIndexStr('x', [])", "-1"},
    {"AnsiIndexStr('2', [1, 2])", "1"},
    {"AnsiIndexText('b', VarArrayOf(['A', 'B']))", "1"},
    {"AnsiIndexStr('a', 'a')", kCast},
    {"AnsiMatchStr('', [Null])", kCast},
    // parts of texts
    {"MidStr('abcdef', 2, 3)", "bcd"},
    {"MidStr('abcdef', 0, 2)", "ab"},
    {"MidStr('abcdef', 5, 100)", "ef"},
    {"'[' + MidStr('abc', 4, 1) + MidStr('abc', 1, -1) + ']'", "[]"},
    {"StuffString('abcdef', 2, 3, 'XY')", "aXYef"},
    {"StuffString('abc', 4, 0, 'd')", "abcd"},
    {"StuffString('abc', 1, 99, '')", ""},
    {"StuffString('abc', 9, 9, 'x')", "abcx"},
    {"StuffString('abc', 2, 0, '-')", "a-bc"},
    {"StuffString('abc', -1, 1, 'x')", "ERangeError: Fehler bei Bereichspr\xFC" "fung"},
    {"MidStr('abc', 'x', 1)", kCast},
};

class StrUtilsTest : public ScriptTest, public ::testing::WithParamInterface<ExprCase> {};

TEST_P(StrUtilsTest, Evaluates) {
  const ExprCase& c = GetParam();
  // Evaluated gives "" both for a printed empty text and for no printed line at all. Several rows
  // therefore put brackets around the value, so that "[]" proves that something was printed.
  EXPECT_EQ(Evaluated(c.expr), c.expected) << c.expr;
}

INSTANTIATE_TEST_SUITE_P(StrUtils, StrUtilsTest, ::testing::ValuesIn(kStrUtils));

// Each row: the text, the delimiters, the parts joined with "|" in brackets.
TEST_F(ScriptTest, SplitStringGivesADynamicArray) {
  // The second pair of a case starts with the expected length of the array. Each delimiter
  // character separates two parts, even empty ones, so the three commas in 'a,,b,' give four parts
  // and a lone comma gives two. The empty text is the exception with no parts at all, and an empty
  // delimiter set leaves the text whole.
  const std::pair<const char*, const char*> cases[][2] = {
      {{"a,b;c", ",;"}, {"3", "[a]|[b]|[c]"}},
      {{"a,,b,", ","}, {"4", "[a]|[]|[b]|[]"}},
      {{"", ","}, {"0", ""}},
      {{"abc", ""}, {"1", "[abc]"}},
      {{",", ","}, {"2", "[]|[]"}},
  };
  for (const auto& c : cases) {
    // For the empty text the loop from 0 to High(p) must make no pass, so the length is the only
    // line printed.
    const RunResult r = Run(std::string("var p: Variant; i: Integer; begin p := SplitString('") + c[0].first + "', '" +
                            c[0].second + "'); print(Length(p)); for i := 0 to High(p) do print('[' + p[i] + ']') end.");
    EXPECT_EQ(r.error, "") << c[0].first;
    std::string expected = c[1].first;
    // The bar is added only when parts follow, because Joined puts none after a single line: the
    // empty text expects "0" and not "0|".
    if (*c[1].second) expected += std::string("|") + c[1].second;
    EXPECT_EQ(Joined(r.lines), expected) << c[0].first;
  }
  // The parts are the array the other routines read.
  EXPECT_EQ(Joined(Run("begin print(AnsiIndexStr('y', SplitString('x y z', ' '))) end.").lines), "1");
}

TEST_F(ScriptTest, StrUtilsErrorsStopAtTheLineAndTheNextRunWorks) {
  // The number 42 stands where a list of texts is needed. The error is placed at the start of
  // AnsiIndexText, column 9, and not at the argument.
  RunResult r = Run("begin\n  print(AnsiIndexText('a', 42))\nend.");
  EXPECT_EQ(r.errorClass, "EVariantTypeCastError");
  EXPECT_EQ(r.error, "Ung\xFC" "ltige Variant-Typumwandlung (line 2, column 9)");
  // Runs on the engine that has just failed, and expects 0 because the match ignores case and
  // positions start at 0.
  r = Run("begin print(AnsiIndexText('A', ['a'])) end.");
  EXPECT_EQ(r.error, "");
  EXPECT_EQ(Joined(r.lines), "0");
}

TEST_F(ScriptTest, StrUtilsNamesAreVisibleForCompletion) {
  const std::vector<std::string> names = engine->VisibleNames("");
  for (const char* name : {"DupeString", "IfThen", "AnsiStartsText", "SplitString", "StuffString"}) {
    // Names are compared exactly here, without folding case, so these routines must be listed in
    // the spelling given above.
    EXPECT_NE(std::find(names.begin(), names.end(), std::string(name)), names.end()) << name;
  }
}

}  // namespace
}  // namespace script::testing

// MatchesMask as scripts call it: a table of names and masks with sets, and
// the bad mask caught by its class.
#include "script_fixture.h"

namespace script::testing {
namespace {

// Checks MatchesMask through whole Pascal programs, not through a direct C++ call. Each table row
// becomes the argument of a single print, so a row passes only if the program compiles, runs
// without error and prints the expected word. Malformed masks have their own test, once caught
// inside the script and once left to end the run.
struct MaskCase {
  const char* expression;
  const char* expected;
};

const MaskCase kMaskCases[] = {
    {"MatchesMask('Messwerte.CSV', '*.csv')", "True"},
    {"MatchesMask('Messwerte.csv', 'mess*.c?v')", "True"},
    {"MatchesMask('Messwerte.csv', '*.txt')", "False"},
    {"MatchesMask('Lauf7.dat', 'lauf[0-9].dat')", "True"},
    {"MatchesMask('LaufA.dat', 'lauf[!0-9].dat')", "True"},
    {"MatchesMask('Lauf7.dat', 'lauf[!0-9].dat')", "False"},
    {"MatchesMask('B', '[a-c]')", "True"},
    {"MatchesMask('', '*')", "True"},
    {"MatchesMask('x', '')", "False"},
};

class MasksTable : public ScriptTest, public ::testing::WithParamInterface<MaskCase> {};

TEST_P(MasksTable, Matches) {
  const MaskCase& c = GetParam();
  const RunResult r = Run(std::string("begin print(") + c.expression + ") end.");
  EXPECT_EQ(r.error, "") << c.expression;
  EXPECT_EQ(Joined(r.lines), c.expected) << c.expression;
}

INSTANTIATE_TEST_SUITE_P(Masks, MasksTable, ::testing::ValuesIn(kMaskCases));

TEST_F(ScriptTest, UnterminatedSetRaisesEMaskException) {
  // The print after the handler shows that the same run can still evaluate a valid mask once the
  // error was caught.
  const RunResult caught = Run(
      "begin try MatchesMask('a', 'a[b-') except on E: EMaskException do print(E.ClassName + ': ' + E.Message) end;"
      " print(MatchesMask('a', '[a]')) end.");
  EXPECT_EQ(caught.error, "");
  EXPECT_EQ(Joined(caught.lines), "EMaskException: Invalid mask|True");

  const RunResult uncaught = Run("begin\n  print(MatchesMask('a', '['))\nend.");
  EXPECT_EQ(uncaught.errorClass, "EMaskException");
  // Column 9 is the start of MatchesMask: two spaces and the six characters of "print(" come
  // before it.
  EXPECT_EQ(uncaught.error, "Invalid mask (line 2, column 9)");
}

}  // namespace
}  // namespace script::testing

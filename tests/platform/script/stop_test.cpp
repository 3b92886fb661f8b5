// Runaway scripts: a stop request ends every loop form and recursion at the
// line reached, runs the finally parts and escapes except handlers; texts
// and arrays beyond the value limit fail at their line.
#include <chrono>
#include <thread>

#include "script_fixture.h"

namespace script::testing {
namespace {

// Requests the stop at the engine's tenth poll, as a timer or signal would.
class StopTest : public ScriptTest {
 protected:
  // The base SetUp must come first, since it creates the engine that receives the hook.
  void SetUp() override {
    ScriptTest::SetUp();
    engine->OnPoll = [this] {
      // The comparison is for equality, so the stop is requested once and later polls just count
      // on. That one request must also end loops that begin afterwards, such as an endless loop in
      // a finally part.
      if (++polls == 10) engine->RequestStop();
    };
  }
  // Starts at 0 for each test because gtest builds a new fixture object, but goes on counting
  // across several runs within one test.
  int polls = 0;
};

struct StopCase {
  const char* name;
  const char* source;
  const char* error;    // what() of the EScriptStopped; nullptr: any column of line 3
  // nullptr leaves the output unchecked, while "" demands that nothing was printed.
  const char* printed;  // lines joined by "|"
};

// The column is that of the loop statement, not of the enclosing try: in "  try while True" the
// loop starts at column 7. Finally parts run from the inside out, hence "p|f" for the loop inside
// a routine. An exception raised in a finally part, or an Exit there, must not replace the stop,
// so those rows still expect the position of the loop.
const StopCase kStopCases[] = {
    {"while", "begin try\n  while True do ;\nfinally print('f') end end.", "Script abgebrochen (line 2, column 3)", "f"},
    {"repeat", "var i: Integer; begin try\n  repeat i := i + 1 until False;\nfinally print('f') end end.",
     "Script abgebrochen (line 2, column 3)", "f"},
    {"for over a huge range", "var i: Integer; begin try\n  for i := 0 to MaxInt * 4096 do ;\nfinally print('f') end end.",
     "Script abgebrochen (line 2, column 3)", "f"},
    {"downto", "var i: Integer; begin try\n  for i := 0 downto -MaxInt * 4096 do ;\nfinally print('f') end end.",
     "Script abgebrochen (line 2, column 3)", "f"},
    {"loop inside a routine", "procedure P;\nbegin\n  try while True do ; finally print('p') end\nend;\n"
                              "begin try P finally print('f') end end.",
     "Script abgebrochen (line 3, column 7)", "p|f"},
    {"recursion without loops",
     "function F(n: Integer): Integer;\nbegin\n  if n < 2 then Result := n else Result := F(n - 1) + F(n - 2)\nend;\n"
     "begin try F(100) finally print('f') end end.",
     nullptr, "f"},
    {"except handlers do not catch it",
     "begin\n  while True do try\n    while True do ;\n  except print('caught') end\nend.",
     "Script abgebrochen (line 3, column 5)", ""},
    {"an exception raised in finally is not handled either",
     "begin try\n  try while True do ; finally raise Exception.Create('x') end\n"
     "except print('caught') end;\nprint('after') end.",
     "Script abgebrochen (line 2, column 7)", ""},
    {"an endless loop in finally is stopped too",
     "begin try\n  while True do ;\nfinally\n  while True do print('f')\nend end.", "Script abgebrochen (line 2, column 3)",
     nullptr},
    {"exit from finally does not swallow it",
     "procedure P; begin try while True do ; finally Exit end end;\nbegin P; print('after') end.",
     "Script abgebrochen (line 1, column 24)", nullptr},
};

class StopCaseTest : public StopTest, public ::testing::WithParamInterface<StopCase> {};

TEST_P(StopCaseTest, EndsAtTheLineAfterTheFinallyParts) {
  const StopCase& c = GetParam();
  const RunResult r = Run(c.source);
  if (c.error != nullptr) {
    EXPECT_EQ(r.error, c.error);
  } else {
    EXPECT_EQ(r.error.rfind("Script abgebrochen (line 3, column ", 0), 0u) << r.error;
  }
  EXPECT_EQ(r.errorClass, "EScriptStopped");
  if (c.printed != nullptr) {
    EXPECT_EQ(Joined(r.lines), c.printed);
  }
  // The engine must leave its running state although the run ended by an exception.
  EXPECT_FALSE(engine->Running());
}

INSTANTIATE_TEST_SUITE_P(Forms, StopCaseTest, ::testing::ValuesIn(kStopCases),
                         [](const auto& info) {
                           std::string n;
                           // gtest accepts only letters, digits and underscores in test names, so
                           // "for over a huge range" becomes for_over_a_huge_range. Row names must
                           // still differ after this replacement, because duplicate test names are
                           // rejected.
                           for (const char* p = info.param.name; *p; ++p) n += std::isalnum(*p) ? *p : '_';
                           return n;
                         });

TEST_F(StopTest, TheEndOfARunClearsTheRequestAndObjectsAreFreed) {
  const char* src =
      "var l: TStringList; procedure Work; begin l := TStringList.Create;\n"
      "try while True do l.Add('x') finally l.Free end end;\nbegin Work end.";
  // Counted before the run, so equality afterwards means that the list created by the script is
  // gone again.
  const std::size_t live = engine->Objects().LiveCount();
  EXPECT_EQ(Run(src).errorClass, "EScriptStopped");
  EXPECT_EQ(engine->Objects().LiveCount(), live) << "the list freed by its finally part";
  EXPECT_FALSE(engine->StopRequested());
  // Without the hook nothing requests a stop, so the 100000 passes finish only if the end of the
  // first run cleared the old request.
  engine->OnPoll = nullptr;
  EXPECT_EQ(Joined(Run("var i, n: Integer; begin for i := 1 to 100000 do n := n + 1; print(n) end.").lines), "100000");
}

TEST_F(ScriptTest, ARequestWhileIdleStopsTheNextRunAtItsFirstCheck) {
  // The request has to survive SetSourceCode and Compile, which Run calls before Execute. It takes
  // effect at the loop in column 31, after the assignment in front of it.
  engine->RequestStop();
  EXPECT_EQ(Run("var i: Integer; begin i := 1; while True do i := i + 1 end.").error,
            "Script abgebrochen (line 1, column 31)");
}

TEST_F(ScriptTest, AnotherThreadStopsARun) {
  // Compiled and executed directly because Run would catch the exception that the test expects to
  // see.
  engine->SetSourceCode("begin while True do ; end.");
  engine->Compile();
  std::thread stopper([this] {
    // The pause lets the loop get going first. The outcome does not hang on it, since a request
    // made before the run also stops the loop.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    engine->RequestStop();
  });
  EXPECT_THROW(engine->Execute(), EScriptStopped);
  // The thread must be joined before its object is destroyed, or std::terminate is called.
  stopper.join();
}

TEST_F(ScriptTest, ScriptsWithoutLoopsOrCallsEndNormally) {
  // A request is acted on only at a check, and a single print reaches none, so the program ends
  // normally with the request pending.
  engine->RequestStop();
  EXPECT_EQ(Joined(Run("begin print(1) end.").lines), "1");
}

struct MemoryCase {
  const char* name;
  const char* source;
  const char* error;
};

// 134217729 is 2^27 + 1, so the text itself is still accepted and the sum, 268435458 characters,
// is what fails. For both sums the column is that of the plus sign, not of the variable assigned
// to; for the routines it is the start of the call.
const MemoryCase kMemoryCases[] = {
    {"doubling a text in place", "var s: string; begin s := StringOfChar('x', 1048576);\n  while True do s := s + s end.",
     "Speicher f\xFC" "r Zeichenkette nicht ausreichend (line 2, column 24)"},
    {"a sum into another variable", "var s, t: string; begin s := StringOfChar('x', 134217729);\n  t := s + s end.",
     "Speicher f\xFC" "r Zeichenkette nicht ausreichend (line 2, column 10)"},
    {"SetLength of a text", "var s: string; begin\n  SetLength(s, 300000000) end.",
     "Speicher f\xFC" "r Zeichenkette nicht ausreichend (line 2, column 3)"},
    {"StringOfChar", "var s: string; begin\n  s := StringOfChar('x', 300000000) end.",
     "Speicher f\xFC" "r Zeichenkette nicht ausreichend (line 2, column 8)"},
    {"SetLength of an array", "var a: array of Integer; begin\n  SetLength(a, 20000000) end.",
     "Speicher f\xFC" "r Array nicht ausreichend (line 2, column 3)"},
    {"VarArrayCreate", "var a: Variant; begin\n  a := VarArrayCreate([0, 20000000], varVariant) end.",
     "Speicher f\xFC" "r Array nicht ausreichend (line 2, column 8)"},
};

// Built on ScriptTest and not on StopTest: no stop is requested, so the endless doubling loop can
// end only through the memory error.
class MemoryCaseTest : public ScriptTest, public ::testing::WithParamInterface<MemoryCase> {};

TEST_P(MemoryCaseTest, FailsAtItsLine) {
  const RunResult r = Run(GetParam().source);
  EXPECT_EQ(r.error, GetParam().error);
  EXPECT_EQ(r.errorClass, "EOutOfMemory");
}

INSTANTIATE_TEST_SUITE_P(Values, MemoryCaseTest, ::testing::ValuesIn(kMemoryCases),
                         [](const auto& info) {
                           std::string n;
                           for (const char* p = info.param.name; *p; ++p) n += std::isalnum(*p) ? *p : '_';
                           return n;
                         });

// Unlike a stop, this error can be handled by the script, and E.Message carries no position, which
// appears only in the text of an uncaught error.
TEST_F(ScriptTest, TheMemoryErrorIsAnOrdinaryScriptException) {
  EXPECT_EQ(Joined(Run("var s: string; begin try SetLength(s, 300000000) except on E: EOutOfMemory do print(E.Message) end end.")
                       .lines),
            "Speicher f\xFC" "r Zeichenkette nicht ausreichend");
}

}  // namespace
}  // namespace script::testing

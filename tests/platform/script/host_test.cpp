// The host API: compile errors through OnCompileError, runs refused during
// a run, what survives a compile, library loading, argument conversion of
// wrappers, program and script objects, and the limits on depth.
#include "script_fixture.h"

namespace script::testing {
namespace {

// Exercises what a program that embeds the engine can do and what the engine refuses. The fixture
// extends the loaded system library with a class and a few routines, then publishes one Counter as
// a named object, so scripts reach host state through getters, setters and callbacks. Most tests
// pass a source to Run and compare the printed lines or the error text, whose line and column pin
// the spot that is blamed. Several run a second, plain script afterwards to show that the engine
// still works after the failure.
struct Counter {
  std::int64_t value = 0;
};

// Counts its loads in a counter the test owns.
class TestLibrary : public TatScripterLibrary {
 public:
  TestLibrary(PascalEngine& e, int& inits) : TatScripterLibrary(e), inits_(inits) {}
  std::string LibraryName() const override { return "KXLIB_Test"; }
  // Counts one per load through the reference, so a library loaded twice would show as 2.
  // TestValue is unknown to scripts until this has run.
  void Init() override {
    ++inits_;
    DefineMethod("TestValue", 0, ResultKind::Integer, [](CallContext& c) { c.SetResult(Value(std::int64_t{77})); });
  }

 private:
  int& inits_;
};

class HostTest : public ScriptTest {
 protected:
  void SetUp() override {
    ScriptTest::SetUp();
    TatScripterLibrary& sys = *engine->FindLibrary("TatSystemLibrary");
    ClassDef& cls = sys.DefineClass("TCounter");
    cls.DefineProperty(
        "Value", ResultKind::Integer, [](CallContext& c) { c.SetResult(Value(c.Self<Counter>()->value)); },
        [](CallContext& c) { c.Self<Counter>()->value = c.ArgInt64(0); });
    sys.DefineMethod("ArgI", 1, ResultKind::Integer,
                     [](CallContext& c) { c.SetResult(Value(static_cast<std::int64_t>(c.ArgInt(0)))); });
    sys.DefineMethod("ArgC", 1, ResultKind::None, [this](CallContext& c) {
      // Converted before the count goes up: an argument that cannot become a character raises here
      // and leaves charCalls as it was.
      c.ArgChar(0);
      ++charCalls;
    });
    sys.DefineMethod("Recompile", 0, ResultKind::None, [this](CallContext&) { engine->Compile(); });
    sys.DefineMethod("RunAgain", 0, ResultKind::None, [this](CallContext&) { engine->Execute(); });
    // The engine gets the address of counter, and ref is the handle that AddObject binds to the
    // script name. It stays the program's object, which scripts may use but not free.
    ref = engine->HostObject(&counter, "TCounter");
    engine->AddObject("Counter", ref);
  }

  Counter counter;
  ObjectRef ref;
  int charCalls = 0;
};

TEST_F(HostTest, CompileErrorReachesHandlerWithItsPosition) {
  int line = 0, col = 0;
  engine->OnCompileError = [&](const std::string&, int l, int c, bool&) {
    line = l;
    col = c;
  };
  engine->SetSourceCode("var x: Integer;\nbegin\n  x :=;\nend.");
  EXPECT_THROW(engine->Compile(), EScriptCompileError);
  EXPECT_EQ(line, 3);
  // In the third source line, two blanks, x, a blank and := fill columns 1 to 6, so the semicolon
  // found in place of an expression is at 7.
  EXPECT_EQ(col, 7);
  EXPECT_FALSE(engine->Compiled());

  // The exception is raised unless the handler clears this flag; clearing it silences the
  // exception, but the source still counts as not compiled.
  engine->OnCompileError = [](const std::string&, int, int, bool& raise) { raise = false; };
  EXPECT_NO_THROW(engine->Compile());
  EXPECT_FALSE(engine->Compiled());
}

TEST_F(HostTest, CompileAndRunAreRefusedDuringARun) {
  EXPECT_EQ(Run("begin Recompile end.").error, "A script is already running (line 1, column 7)");
  EXPECT_EQ(Run("begin RunAgain end.").error, "A script is already running (line 1, column 7)");
  EXPECT_EQ(Joined(Run("begin print('next') end.").lines), "next");
}

TEST_F(HostTest, NamedObjectsAndPrintSurviveACompileGlobalsDoNot) {
  const char* src = "var g: Integer; procedure SetG; begin g := 5 end; function GetG: Integer; begin Result := g end;";
  engine->SetSourceCode(src);
  engine->Compile();
  engine->ExecuteSubroutine("SetG");
  EXPECT_EQ(engine->ExecuteSubroutine("GetG").ToInt(), 5);  // globals keep values between calls
  // Compiling the same source again gives fresh globals, so g is back at 0 although SetG had
  // stored 5.
  engine->Compile();
  EXPECT_EQ(engine->ExecuteSubroutine("getg").ToInt(), 0);
  EXPECT_EQ(Run("begin Counter.Value := 3; print(Counter.Value) end.").lines, std::vector<std::string>{"3"});
  EXPECT_EQ(counter.value, 3);
  EXPECT_EQ(Run("begin print(g) end.").error, "Unknown identifier 'g' (line 1, column 13)");
}

TEST_F(HostTest, ExecuteSubroutinePassesArgumentsAndReturnsTheResult) {
  engine->SetSourceCode("function Add(a, b: Integer): Integer; begin Result := a + b end;");
  engine->Compile();
  EXPECT_EQ(engine->ExecuteSubroutine("Add", {Value(2), Value(40)}).ToInt(), 42);
  EXPECT_THROW(engine->ExecuteSubroutine("Missing"), EScriptRuntimeError);
}

TEST_F(HostTest, RuntimeErrorNamesRoutineClassAndPosition) {
  engine->SetSourceCode("procedure P;\nvar a: Integer;\nbegin\n  a := 1 div a\nend;");
  engine->Compile();
  try {
    engine->ExecuteSubroutine("P");
    FAIL();
  } catch (const EScriptRuntimeError& e) {
    EXPECT_EQ(e.Line(), 4);
    // The column is that of div, not of the assignment or the divisor; the local a was never set
    // and reads as 0.
    EXPECT_EQ(e.Col(), 10);
    EXPECT_EQ(e.Routine(), "P");
    EXPECT_EQ(e.ClassName(), "EDivByZero");
    EXPECT_STREQ(e.what(), "Division durch Null (line 4, column 10)");
  }
}

struct ArgIntCase {
  const char* arg;
  const char* expected;
};

TEST_F(HostTest, ArgIntConvertsLikeTheWrappers) {
  // 2.5 goes down to 2 and 2.6 up to 3; text is read as a number first and then rounded the same
  // way. 3e9 is past 2147483647, the top of a 32-bit integer, and raises. The literal is split
  // after \xFC because the b and e that follow are hex digits and would join the escape.
  const ArgIntCase cases[] = {
      {"2.5", "2"}, {"2.6", "3"}, {"'2.6'", "3"}, {"True", "1"}, {"Null", "0"}, {"-7", "-7"},
      {"3e9", "error: Integer\xFC" "berlauf (line 1, column 13)"},
  };
  for (const ArgIntCase& c : cases) {
    const RunResult r = Run(std::string("begin print(ArgI(") + c.arg + ")) end.");
    EXPECT_EQ(r.error.empty() ? Joined(r.lines) : "error: " + r.error, c.expected) << c.arg;
  }
}

TEST_F(HostTest, ArgCharOfEmptyTextCallsNothing) {
  EXPECT_EQ(Run("begin ArgC('') end.").error, "Empty text for a character argument (line 1, column 7)");
  EXPECT_EQ(charCalls, 0);
  Run("begin ArgC('x') end.");
  EXPECT_EQ(charCalls, 1);
}

TEST_F(HostTest, UsesClauseLoadsALibraryOnceInAnyCase) {
  int inits = 0;
  RegisterScripterLibrary([&inits](PascalEngine& e) { return std::make_unique<TestLibrary>(e, inits); },
                          "TatKXLIB_TestLibrary", LibraryLoadMode::ByUses);
  EXPECT_EQ(Run("begin print(TestValue) end.").error, "Unknown identifier 'TestValue' (line 1, column 13)");
  EXPECT_EQ(Joined(Run("uses kxlib_TEST; begin print(TestValue) end.").lines), "77");
  EXPECT_EQ(Joined(Run("uses KXLIB_Test, Kxlib_test; begin print(TestValue) end.").lines), "77");
  // Two spellings of one library in the same clause, and a clause in a later script, reuse the
  // loaded instance, which is why the count stays at 1.
  EXPECT_EQ(inits, 1);
}

TEST_F(HostTest, InHouseLibraryInBothModesLoadsOnce) {
  int inits = 0;
  for (LibraryLoadMode mode : {LibraryLoadMode::ByUses, LibraryLoadMode::Automatic}) {
    RegisterScripterLibrary([&inits](PascalEngine& e) { return std::make_unique<TestLibrary>(e, inits); },
                            "TatKXLIB_TestLibrary", mode);
  }
  // A new engine is needed because the fixture's engine was built before the registration. Its
  // constructor already loads the automatic library, so the uses clause below finds it present and
  // does not load it again.
  PascalEngine second;
  EXPECT_EQ(inits, 1);
  second.SetSourceCode("uses kxLIB_test; begin end.");
  EXPECT_NO_THROW(second.Compile());
  EXPECT_EQ(inits, 1);
  EXPECT_NE(second.FindLibrary("TatKXLIB_TestLibrary"), nullptr);
}

// A later library's routine of the same name keeps the earlier one for the
// argument counts only the earlier one takes.
TEST_F(HostTest, ShadowedRoutineServesTheArgumentCountsTheLatestDoesNotTake) {
  TatScripterLibrary& sys = *engine->FindLibrary("TatSystemLibrary");
  sys.DefineMethod("BoolToStr", 1, ResultKind::Text,
                   [](CallContext& c) { c.SetResult(Value(std::string(c.ArgBool(0) ? "ja" : "nein"))); });
  // One argument goes to the new routine and prints ja; two go to the earlier one, which prints
  // False. Three fit neither, hence the error below.
  EXPECT_EQ(Joined(Run("begin print(BoolToStr(True)); print(booltostr(False, True)) end.").lines), "ja|False");
  EXPECT_EQ(Run("begin print(BoolToStr(True, True, 1)) end.").error,
            "Wrong number of arguments for 'BoolToStr' (line 1, column 13)");
}

TEST_F(HostTest, ProgramObjectsCannotBeFreedByScripts) {
  EXPECT_EQ(Run("begin Counter.Free end.").error,
            "Object is owned by the program and cannot be freed (line 1, column 15)");
  EXPECT_EQ(Joined(Run("begin Counter.Value := 1; print(Counter.Value) end.").lines), "1");
}

TEST_F(HostTest, ForgottenProgramObjectGivesStaleHandle) {
  engine->ForgetObject(&counter);
  EXPECT_EQ(Run("begin print(Counter.Value) end.").error, "Object has been freed (line 1, column 21)");
}

TEST_F(HostTest, ScriptObjectsAreFreedOnFreeAndAtRecompile) {
  // Objects alive before the script, so that the later counts measure what scripts create. Free
  // lowers the count at once, while L and M, left unfreed, outlive their run and go at the next
  // compile.
  const std::size_t base = engine->Objects().LiveCount();
  EXPECT_EQ(Run("var L: TStringList; begin L := TStringList.Create; L.Add('a'); L.Free; print(L.Count) end.").error,
            "Object has been freed (line 1, column 80)");
  EXPECT_EQ(engine->Objects().LiveCount(), base);
  Run("var L, M: TStringList; begin L := TStringList.Create; M := TStringList.Create end.");
  EXPECT_EQ(engine->Objects().LiveCount(), base + 2);
  engine->Compile();
  EXPECT_EQ(engine->Objects().LiveCount(), base);
}

TEST_F(HostTest, RunawayRecursionIsAStackOverflowAndTheNextRunWorks) {
  const RunResult r = Run("function F(n: Integer): Integer; begin Result := F(n + 1) end; begin print(F(0)) end.");
  EXPECT_EQ(r.errorClass, "EStackOverflow");
  // The text is cut at the opening bracket of the position, so the place where the recursion was
  // stopped does not matter here.
  EXPECT_EQ(r.error.substr(0, r.error.find(" (")), "Stack-\xDC" "berlauf");
  EXPECT_EQ(Joined(Run("begin print('again') end.").lines), "again");
}

// Each call level evaluating a long chain before it recurses uses far more
// native stack than a plain call; the run must still end in EStackOverflow.
TEST_F(HostTest, DeepExpressionsInEveryCallLevelAreAStackOverflow) {
  std::string chain = "F(n - 1)";
  // The additions group to the left, so the recursive call sits beneath 990 pending ones in every
  // level. F(900) is finite recursion, yet it has to end in the script error and not in a crash of
  // the process.
  for (int k = 0; k < 990; ++k) chain += " + 1";
  const RunResult r = Run("function F(n: Integer): Integer;\nbegin\n  if n > 0 then Result := " + chain +
                          " else Result := 0\nend;\nbegin print(F(900)) end.");
  EXPECT_EQ(r.errorClass, "EStackOverflow");
  EXPECT_EQ(Joined(Run("begin print('again') end.").lines), "again");
}

TEST_F(HostTest, DeepNestingInTheSourceIsACompileError) {
  const std::string parens = "begin print(" + std::string(100000, '(') + "1" + std::string(100000, ')') + ") end.";
  // The text before the added parentheses is 12 characters long, so column 61 is the 49th of them.
  EXPECT_EQ(Run(parens).error, "Nesting too deep (line 1, column 61)");
  std::string chain = "begin print(1";
  for (int k = 0; k < 5000; ++k) chain += "+1";
  EXPECT_NE(Run(chain + ") end.").error.find("Expression too complex"), std::string::npos);
  EXPECT_EQ(Joined(Run("begin print(1) end.").lines), "1");
}

TEST_F(HostTest, VisibleNamesListsMembersAndGlobals) {
  Run("const Limit = 3; var Total: Integer; function Twice(n: Integer): Integer; begin Result := 2 * n end; "
      "begin end.");
  // Compares exact spelling, so mbyes is not found although mbYes is. VisibleNames itself takes an
  // object name in any case, as counter shows.
  const auto has = [](const std::vector<std::string>& names, const char* name) {
    return std::find(names.begin(), names.end(), name) != names.end();
  };
  const auto global = engine->VisibleNames("");
  // Script names, named objects, library routines, constants and classes,
  // each as spelled where it was declared.
  for (const char* name : {"Total", "Twice", "Limit", "Counter", "IntToStr", "mbYes", "mrCancel", "TStringList"})
    EXPECT_TRUE(has(global, name)) << name;
  EXPECT_FALSE(has(global, "mbyes"));
  const auto members = engine->VisibleNames("counter");
  EXPECT_TRUE(has(members, "Value"));
  EXPECT_TRUE(has(members, "Free"));  // inherited from TObject
  const auto list = engine->VisibleNames("TStringList");
  for (const char* name : {"Add", "Clear", "Free", "ClassName"}) EXPECT_TRUE(has(list, name)) << name;
  EXPECT_TRUE(engine->VisibleNames("Total").empty());
}

}  // namespace
}  // namespace script::testing

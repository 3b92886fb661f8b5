// The debugger: breakpoints, stepping, evaluation in the paused frame,
// halting, and expressions compiled against host names during a run.
#include "script_fixture.h"

namespace script::testing {
namespace {

// Compiles small scripts whose line breaks are chosen on purpose, stops them at breakpoints or by
// stepping, and acts from inside the pause. The hook set by OnPause runs within the call that
// started the run, so that call returns after the last pause and the final expectations follow it.
// Each action ends by telling the engine how to go on: continue, step or halt. Breakpoints are set
// after Compile, which clears them, and lines keeps the stops in the order they came.
class DebuggerTest : public ScriptTest {
 protected:
  void Compile(const std::string& src) {
    engine->SetSourceCode(src);
    engine->Compile();
  }
  // Each pause records the current line and runs the next action.
  void OnPause(std::function<void()> action) {
    engine->OnDebugHook = [this, action] {
      lines.push_back(engine->CurrentLine());
      action();
    };
  }
  std::vector<int> lines;
};

const char* kLoop =
    "var i, s: Integer;\n"      // 1
    "begin\n"                   // 2
    "  for i := 1 to 3 do\n"    // 3
    "    s := s + i;\n"         // 4
    "  print(s);\n"             // 5
    "end.";

TEST_F(DebuggerTest, LoopBreakpointStopsOnEachPass) {
  Compile(kLoop);
  EXPECT_TRUE(engine->ToggleBreakpoint(4));
  EXPECT_TRUE(engine->HasBreakpoint(4));
  std::vector<std::int64_t> seen;
  OnPause([&] {
    seen.push_back(engine->Evaluate("i", false).ToInt());
    engine->SetRunning(true);  // continue
  });
  engine->Execute();
  EXPECT_EQ(seen, (std::vector<std::int64_t>{1, 2, 3}));
  EXPECT_EQ(Joined(printed), "6");
  EXPECT_EQ(engine->CurrentLine(), 0);
  EXPECT_TRUE(engine->Evaluate("i", false).IsUnassigned());  // idle
}

TEST_F(DebuggerTest, BreakpointsNeedAStatementAndACompileClearsThem) {
  Compile("begin\n  // comment\n  print(1);\n\nend.");
  EXPECT_FALSE(engine->ToggleBreakpoint(2));
  EXPECT_FALSE(engine->ToggleBreakpoint(4));
  EXPECT_FALSE(engine->HasBreakpoint(2));
  EXPECT_TRUE(engine->ToggleBreakpoint(3));
  // The second toggle removes the breakpoint yet still returns true: the result says that the line
  // holds a statement, not that a breakpoint is now set.
  EXPECT_TRUE(engine->ToggleBreakpoint(3));
  EXPECT_FALSE(engine->HasBreakpoint(3));
  engine->ToggleBreakpoint(3);
  engine->Compile();
  EXPECT_FALSE(engine->HasBreakpoint(3));
  EXPECT_EQ(engine->Statements(), (std::vector<std::pair<int, int>>{{3, 3}}));
}

const char* kCalls =
    "procedure Inner;\n"     // 1
    "begin\n"                // 2
    "  print('in');\n"       // 3
    "  print('in2');\n"      // 4
    "end;\n"                 // 5
    "begin\n"                // 6
    "  Inner;\n"             // 7
    "  print('main');\n"     // 8
    "end.";

struct StepCase {
  const char* name;
  std::function<void(PascalEngine&)> step;
  std::vector<int> expected;  // lines of the pauses
};

TEST_F(DebuggerTest, SteppingStopsWhereStated) {
  const StepCase cases[] = {
      {"step over skips the call", [](PascalEngine& e) { e.StepOver(); }, {7, 8}},
      {"trace into enters it", [](PascalEngine& e) { e.TraceInto(); }, {7, 3, 4, 8}},
      {"run to line", [](PascalEngine& e) { e.RunToLine(4); }, {7, 4}},
  };
  for (const StepCase& c : cases) {
    lines.clear();
    Compile(kCalls);
    OnPause([&] { c.step(*engine); });
    engine->SetPaused(true);
    engine->SetRunning(true);  // paused before running: stops at the first statement
    EXPECT_EQ(lines, c.expected) << c.name;
  }
}

TEST_F(DebuggerTest, UntilReturnStopsInTheCaller) {
  Compile(kCalls);
  int pauses = 0;
  OnPause([&] {
    ++pauses;
    if (pauses == 1) return engine->TraceInto();  // 7 -> 3
    if (pauses == 2) return engine->UntilReturn();  // 3 -> 8
    engine->SetRunning(true);
  });
  engine->StepOver();  // idle: starts paused at the first statement
  EXPECT_EQ(lines, (std::vector<int>{7, 3, 8}));
}

TEST_F(DebuggerTest, EvaluateWithoutCallsNeverRunsTheRoutine) {
  Compile("var n: Integer;\nfunction F(x: Integer): Integer; begin n := n + 1; Result := x end;\n"
          "procedure P(a: Integer); var loc: string; begin loc := 'L'; print(loc) end;\n"
          "begin\n  P(4);\nend.");
  EXPECT_TRUE(engine->ToggleBreakpoint(3));
  std::string error;
  Value local, param, full;
  OnPause([&] {
    try {
      // True as second argument forbids calls. Had F(1) run all the same, n would be 1 before the
      // later watch and full would be 4 instead of 3, since F(2) raises n once more before it is
      // added.
      engine->Evaluate("F(1)", true);
    } catch (const EScriptError& e) {
      error = e.Message();
    }
    param = engine->Evaluate("a * 10", true);
    full = engine->Evaluate("F(2) + n", false);
    engine->SetRunning(true);
  });
  engine->Execute();
  EXPECT_EQ(error, "Calls are not allowed in this evaluation");
  EXPECT_EQ(param.ToInt(), 40);
  EXPECT_EQ(full.ToInt(), 3);  // watches may call: F ran once, n = 1
  EXPECT_EQ(engine->ExecuteSubroutine("F", {Value(0)}).ToInt(), 0);
}

TEST_F(DebuggerTest, HaltSkipsFinallyAndExcept) {
  Compile("begin\n  try\n    try\n      print('a');\n      print('b');\n    finally\n      print('fin');\n    end;\n"
          "  except\n    print('exc');\n  end;\nend.");
  engine->ToggleBreakpoint(5);
  OnPause([&] { engine->Halt(); });
  EXPECT_THROW(engine->Execute(), EScriptHalted);
  EXPECT_EQ(Joined(printed), "a");
  EXPECT_FALSE(engine->Running());
  printed.clear();
  // The breakpoint outlived the halted run, so this toggle removes it; the second run then shows
  // that finally does run when nothing halts.
  engine->ToggleBreakpoint(5);
  engine->OnDebugHook = nullptr;
  engine->Execute();
  EXPECT_EQ(Joined(printed), "a|b|fin");
}

TEST_F(DebuggerTest, StateNotificationsFollowTheRun) {
  Compile(kLoop);
  std::vector<std::string> events;
  // The handlers read the state back from the engine, so the expected order also shows that the
  // state changes before its notification goes out.
  engine->OnRunningChanged = [&] { events.push_back(engine->Running() ? "run" : "idle"); };
  engine->OnPauseChanged = [&] { events.push_back(engine->Paused() ? "pause" : "go"); };
  engine->ToggleBreakpoint(5);
  OnPause([&] { engine->SetPaused(false); });
  engine->Execute();
  EXPECT_EQ(events, (std::vector<std::string>{"run", "pause", "go", "idle"}));
}

// A host resolver for dotted names, as the editor offers dataset fields.
class FieldResolver : public NameResolver {
 public:
  bool Resolve(const std::string& name, Value& value) override {
    asked.push_back(name);
    if (name == "Ds.\"Field\"" || name == "Ds.Field") {
      value = Value(field);
      return true;
    }
    return false;
  }
  std::int64_t field = 5;
  std::vector<std::string> asked;
};

TEST_F(DebuggerTest, CompiledExpressionAsksTheResolverDuringARun) {
  FieldResolver resolver;
  Compile("var g: Integer;\nbegin\n  g := 10;\n  print(g);\nend.");
  engine->ToggleBreakpoint(4);
  Value during;
  OnPause([&] {
    auto ce = engine->CompileExpression("Ds.\"Field\" * 2 + g", &resolver);
    // Changed after compiling and before evaluating: 6 * 2 + 10 = 22 shows that the resolver is
    // asked at evaluation, where the old 5 would give 20. The expression keeps using the resolver,
    // which must therefore outlive it.
    resolver.field = 6;
    during = ce->Evaluate();
    engine->SetRunning(true);
  });
  engine->Execute();
  EXPECT_EQ(during.ToInt(), 22);
  EXPECT_NE(std::find(resolver.asked.begin(), resolver.asked.end(), "Ds.\"Field\""), resolver.asked.end());
  auto stale = engine->CompileExpression("g", nullptr);
  // A compile makes expressions built earlier unusable: evaluating one raises.
  engine->Compile();
  EXPECT_THROW(stale->Evaluate(), rtl::Exception);
}

TEST_F(DebuggerTest, RunIsRefusedWhilePaused) {
  Compile(kLoop);
  engine->ToggleBreakpoint(5);
  std::string refusal;
  OnPause([&] {
    try {
      // The loop script has no routine x, so the message shows that the running check comes before
      // the name lookup.
      engine->ExecuteSubroutine("x");
    } catch (const rtl::Exception& e) {
      refusal = e.Message();
    }
    try {
      engine->Compile();
    } catch (const rtl::Exception& e) {
      refusal += "|" + e.Message();
    }
    engine->SetRunning(true);
  });
  engine->Execute();
  EXPECT_EQ(refusal, "A script is already running|A script is already running");
}

TEST_F(DebuggerTest, NewSourceWhilePausedLeavesThePausedRunAlone) {
  Compile(kLoop);
  engine->ToggleBreakpoint(5);
  OnPause([&] {
    engine->SetSourceCode("begin print('new') end.");
    // The new text counts as uncompiled at once, while the paused run goes on with the program it
    // started with and still prints 6.
    EXPECT_FALSE(engine->Compiled());
    engine->SetRunning(true);
  });
  engine->Execute();
  EXPECT_EQ(Joined(printed), "6");
  printed.clear();
  engine->OnDebugHook = nullptr;
  engine->Execute();  // compiles the new source first
  EXPECT_EQ(Joined(printed), "new");
}

}  // namespace
}  // namespace script::testing

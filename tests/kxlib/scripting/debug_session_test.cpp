// The debugger session without a window: breakpoints with watches and
// hints, the restart question after an edit during a pause, compiling an
// edited source before a step, and closing during a run.
#include <deque>
#include <memory>
#include <optional>
#include <functional>
#include <string>
#include <vector>

#include "kxlib/scripting/debug_session.h"
#include "kxlib/support/script_fixture.h"

namespace {

using kx::DebugSession;
using kx::DebugSessionView;
using kx::DebugStep;

const char* const kLoop =
    "var i, s: integer;\n"                                                 // 1
    "function F: integer; begin print('called'); Result := 1; end;\n"  // 2
    "begin\n"                                                              // 3
    "  s := 0;\n"                                                          // 4
    "  for i := 1 to 3 do\n"                                               // 5
    "    s := s + i;\n"                                                    // 6
    "  print(s);\n"                                                        // 7
    "end.";

// The view as a record of what the session asked and showed; the shown
// source with its marked breakpoints is compiled on demand.
class FakeView : public DebugSessionView {
 public:
  // Answers are used up in order. With none left the reply is Cancel, and the counter still shows
  // that a question was asked.
  Answer AskRestart() override {
    ++questions;
    Answer a = answers.empty() ? Answer::Cancel : answers.front();
    if (!answers.empty()) answers.pop_front();
    return a;
  }
  void CompileShown() override {
    const auto compiled = session->Compile(source, 8, breakpoints);
    // Compile gives no result for a source with errors; refused then keeps the lines of the last
    // successful compile.
    if (compiled) refused = compiled->RefusedBreakpoints;
  }
  void ShowError(const std::string& text) override { errors.push_back(text); }
  // The step is only recorded and not performed, so a test sees what would be repeated without a
  // second run starting.
  void PostStep(DebugStep step) override { posted.push_back(step); }
  void StepReturned() override { ++returned; }
  void CloseNow() override { ++closes; }

  // Set by the fixture after construction, because the session needs the view first.
  DebugSession* session = nullptr;
  std::string source = kLoop;
  std::vector<int> breakpoints;
  std::vector<int> refused;
  std::deque<Answer> answers;
  int questions = 0, returned = 0, closes = 0;
  std::vector<std::string> errors;
  std::vector<DebugStep> posted;
};

// Joins the session, the recording view and the engine of the script host. The engine calls the
// debug hook at a pause, and the hook plays the part of the user by calling the session from
// inside the running script.
class DebugSessionTest : public kxtest::ScriptHostTest {
 protected:
  void SetUp() override {
    ScriptHostTest::SetUp();
    session = std::make_unique<DebugSession>(Engine(), view);
    view.session = session.get();
  }
  void TearDown() override {
    // The hook installed by AtPauses uses the session, so it is removed before the session is
    // destroyed.
    Engine().OnDebugHook = nullptr;
    session.reset();
    ScriptHostTest::TearDown();
  }
  // Each pause runs the next of steps (none left: reset).
  void AtPauses(std::vector<std::function<void()>> steps) {
    // The list is replaced but next is not set back, so a second call within one test would go on
    // from the old position.
    pauses = std::move(steps);
    Engine().OnDebugHook = [this] {
      // next is advanced before the step runs, so a further pause takes the following step. A
      // pause without a step resets the run, which keeps a test from hanging at an unexpected
      // breakpoint.
      if (next < pauses.size())
        pauses[next++]();
      else
        session->Reset();
    };
  }
  std::string Console() {
    std::string out;
    for (const std::string& l : host->ConsoleLines()) out += (out.empty() ? "" : "|") + l;
    return out;
  }

  // Declared before the session, which refers to it, and so destroyed after it.
  FakeView view;
  std::unique_ptr<DebugSession> session;
  std::vector<std::function<void()>> pauses;
  std::size_t next = 0;
};

TEST_F(DebugSessionTest, BreakpointPausesWithWatchesAndHintsAndResetEndsTheRun) {
  view.breakpoints = {6, 3};  // line 3 has no statement
  // Marks the source as changed, so the first Perform has the view compile it and pass on the
  // breakpoints.
  session->SourceChanged();
  session->AddWatch("s");
  session->AddWatch("nosuch");
  EXPECT_EQ(session->Watches()[0].Value, "");  // idle
  const std::string line6 = "    s := s + i;";
  std::vector<std::string> seen;
  // At the first pause i is 1 and s is 0. Column 9 of the line, counted from 0, is the second s,
  // which gives the hint; column 0 is a blank and gives none.
  AtPauses({[&] {
              EXPECT_EQ(session->ExecutionLine(), 6);
              EXPECT_TRUE(session->TakeWatchRefresh());
              EXPECT_FALSE(session->TakeWatchRefresh());  // once
              session->RefreshWatches();
              seen.push_back(session->Watches()[0].Value);
              EXPECT_FALSE(session->Watches()[1].Value.empty());  // the error's message
              EXPECT_EQ(session->HintAt(line6, 9), "value = 0: integer");
              EXPECT_EQ(session->HintAt("F", 0), std::nullopt);  // never called
              EXPECT_EQ(session->HintAt(line6, 0), std::nullopt);
              session->Perform(DebugStep::Run, 0);
            },
            [&] {
              // One addition later s is 1 and i is 2, so the watch changed to i * 10 shows 20 at
              // once, without another refresh. Removing index 5, which does not exist, changes
              // nothing.
              session->RefreshWatches();
              seen.push_back(session->Watches()[0].Value);
              session->SetWatch(1, "i * 10");
              EXPECT_EQ(session->Watches()[1].Value, "20");
              session->RemoveWatch(0);
              session->RemoveWatch(5);
              session->Reset();
            }});
  session->Perform(DebugStep::Run, 0);
  EXPECT_EQ(view.refused, (std::vector<int>{3}));
  EXPECT_TRUE(Engine().HasBreakpoint(6));
  EXPECT_FALSE(Engine().Running());
  EXPECT_EQ(session->ExecutionLine(), 0);
  EXPECT_EQ(seen, (std::vector<std::string>{"0", "1"}));
  ASSERT_EQ(session->Watches().size(), 1u);
  EXPECT_EQ(session->Watches()[0].Expression, "i * 10");
  EXPECT_EQ(Console(), "");
  EXPECT_TRUE(view.errors.empty());
  EXPECT_TRUE(view.posted.empty());
  EXPECT_EQ(view.returned, 2);  // the Run at the pause, then the first Run

  EXPECT_TRUE(session->ToggleBreakpoint(6));  // off
  EXPECT_FALSE(session->ToggleBreakpoint(3));
  session->Perform(DebugStep::Run, 0);
  EXPECT_EQ(Console(), "6");
}

TEST_F(DebugSessionTest, AnEditDuringAPauseAsksYesHaltsAndRepeatsTheStep) {
  view.breakpoints = {6};
  session->SourceChanged();
  view.answers = {DebugSessionView::Answer::Yes};
  AtPauses({[&] {
    // The edit alone asks nothing. The question comes with the next step, since only then does it
    // matter which source is run.
    session->SourceChanged();  // the operator edits
    session->Perform(DebugStep::Run, 0);
  }});
  session->Perform(DebugStep::Run, 0);
  EXPECT_EQ(view.questions, 1);
  // The halted run has to return before the step can be started again, so the session hands it to
  // the view. The fake view does not perform it, which is why the engine is idle and nothing was
  // printed.
  EXPECT_EQ(view.posted, (std::vector<DebugStep>{DebugStep::Run}));  // repeated once unwound
  EXPECT_EQ(session->PendingAction, 0);
  EXPECT_FALSE(Engine().Running());
  EXPECT_EQ(Console(), "");
}

TEST_F(DebugSessionTest, AnEditDuringAPauseAsksNoGoesOnUntilTheNextEdit) {
  using A = DebugSessionView::Answer;
  // The loop gives one pause per pass, so the three steps below meet i = 1, 2 and 3.
  view.breakpoints = {6};
  session->SourceChanged();
  view.answers = {A::No, A::Cancel};
  std::vector<int> seen;
  AtPauses({[&] {
              session->SourceChanged();
              session->Perform(DebugStep::Run, 0);  // asks: No, the old run goes on
            },
            [&] {
              // i is 2, which proves that the No continued the old run instead of starting over.
              // The answer also covers the next step, as the source was not edited in between.
              seen.push_back(static_cast<int>(Engine().Evaluate("i", false).ToInt()));
              session->Perform(DebugStep::Run, 0);  // no question
            },
            [&] {
              EXPECT_EQ(view.questions, 1);
              // A new edit makes the earlier No void.
              session->SourceChanged();
              session->Perform(DebugStep::Run, 0);  // asks again: Cancel keeps the pause
              EXPECT_TRUE(Engine().Paused());
              EXPECT_EQ(session->PendingAction, 0);
              session->Reset();
            }});
  session->Perform(DebugStep::Run, 0);
  EXPECT_EQ(seen, (std::vector<int>{2}));
  EXPECT_EQ(view.questions, 2);
  // Neither No nor Cancel may lead to a repeated step.
  EXPECT_TRUE(view.posted.empty());
  EXPECT_FALSE(Engine().Running());
  EXPECT_TRUE(session->SourceModified);  // the edit is not compiled yet
}

TEST_F(DebugSessionTest, AnEditedSourceIsCompiledBeforeAStepFromIdle) {
  // The first print lacks its semicolon, so compiling fails. The error is shown, no step is left
  // pending and the source still counts as modified, so the next Perform compiles it again.
  view.source = "begin\n  print(1)\n  print(2);\nend.";  // missing ';'
  session->SourceChanged();
  session->Perform(DebugStep::StepOver, 0);
  ASSERT_EQ(view.errors.size(), 1u);
  EXPECT_EQ(view.returned, 0);  // nothing ran
  EXPECT_TRUE(session->SourceModified);
  EXPECT_EQ(session->PendingAction, 0);

  view.source = "begin\n  print(1);\n  print(2);\nend.";
  std::vector<int> lines;
  AtPauses({[&] {
              lines.push_back(session->ExecutionLine());
              session->Perform(DebugStep::RunToCursor, 3);
            },
            [&] {
              lines.push_back(session->ExecutionLine());
              session->Perform(DebugStep::UntilReturn, 0);
            }});
  session->Perform(DebugStep::StepOver, 0);
  EXPECT_FALSE(session->SourceModified);
  EXPECT_EQ(lines, (std::vector<int>{2, 3}));
  EXPECT_EQ(Console(), "1|2");
  // Still the one error from the first attempt; the corrected source added none.
  EXPECT_EQ(view.errors.size(), 1u);
}

TEST_F(DebugSessionTest, ClosingDuringARunWaitsUntilItHasUnwound) {
  view.breakpoints = {6};
  session->SourceChanged();
  // Inside the run the close is refused for the moment: HaltForClose returns false and CloseNow is
  // not called yet, because the script is still on the stack.
  AtPauses({[&] {
    EXPECT_EQ(session->RunDepth(), 1);
    EXPECT_FALSE(session->HaltForClose());
    EXPECT_EQ(view.closes, 0);
  }});
  session->Perform(DebugStep::Run, 0);
  // By the time the outer Perform returns, the run has unwound and the view has been told to
  // close, exactly once.
  EXPECT_EQ(view.closes, 1);
  EXPECT_EQ(session->RunDepth(), 0);
  EXPECT_FALSE(Engine().Running());
  // When idle the caller gets true and may close by itself; the view is not called in that case.
  EXPECT_TRUE(session->HaltForClose());  // idle: at once
  // The breakpoint is still set and no step is left, so the hook resets this run. Its end must not
  // repeat the earlier close request.
  session->Perform(DebugStep::Run, 0);
  EXPECT_EQ(view.closes, 1);  // asked once only
}

}  // namespace

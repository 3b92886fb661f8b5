// The script editor's debugger (offscreen): breakpoints from the gutter,
// pausing with watches and hints, reset, the restart question, stepping
// from idle, statement marks, compile errors, action states, the deferred
// action, closing during a run and program end during a pause.
#include <QRegularExpression>
#include <string>

#include "kxlib/support/editor_fixture_qt_test.h"

namespace {

using kx::TFoTMSScriptEditor;
using kxtest::EditorTest;
using kxtest::kEditorLoop;

TEST_F(EditorTest, BreakpointPausesWithWatchAndHintsAndResetEndsTheRun) {
  ShowWith(kEditorLoop);
  emit Editor().AdvMemo1->marginClicked(1, 5, Qt::NoModifier);
  EXPECT_TRUE(Engine().HasBreakpoint(6));
  EXPECT_TRUE(HasMarker(5, TFoTMSScriptEditor::mkBreakpoint));
  Editor().AdvMemo1->setCursorPosition(5, 13);
  // Armed before acAddWatch is triggered, since that action opens a modal dialog and would wait
  // for an answer.
  kxtest::OnModal([](QDialog* d) {
    EXPECT_EQ(d->findChild<QLineEdit*>()->text(), QStringLiteral("i"));  // the word at the caret
    d->accept();
  });
  Act("acAddWatch")->trigger();
  ASSERT_EQ(Editor().Watches->Count(), 1);
  EXPECT_EQ(Editor().Watches->ValueText(0), QString());  // idle

  std::vector<std::string> seen;
  AtPauses({[&] {
              EXPECT_EQ(Engine().CurrentLine(), 6);
              EXPECT_TRUE(HasMarker(5, TFoTMSScriptEditor::mkExecPoint));
              EXPECT_EQ(Editor().Watches->ValueText(0), QStringLiteral("1"));
              EXPECT_EQ(Editor().AdvMemo1HintForToken(5, 13), QStringLiteral("value = 1: integer"));
              EXPECT_EQ(Editor().AdvMemo1HintForToken(1, 9), QString());  // F is not called
              EXPECT_EQ(Editor().AdvMemo1HintForToken(3, 0), QString());  // blank
              Act("acRun")->trigger();
            },
            [&] {
              // The second pass of the loop: the watch was refreshed from 1 to 2 by the new pause.
              EXPECT_EQ(Editor().Watches->ValueText(0), QStringLiteral("2"));
              Act("acReset")->trigger();
            }});
  Act("acRun")->trigger();
  EXPECT_FALSE(Engine().Running());
  // The argument is a bit mask of marker numbers, and -1 means no line carries one: the reset
  // removed the execution mark from the whole text.
  EXPECT_EQ(Editor().AdvMemo1->markerFindNext(0, 1 << TFoTMSScriptEditor::mkExecPoint), -1);
  EXPECT_EQ(Console().find("called"), std::string::npos);
  EXPECT_TRUE(boxes.empty());

  // A second click on the same line takes the breakpoint away, so the next run goes through
  // without a pause.
  emit Editor().AdvMemo1->marginClicked(1, 5, Qt::NoModifier);
  EXPECT_FALSE(Engine().HasBreakpoint(6));
  EXPECT_FALSE(HasMarker(5, TFoTMSScriptEditor::mkBreakpoint));
  Act("acRun")->trigger();
  // Compares the last console line only. Without any line break rfind gives npos, and npos + 1
  // wraps to 0, so the whole text is taken.
  EXPECT_EQ(Console().substr(Console().rfind('\n') + 1), "6");
  EXPECT_TRUE(boxes.empty());
}

// Changes the print line of the loop while paused.
void EditPrintLine(TFoTMSScriptEditor& e, const char* text) {
  e.AdvMemo1->setSelection(6, 2, 6, 10);
  e.AdvMemo1->replaceSelectedText(QString::fromLatin1(text));
}

// Answering Yes halts the paused run, and the action is repeated through the event queue, which
// compiles and starts the changed text. The second pause therefore belongs to a new run, with i
// back at 1 and s at 0.
TEST_F(EditorTest, AnEditWhilePausedAsksYesRestartsTheNewText) {
  ShowWith(kEditorLoop);
  Editor().AdvMemo1GutterClick(5);
  answers = {QMessageBox::Yes};
  AtPauses({[&] {
              EditPrintLine(Editor(), "print(s * 10)");
              Act("acRun")->trigger();  // asks, halts
            },
            [&] {
              // The new run, from its start: the breakpoint came back with the compile.
              EXPECT_EQ(Engine().Evaluate("i", false).ToInt(), 1);
              EXPECT_EQ(Engine().Evaluate("s", false).ToInt(), 0);
              // Removes the breakpoint, otherwise the next pass of the loop would pause again with
              // no lambda left to answer it.
              Editor().AdvMemo1GutterClick(5);
              Act("acRun")->trigger();
            }});
  Act("acRun")->trigger();
  kxtest::RunEvents(50);  // the posted repeat
  EXPECT_EQ(boxes, (std::vector<std::string>{"Script source has been modified. Start again?"}));
  // The sum 1 + 2 + 3 is 6, and the edited line prints it times ten. The old text would have
  // printed 6.
  EXPECT_EQ(Console(), "60");
  EXPECT_FALSE(Editor().SourceModified);
}

// No lets the old run go on and is remembered, so the next acRun does not ask again. Only a
// further edit brings the question back, and Cancel then leaves the run paused.
TEST_F(EditorTest, AnEditWhilePausedAsksNoGoesOnUntilTheNextEdit) {
  ShowWith(kEditorLoop);
  Editor().AdvMemo1GutterClick(5);
  answers = {QMessageBox::No, QMessageBox::Cancel};
  AtPauses({[&] {
              EditPrintLine(Editor(), "print(s * 10)");
              Act("acRun")->trigger();
            },
            [&] {
              EXPECT_EQ(Engine().Evaluate("i", false).ToInt(), 2);  // the old run went on
              Act("acRun")->trigger();                               // no question
            },
            [&] {
              EXPECT_EQ(boxes.size(), 1u);
              EditPrintLine(Editor(), "print(s + 10)");
              Act("acRun")->trigger();  // asks again: Cancel keeps the pause
              EXPECT_TRUE(Engine().Paused());
              // Zero means that no action waits to be repeated, so Cancel cannot cause a later
              // restart.
              EXPECT_EQ(Editor().PendingAction, 0);
              Act("acReset")->trigger();
            }});
  Act("acRun")->trigger();
  // Gives a wrongly posted restart the time to show itself before the checks.
  kxtest::RunEvents(30);
  EXPECT_EQ(boxes.size(), 2u);
  // The reset came at the third pause, still inside the loop, so the print line was not reached.
  EXPECT_EQ(Console(), "");
  EXPECT_FALSE(Engine().Running());
}

TEST_F(EditorTest, StepOverFromIdleStopsAtTheFirstStatement) {
  ShowWith(kEditorLoop);
  std::vector<int> lines;
  AtPauses({[&] {
              lines.push_back(Engine().CurrentLine());
              Act("acStepOver")->trigger();
            },
            [&] {
              lines.push_back(Engine().CurrentLine());
              Act("acTraceInto")->trigger();
            },
            [&] {
              lines.push_back(Engine().CurrentLine());
              Act("acReset")->trigger();
            }});
  Act("acStepOver")->trigger();
  EXPECT_EQ(lines, (std::vector<int>{4, 5, 6}));
  EXPECT_TRUE(boxes.empty());
}

TEST_F(EditorTest, GutterClicksNeedAStatementAndLostStatementsDropTheirBreakpoint) {
  ShowWith("var i: integer;\nbegin\n  // note\n  i := 1;\n  i := 2;\nend.");
  for (int line : {0, 1, 2, 5, 6, 40}) {
    Editor().AdvMemo1GutterClick(line);
    EXPECT_EQ(Editor().AdvMemo1->markersAtLine(line) & (1 << TFoTMSScriptEditor::mkBreakpoint), 0) << line;
  }
  EXPECT_FALSE(HasMarker(1, TFoTMSScriptEditor::mkExecutable));
  EXPECT_TRUE(HasMarker(3, TFoTMSScriptEditor::mkExecutable));
  Editor().AdvMemo1GutterClick(3);
  Editor().AdvMemo1GutterClick(4);
  EXPECT_TRUE(Engine().HasBreakpoint(4));
  // Line 4's statement becomes a comment: its breakpoint goes with the compile.
  Editor().AdvMemo1->setSelection(3, 2, 3, 9);
  Editor().AdvMemo1->replaceSelectedText(QStringLiteral("// gone"));
  Editor().btCompile->click();
  EXPECT_FALSE(HasMarker(3, TFoTMSScriptEditor::mkBreakpoint));
  EXPECT_FALSE(HasMarker(3, TFoTMSScriptEditor::mkExecutable));
  EXPECT_FALSE(Engine().HasBreakpoint(4));
  EXPECT_TRUE(HasMarker(4, TFoTMSScriptEditor::mkBreakpoint));
  EXPECT_TRUE(Engine().HasBreakpoint(5));
}

TEST_F(EditorTest, CompileErrorsShownOnceWithTheirPositionAndPlaceTheCaret) {
  Editor();
  // Compiled directly on the engine before ShowWith: the error is thrown, but no box appears. The
  // same kind of call after ShowWith, further down, does give a box.
  Engine().SetSourceCode("begin x := ; end.");
  EXPECT_THROW(Engine().Compile(), script::EScriptCompileError);
  kxtest::RunEvents(20);
  EXPECT_TRUE(boxes.empty());

  ShowWith("var s: string;\nbegin\n  s := '\xC3\xBC'; s := ;\nend.");
  ASSERT_EQ(boxes.size(), 1u);  // the action's, with the position
  // A search with rfind from position 0 is a test for the beginning of the text. The column is
  // left open here and read by the expression below.
  EXPECT_EQ(boxes[0].rfind("expression expected but ';' found (line 3, column ", 0), 0u) << boxes[0];
  const QRegularExpressionMatch m =
      QRegularExpression(QStringLiteral("line (\\d+), column (\\d+)")).match(QString::fromStdString(boxes[0]));
  ASSERT_TRUE(m.hasMatch()) << boxes[0];
  EXPECT_EQ(m.captured(1).toInt(), 3);
  int line = 0, index = 0;
  Editor().AdvMemo1->getCursorPosition(&line, &index);
  EXPECT_EQ(line, 2);
  EXPECT_EQ(index, m.captured(2).toInt() - 1);  // in characters, "ü" is one
  // In the third line the offending semicolon has index 17, that is column 18. Counted in UTF-8
  // bytes it would be one more, because "ü" takes two.
  EXPECT_EQ(index, 17);
  // A failed compile must not mark the text as compiled.
  EXPECT_TRUE(Editor().SourceModified);

  // Another caller's error beyond the editor's text: caret on the last line.
  boxes.clear();
  std::string far;
  for (int k = 0; k < 40; ++k) far += "\n";
  Engine().SetSourceCode(far + "begin x := ; end.");
  EXPECT_THROW(Engine().Compile(), script::EScriptCompileError);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], "expression expected but ';' found (line 41, column 12)");
  Editor().AdvMemo1->getCursorPosition(&line, &index);
  EXPECT_EQ(line, 3);
}

// A run-time error of a run names its place: routine and line (an unsaved
// text has no file name to give).
TEST_F(EditorTest, RunTimeErrorsNameRoutineAndLine) {
  // The local variable is not assigned before the division, and the expected error shows that it
  // starts as zero. The division stands on the fourth line, counted from the start of the text and
  // not of the routine.
  ShowWith("procedure Teilen;\nvar a: Integer;\nbegin\n  a := 10 div a\nend;\nbegin\n  Teilen\nend.");
  boxes.clear();
  Act("acRun")->trigger();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], "Teilen, Zeile 4: Division durch Null");
}

// One table row for each action with its expected state when idle, paused and running. The same
// check runs in all three states and again after the reset, when the idle column must hold once
// more.
TEST_F(EditorTest, ActionStatesFollowIdlePausedAndRunning) {
  struct EditorEnabling {
    const char* action;
    bool idle, paused, running;
  };
  const EditorEnabling table[] = {
      {"acRun", true, true, false},         {"acPause", false, false, true},
      {"acStepOver", true, true, false},    {"acTraceInto", true, true, false},
      {"acRunTo", true, true, false},       {"acReturn", false, true, false},
      {"acShowExec", false, true, false},   {"acReset", false, true, true},
      {"acEvaluate", false, true, false},   {"acAddWatch", true, true, true},
      {"acViewWatch", true, true, true},    {"acToggleBreak", true, true, true},
      {"acViewBreak", false, false, false}, {"acFileOpen", true, true, true},
  };
  // The pointer to member picks the column to compare, so a single lambda serves all states.
  const auto check = [&](const char* state, bool EditorEnabling::*column) {
    for (const EditorEnabling& row : table) EXPECT_EQ(Act(row.action)->isEnabled(), row.*column) << state << row.action;
  };
  // The loop never ends by itself, as i stays 1, and its ProcessMessages call lets the timer below
  // fire while the script is running.
  ShowWith("var i: integer;\nbegin\n  i := 1;\n  while i > 0 do Application.ProcessMessages;\nend.");
  check("idle ", &EditorEnabling::idle);
  AtPauses({[&] {
    check("paused ", &EditorEnabling::paused);
    // Only releases the pause: the trigger returns here, and the script goes on after this lambda
    // has ended. The running state therefore has to be checked from a timer.
    Act("acRun")->trigger();
    QTimer::singleShot(20, [&] {
      check("running ", &EditorEnabling::running);
      // Needed to end the endless loop; without it the acStepOver trigger below would not return.
      Act("acReset")->trigger();
    });
  }});
  Act("acStepOver")->trigger();
  check("idle again ", &EditorEnabling::idle);
  EXPECT_TRUE(boxes.empty());
}

TEST_F(EditorTest, ShortcutsAreTheDebuggerKeys) {
  const std::pair<const char*, QKeySequence> keys[] = {
      {"acRun", QKeySequence(Qt::Key_F9)},
      {"acPause", QKeySequence(Qt::SHIFT | Qt::Key_F9)},
      {"acStepOver", QKeySequence(Qt::Key_F8)},
      {"acTraceInto", QKeySequence(Qt::Key_F7)},
      {"acRunTo", QKeySequence(Qt::Key_F4)},
      {"acReturn", QKeySequence(Qt::SHIFT | Qt::Key_F11)},
      {"acReset", QKeySequence(Qt::CTRL | Qt::Key_F2)},
      {"acEvaluate", QKeySequence(Qt::CTRL | Qt::Key_F7)},
      {"acAddWatch", QKeySequence(Qt::CTRL | Qt::Key_F5)},
      {"acViewWatch", QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_W)},
      {"acToggleBreak", QKeySequence(Qt::Key_F5)},
      {"acViewBreak", QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_B)},
      {"acShowExec", QKeySequence()},
  };
  // An empty sequence in the table asserts that the action has no shortcut.
  for (const auto& [name, key] : keys) EXPECT_EQ(Act(name)->shortcut(), key) << name;
}

TEST_F(EditorTest, PostedActionCodesRepeatTheirAction) {
  struct EditorPosted {
    int code;
    int caretLine;  // editor line, for run to cursor
    int pausedAt;   // engine line; 0: ran to the end; -1: nothing ran
  };
  const EditorPosted table[] = {{1, 0, 0}, {2, 0, 4}, {3, 0, 4}, {4, 0, 0}, {5, 6, 7}, {0, 0, -1}, {6, 0, -1}, {255, 0, -1}};
  ShowWith(kEditorLoop);
  for (const EditorPosted& row : table) {
    // Cleared for each row, so the console check sees only what this row printed.
    Editor().Clearconsole1->trigger();
    Editor().AdvMemo1->setCursorPosition(row.caretLine, 0);
    int paused = 0;
    if (row.pausedAt > 0) {
      AtPauses({[&] {
        paused = Engine().CurrentLine();
        // Ends the run, so that the next row starts from idle.
        Act("acReset")->trigger();
      }});
    }
    // The event must come from new: postEvent takes ownership, and the queue deletes it after
    // delivery.
    QCoreApplication::postEvent(&Editor(), new kx::PendingActionEvent(row.code));
    kxtest::RunEvents(30);
    if (row.pausedAt > 0) {
      EXPECT_EQ(paused, row.pausedAt) << row.code;
    } else {
      EXPECT_EQ(Console(), row.pausedAt == 0 ? "6" : "") << row.code;
    }
  }
  EXPECT_TRUE(boxes.empty());
}

// Three attempts to close within one pause. No and Cancel both keep the window open and the run
// paused; Yes halts the run and closes the window.
TEST_F(EditorTest, ClosingWhilePausedAsksAndYesHaltsAndCloses) {
  ShowWith(kEditorLoop);
  Editor().AdvMemo1GutterClick(5);
  answers = {QMessageBox::No, QMessageBox::Cancel, QMessageBox::Yes};
  AtPauses({[&] {
    Editor().close();
    EXPECT_TRUE(Editor().isVisible());
    Editor().close();
    EXPECT_TRUE(Editor().isVisible());
    EXPECT_TRUE(Engine().Paused());
    Editor().close();  // Yes
  }});
  Act("acRun")->trigger();
  EXPECT_EQ(boxes, std::vector<std::string>(3, "Script debug session in progress. Terminate?"));
  EXPECT_FALSE(Engine().Running());
  EXPECT_FALSE(Editor().isVisible());
  // The run was halted at its first pause, before anything was printed.
  EXPECT_EQ(Console(), "");
}

// The lambda sets the flag and triggers no action, so the waiting pause has to notice it by
// itself. If it did not, the acRun trigger below would not return. Unlike closing the window, this
// asks no question.
TEST_F(EditorTest, ProgramEndWhilePausedEndsTheRun) {
  ShowWith(kEditorLoop);
  Editor().AdvMemo1GutterClick(5);
  AtPauses({[&] { kx::State().Start.programmende = true; }});
  Act("acRun")->trigger();
  EXPECT_FALSE(Engine().Running());
  EXPECT_TRUE(boxes.empty());
}

TEST_F(EditorTest, PrintsReachTheConsoleBeforeShowingAndWhilePaused) {
  // Printed before the window is shown; the line must still be there when ShowWith opens the
  // editor.
  EXPECT_EQ(Out("begin print('early') end."), "early");
  ShowWith("begin\n  print('one');\n  print('two');\nend.");
  EXPECT_EQ(Console(), "early");
  Editor().AdvMemo1GutterClick(2);
  std::string atPause;
  AtPauses({[&] {
    atPause = Console();
    Act("acRun")->trigger();
  }});
  Act("acRun")->trigger();
  // The pause is before the second print. The first line must already be visible then, not only
  // after the run.
  EXPECT_EQ(atPause, "early\none");
  EXPECT_EQ(Console(), "early\none\ntwo");
  Editor().Clearconsole1->trigger();
  EXPECT_EQ(Console(), "");
  // Clearing empties the host's own list of lines as well as the view.
  EXPECT_TRUE(host->ConsoleLines().empty());
}

}  // namespace

// The debugger side of the form: compiling with breakpoint and statement
// marks, the restart question, the debugger actions and their deferred
// repeat, the engine's notifications, breakpoints, hints and watches.
// Handlers let no exception out: errors go to the standard error box, a
// halted run ends silently.
#include <QCoreApplication>
#include <QInputDialog>
#include <QMessageBox>
#include <algorithm>
#include <string>

#include "kxlib/base/kx_state.h"
#include "kxlib/editor/kxlib_tmsscripteditor_qt.h"
#include "kxlib/scripting/value_hint.h"
#include "kxlib/ui/qt_text_qt.h"
#include "script/errors.h"

namespace kx {

void TFoTMSScriptEditor::CompileSource() {
  engine_.SetSourceCode(FromQ(AdvMemo1->text()));
  {
    // The action that compiled shows the error (with its position) itself.
    const bool outer = ownCompile_;
    ownCompile_ = true;
    struct Restore {
      bool& flag;
      bool value;
      ~Restore() { flag = value; }
    } restore{ownCompile_, outer};
    engine_.Compile();
  }
  if (!engine_.Compiled()) return;  // an outer handler kept the error quiet
  const int lines = AdvMemo1->lines();
  for (int line = AdvMemo1->markerFindNext(0, 1 << mkBreakpoint); line >= 0;
       line = AdvMemo1->markerFindNext(line + 1, 1 << mkBreakpoint)) {
    if (!engine_.ToggleBreakpoint(line + 1)) MarkBreakpoint(line, false);
  }
  AdvMemo1->markerDeleteAll(mkExecPoint);
  AdvMemo1->markerDeleteAll(mkExecLine);
  AdvMemo1->markerDeleteAll(mkExecutable);
  for (const auto& [line, col] : engine_.Statements()) {
    if (line >= 1 && line <= lines) AdvMemo1->markerAdd(line - 1, mkExecutable);
  }
  SourceModified = false;
}

bool TFoTMSScriptEditor::CheckSourceModified() {
  if (SourceModified) {
    if (engine_.Running()) {
      if (RestartAnswer != QMessageBox::No) {
        RestartAnswer = QMessageBox::question(this, QStringLiteral("Confirmation"),
                                              QStringLiteral("Script source has been modified. Start again?"),
                                              QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        if (RestartAnswer == QMessageBox::Yes) {
          engine_.Halt();  // the unwound run posts PendingAction
          return false;
        }
        if (RestartAnswer != QMessageBox::No) {
          PendingAction = 0;
          return false;
        }
      }
    } else {
      try {
        CompileSource();
      } catch (const std::exception& e) {
        PendingAction = 0;
        ShowEditorError(this, e.what());
        return false;
      }
    }
  }
  PendingAction = 0;
  return true;
}

void TFoTMSScriptEditor::DebugAction(std::uint8_t code, const std::function<void()>& go) {
  WatchRefreshPending = true;
  PendingAction = code;
  if (!CheckSourceModified()) return;
  ++runDepth_;
  try {
    go();
  } catch (const script::EScriptHalted&) {
  } catch (const std::exception& e) {
    ShowEditorError(this, e.what());
  }
  --runDepth_;
  UpdateActions();
  PostPendingAction();
  if (closeAfterRun_ && runDepth_ == 0 && !engine_.Running()) {
    closeAfterRun_ = false;
    reject();
  }
}

void TFoTMSScriptEditor::PostPendingAction() {
  if (PendingAction == 0) return;
  QCoreApplication::postEvent(this, new PendingActionEvent(PendingAction));
  PendingAction = 0;
}

void TFoTMSScriptEditor::btRunClick() {
  DebugAction(1, [this] {
    engine_.SetPaused(false);
    engine_.SetRunning(true);
  });
}

void TFoTMSScriptEditor::btTraceIntoClick() {
  DebugAction(2, [this] { engine_.TraceInto(); });
}

void TFoTMSScriptEditor::btStepOverClick() {
  DebugAction(3, [this] { engine_.StepOver(); });
}

void TFoTMSScriptEditor::btReturnClick() {
  DebugAction(4, [this] {
    engine_.SetPaused(false);
    if (engine_.Running())
      engine_.UntilReturn();
    else
      engine_.SetRunning(true);
  });
}

void TFoTMSScriptEditor::btRunToClick() {
  DebugAction(5, [this] {
    int line = 0, index = 0;
    AdvMemo1->getCursorPosition(&line, &index);
    engine_.RunToLine(line + 1);
  });
}

void TFoTMSScriptEditor::btPauseClick() {
  WatchRefreshPending = true;
  engine_.SetPaused(true);
}

void TFoTMSScriptEditor::btShowExecClick() {
  int line = AdvMemo1->markerFindNext(0, 1 << mkExecPoint);
  if (line >= 0) AdvMemo1->setCursorPosition(line, 0);
  AdvMemo1->ensureLineVisible(std::max(line, 0));
}

void TFoTMSScriptEditor::btResetClick() {
  WatchRefreshPending = true;
  engine_.Halt();
  ShowExecutionPoint();
}

void TFoTMSScriptEditor::btCompileClick() {
  try {
    CompileSource();
  } catch (const std::exception& e) {
    ShowEditorError(this, e.what());
  }
}

void TFoTMSScriptEditor::ShowExecutionPoint() {
  const int current = engine_.CurrentLine() - 1;  // -1: none
  const int shown = AdvMemo1->markerFindNext(0, 1 << mkExecPoint);
  if (current != shown) {
    AdvMemo1->markerDeleteAll(mkExecPoint);
    AdvMemo1->markerDeleteAll(mkExecLine);
    if (current >= 0 && current < AdvMemo1->lines()) {
      AdvMemo1->markerAdd(current, mkExecPoint);
      AdvMemo1->markerAdd(current, mkExecLine);
      AdvMemo1->ensureLineVisible(current);
    }
    if (Watches->isVisible()) Watches->Refresh();
  }
  // Due at the next stop: unpausing also lands here, before the script moves.
  if (WatchRefreshPending && (engine_.Paused() || !engine_.Running())) {
    if (Watches->isVisible()) Watches->Refresh();
    WatchRefreshPending = false;
  }
}

void TFoTMSScriptEditor::DebugHook() {
  ShowExecutionPoint();
  UpdateActions();
  if (!State().Start.programmende) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  if (State().Start.programmende) engine_.Halt();
}

void TFoTMSScriptEditor::CompileError(const std::string& message, int line, int col, bool&) {
  if (!ShowCompileErrors) return;
  if (!ownCompile_)
    ShowEditorError(this, message + " (line " + std::to_string(line) + ", column " + std::to_string(col) + ")");
  const int lines = AdvMemo1->lines();
  const int l = std::clamp(line - 1, 0, std::max(lines - 1, 0));
  const int length = static_cast<int>(AdvMemo1->text(l).remove(QLatin1Char('\n')).remove(QLatin1Char('\r')).size());
  AdvMemo1->setCursorPosition(l, std::clamp(col - 1, 0, length));
}

void TFoTMSScriptEditor::MarkBreakpoint(int line, bool on) {
  if (on) {
    AdvMemo1->markerAdd(line, mkBreakpoint);
    AdvMemo1->markerAdd(line, mkBreakpointLine);
  } else {
    AdvMemo1->markerDelete(line, mkBreakpoint);
    AdvMemo1->markerDelete(line, mkBreakpointLine);
  }
}

void TFoTMSScriptEditor::AdvMemo1GutterClick(int line) {
  if (line < 0 || line >= AdvMemo1->lines()) return;
  if ((AdvMemo1->markersAtLine(line) & (1 << mkExecutable)) == 0) return;
  if (!engine_.ToggleBreakpoint(line + 1)) return;
  MarkBreakpoint(line, (AdvMemo1->markersAtLine(line) & (1 << mkBreakpoint)) == 0);
}

void TFoTMSScriptEditor::btToggleBreakClick() {
  int line = 0, index = 0;
  AdvMemo1->getCursorPosition(&line, &index);
  AdvMemo1GutterClick(line);
}

QString TFoTMSScriptEditor::AdvMemo1HintForToken(int line, int index) {
  // Only a paused run has a frame to evaluate in: once resumed, the frame of
  // the last pause may be gone.
  if (!engine_.Paused() || line < 0 || line >= AdvMemo1->lines()) return {};
  const std::string token = HintTokenAt(FromQ(AdvMemo1->text(line)), index);
  if (token.empty()) return {};
  const bool showErrors = ShowCompileErrors;
  ShowCompileErrors = false;
  std::optional<std::string> hint;
  try {
    hint = ValueHint(engine_.Evaluate(token, true));
  } catch (const std::exception&) {
  }
  ShowCompileErrors = showErrors;
  return hint ? ToQ(*hint) : QString();
}

void TFoTMSScriptEditor::acAddWatchExecute() {
  int line = 0, index = 0;
  AdvMemo1->getCursorPosition(&line, &index);
  bool ok = false;
  const QString expr = QInputDialog::getText(this, QStringLiteral("Add watch"), QStringLiteral("Expression:"),
                                             QLineEdit::Normal, AdvMemo1->wordAtLineIndex(line, index), &ok);
  if (!ok || expr.trimmed().isEmpty()) return;
  Watches->AddWatch(expr.trimmed());
  Watches->show();
}

void TFoTMSScriptEditor::acViewWatchExecute() {
  Watches->show();
  Watches->raise();
  Watches->Refresh();
}

void TFoTMSScriptEditor::AdvMemo1Change() {
  SourceModified = true;
  RestartAnswer = 0;
}

}  // namespace kx

// The debugger side of the form: the margin marks of a compile, the
// session's questions, boxes and deferred repeats, the actions forwarded to
// the session, the engine's notifications, breakpoints, hints and watches.
// Handlers let no exception out: errors go to the standard error box, a
// halted run ends silently.
#include <QCoreApplication>
#include <QInputDialog>
#include <QMessageBox>
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "kxlib/base/kx_state.h"
#include "kxlib/editor/kxlib_tmsscripteditor_qt.h"
#include "kxlib/ui/qt_text_qt.h"

namespace kx {

// Keeps the markers in AdvMemo1 in step with session_ and passes the debug buttons on to it.
// Session and engine count lines from 1, the editor from 0, so a line number shifts by one
// wherever it crosses between them. Run state comes back through DebugHook, which redraws the
// execution marks from the session's line. Two shared flags steer CompileError: ownCompile_ drops
// its message box, and ShowCompileErrors set to false silences it wholly.
void TFoTMSScriptEditor::CompileSource() {
  std::vector<int> marked;
  for (int line = AdvMemo1->markerFindNext(0, 1 << mkBreakpoint); line >= 0;
       line = AdvMemo1->markerFindNext(line + 1, 1 << mkBreakpoint))
    marked.push_back(line + 1);
  std::optional<DebugSession::Compiled> compiled;
  {
    // The action that compiled shows the error (with its position) itself.
    const bool outer = ownCompile_;
    // Restore puts back the former value even when Compile throws; saving it instead of assuming
    // false keeps an enclosing compile's flag set.
    ownCompile_ = true;
    struct Restore {
      bool& flag;
      bool value;
      ~Restore() { flag = value; }
    } restore{ownCompile_, outer};
    compiled = session_.Compile(FromQ(AdvMemo1->text()), AdvMemo1->lines(), marked);
  }
  // Without a result the old marks stay as they are.
  if (!compiled) return;
  for (int line : compiled->RefusedBreakpoints) MarkBreakpoint(line - 1, false);
  // Execution and executable marks belong to the previous program, so they go before the new list
  // is drawn.
  AdvMemo1->markerDeleteAll(mkExecPoint);
  AdvMemo1->markerDeleteAll(mkExecLine);
  AdvMemo1->markerDeleteAll(mkExecutable);
  for (int line : compiled->Executable) AdvMemo1->markerAdd(line - 1, mkExecutable);
}

DebugSessionView::Answer TFoTMSScriptEditor::AskRestart() {
  const auto answer = QMessageBox::question(this, QStringLiteral("Confirmation"),
                                            QStringLiteral("Script source has been modified. Start again?"),
                                            QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
  // Whatever is neither Yes nor No counts as Cancel.
  return answer == QMessageBox::Yes ? Answer::Yes : answer == QMessageBox::No ? Answer::No : Answer::Cancel;
}

void TFoTMSScriptEditor::CompileShown() { CompileSource(); }

void TFoTMSScriptEditor::ShowError(const std::string& text) { ShowEditorError(this, text); }

std::string TFoTMSScriptEditor::ScriptPath() const { return FromQ(saveFileName_); }

// Qt owns the posted event and delivers it from the event loop, where customEvent turns the code
// back into the matching button handler.
void TFoTMSScriptEditor::PostStep(DebugStep step) {
  QCoreApplication::postEvent(this, new PendingActionEvent(static_cast<int>(step)));
}

void TFoTMSScriptEditor::StepReturned() { UpdateActions(); }

// Goes through reject, so the questions of FormClose still apply.
void TFoTMSScriptEditor::CloseNow() { reject(); }

int TFoTMSScriptEditor::CursorLine() const {
  int line = 0, index = 0;
  AdvMemo1->getCursorPosition(&line, &index);
  return line + 1;
}

// The steps without a target line pass 0; btRunToClick alone passes the caret's line.
void TFoTMSScriptEditor::btRunClick() { session_.Perform(DebugStep::Run, 0); }

void TFoTMSScriptEditor::btTraceIntoClick() { session_.Perform(DebugStep::TraceInto, 0); }

void TFoTMSScriptEditor::btStepOverClick() { session_.Perform(DebugStep::StepOver, 0); }

void TFoTMSScriptEditor::btReturnClick() { session_.Perform(DebugStep::UntilReturn, 0); }

void TFoTMSScriptEditor::btRunToClick() { session_.Perform(DebugStep::RunToCursor, CursorLine()); }

void TFoTMSScriptEditor::btPauseClick() { session_.Pause(); }

void TFoTMSScriptEditor::btShowExecClick() {
  int line = AdvMemo1->markerFindNext(0, 1 << mkExecPoint);
  if (line >= 0) AdvMemo1->setCursorPosition(line, 0);
  AdvMemo1->ensureLineVisible(std::max(line, 0));
}

void TFoTMSScriptEditor::btResetClick() {
  session_.Reset();
  // Redraws at once so that the arrow does not linger after the reset.
  ShowExecutionPoint();
}

void TFoTMSScriptEditor::btCompileClick() {
  try {
    // CompileError has moved the caret by the time the exception arrives here, and left the box to
    // this handler.
    CompileSource();
  } catch (const std::exception& e) {
    ShowEditorError(this, e.what());
  }
}

void TFoTMSScriptEditor::ShowExecutionPoint() {
  const int current = session_.ExecutionLine() - 1;  // -1: none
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
  // The request is taken first, even while the watch window is hidden.
  if (session_.TakeWatchRefresh() && Watches->isVisible()) Watches->Refresh();
}

void TFoTMSScriptEditor::DebugHook() {
  ShowExecutionPoint();
  UpdateActions();
  // Sleeps until events arrive, so the buttons work while the script is held. The flag is tested
  // before, to avoid waiting during shutdown, and again after, since a handled event may have set
  // it.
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
    // A breakpoint is two markers, symbol and row colour, which must be set and removed together.
    AdvMemo1->markerAdd(line, mkBreakpoint);
    AdvMemo1->markerAdd(line, mkBreakpointLine);
  } else {
    AdvMemo1->markerDelete(line, mkBreakpoint);
    AdvMemo1->markerDelete(line, mkBreakpointLine);
  }
}

void TFoTMSScriptEditor::AdvMemo1GutterClick(int line) {
  if (line < 0 || line >= AdvMemo1->lines()) return;
  // Only lines the last compile marked as executable can be toggled.
  if ((AdvMemo1->markersAtLine(line) & (1 << mkExecutable)) == 0) return;
  // If the session declines, the marks stay unchanged; otherwise they flip from what is shown.
  if (!session_.ToggleBreakpoint(line + 1)) return;
  MarkBreakpoint(line, (AdvMemo1->markersAtLine(line) & (1 << mkBreakpoint)) == 0);
}

void TFoTMSScriptEditor::btToggleBreakClick() {
  int line = 0, index = 0;
  AdvMemo1->getCursorPosition(&line, &index);
  AdvMemo1GutterClick(line);
}

QString TFoTMSScriptEditor::AdvMemo1HintForToken(int line, int index) {
  if (line < 0 || line >= AdvMemo1->lines()) return {};
  // The evaluation's compile errors are no editor errors.
  const bool showErrors = ShowCompileErrors;
  ShowCompileErrors = false;
  const std::optional<std::string> hint = session_.HintAt(FromQ(AdvMemo1->text(line)), index);
  ShowCompileErrors = showErrors;
  return hint ? ToQ(*hint) : QString();
}

void TFoTMSScriptEditor::acAddWatchExecute() {
  int line = 0, index = 0;
  AdvMemo1->getCursorPosition(&line, &index);
  bool ok = false;
  // The word at the caret is offered as the expression; a blank entry adds nothing.
  const QString expr = QInputDialog::getText(this, QStringLiteral("Add watch"), QStringLiteral("Expression:"),
                                             QLineEdit::Normal, AdvMemo1->wordAtLineIndex(line, index), &ok);
  if (!ok || expr.trimmed().isEmpty()) return;
  Watches->AddWatch(expr.trimmed());
  Watches->show();
}

void TFoTMSScriptEditor::acViewWatchExecute() {
  Watches->show();
  Watches->raise();
  // ShowExecutionPoint skips a hidden window, so its values may be old when it is shown again.
  Watches->Refresh();
}

void TFoTMSScriptEditor::AdvMemo1Change() { session_.SourceChanged(); }

}  // namespace kx

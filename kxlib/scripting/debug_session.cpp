// The debugger's rules over the engine; the view only asks, shows and
// repeats. Perform lets no exception out.
#include "kxlib/scripting/debug_session.h"

#include <exception>

#include "kxlib/scripting/script_error_text.h"
#include "kxlib/scripting/value_hint.h"
#include "script/errors.h"

namespace kx {

// Drives the one engine on behalf of a view. Perform notes the step in PendingAction and lets
// CheckSourceModified settle an edited source. It then calls the engine, and that call lasts as
// long as the run, so further actions may arrive while it is still on the stack. Three pieces of
// state link these nested calls: PendingAction carries a step past a halt, runDepth_ counts the
// engine calls under way, and closeAfterRun_ holds back a close until the count is zero.
DebugSession::DebugSession(script::PascalEngine& engine, DebugSessionView& view) : engine_(engine), view_(view) {}

void DebugSession::SourceChanged() {
  SourceModified = true;
  restartDeclined_ = false;
}

// A thrown compile error or a quiet failure leaves SourceModified set, so the next step tries to
// compile again.
std::optional<DebugSession::Compiled> DebugSession::Compile(const std::string& source, int lines,
                                                            const std::vector<int>& breakpoints) {
  engine_.SetSourceCode(source);
  engine_.Compile();
  if (!engine_.Compiled()) return std::nullopt;  // an outer handler kept the error quiet
  Compiled result;
  for (int line : breakpoints) {
    if (!engine_.ToggleBreakpoint(line)) result.RefusedBreakpoints.push_back(line);
  }
  for (const auto& [line, col] : engine_.Statements()) {
    if (line >= 1 && line <= lines) result.Executable.push_back(line);
  }
  SourceModified = false;
  return result;
}

bool DebugSession::CheckSourceModified() {
  if (SourceModified) {
    if (engine_.Running()) {
      // After one No, later steps go on with the old compiled code without asking, until
      // SourceChanged clears the flag.
      if (!restartDeclined_) {
        const DebugSessionView::Answer answer = view_.AskRestart();
        if (answer == DebugSessionView::Answer::Yes) {
          // PendingAction is kept on this path only; the other refusals clear it so that nothing
          // is repeated.
          engine_.Halt();  // the unwound run posts PendingAction
          return false;
        }
        if (answer != DebugSessionView::Answer::No) {
          PendingAction = 0;
          return false;
        }
        restartDeclined_ = true;
      }
    } else {
      try {
        view_.CompileShown();
      } catch (const std::exception& e) {
        PendingAction = 0;
        view_.ShowError(e.what());
        return false;
      }
    }
  }
  PendingAction = 0;
  return true;
}

void DebugSession::Perform(DebugStep step, int cursorLine) {
  if (step == DebugStep::None) return;
  WatchRefreshPending = true;
  // Set before the check, because a Yes to the restart leaves this value for the enclosing
  // Perform. Step over during a pause stores 3, the run is halted, and once the outer call unwinds
  // it posts StepOver.
  PendingAction = static_cast<std::uint8_t>(step);
  if (!CheckSourceModified()) return;
  ++runDepth_;
  try {
    switch (step) {
      case DebugStep::Run:
        engine_.SetPaused(false);
        engine_.SetRunning(true);
        break;
      case DebugStep::TraceInto: engine_.TraceInto(); break;
      case DebugStep::StepOver: engine_.StepOver(); break;
      case DebugStep::UntilReturn:
        engine_.SetPaused(false);
        // Without a run there is no routine to return from, so the step acts as Run.
        if (engine_.Running())
          engine_.UntilReturn();
        else
          engine_.SetRunning(true);
        break;
      case DebugStep::RunToCursor: engine_.RunToLine(cursorLine); break;
      case DebugStep::None: break;
    }
  } catch (const script::EScriptHalted&) {
  } catch (const script::EScriptRuntimeError& e) {
    view_.ShowError(ScriptErrorText(view_.ScriptPath(), e));
  } catch (const std::exception& e) {
    view_.ShowError(e.what());
  }
  --runDepth_;
  view_.StepReturned();
  if (PendingAction != 0) {
    const auto pending = static_cast<DebugStep>(PendingAction);
    // Cleared before the hand-over, so an enclosing Perform does not post the same step again.
    PendingAction = 0;
    view_.PostStep(pending);
  }
  // Only the outermost Perform may close. CloseNow comes last, so no member is read after the view
  // has acted on it.
  if (closeAfterRun_ && runDepth_ == 0 && !engine_.Running()) {
    closeAfterRun_ = false;
    view_.CloseNow();
  }
}

void DebugSession::Pause() {
  WatchRefreshPending = true;
  engine_.SetPaused(true);
}

void DebugSession::Reset() {
  WatchRefreshPending = true;
  engine_.Halt();
}

bool DebugSession::HaltForClose() {
  engine_.Halt();
  // A Perform is still on the stack and will use the session when it unwinds, so the close has to
  // wait for it.
  if (runDepth_ > 0) {
    closeAfterRun_ = true;
    return false;
  }
  return true;
}

int DebugSession::ExecutionLine() const { return engine_.CurrentLine(); }

bool DebugSession::TakeWatchRefresh() {
  // Due at the next stop: unpausing also lands here, before the script moves.
  if (!WatchRefreshPending || (!engine_.Paused() && engine_.Running())) return false;
  WatchRefreshPending = false;
  return true;
}

bool DebugSession::ToggleBreakpoint(int line) { return engine_.ToggleBreakpoint(line); }

std::optional<std::string> DebugSession::HintAt(const std::string& lineText, int index) {
  // Only a paused run has a frame to evaluate in: once resumed, the frame of
  // the last pause may be gone.
  if (!engine_.Paused()) return std::nullopt;
  const std::string token = HintTokenAt(lineText, index);
  if (token.empty()) return std::nullopt;
  try {
    return ValueHint(engine_.Evaluate(token, true));
  } catch (const std::exception&) {
    // A failed hint shows nothing, whereas WatchValue returns the error's message as the value.
    return std::nullopt;
  }
}

std::string DebugSession::WatchValue(const std::string& expr) {
  if (!engine_.Paused()) return {};  // idle, or running past the last pause's frame
  try {
    return ScriptValueText(engine_.Evaluate(expr, false));
  } catch (const std::exception& e) {
    return e.what();
  }
}

void DebugSession::AddWatch(const std::string& expr) { watches_.push_back({expr, WatchValue(expr)}); }

void DebugSession::RemoveWatch(int k) {
  if (k >= 0 && k < static_cast<int>(watches_.size())) watches_.erase(watches_.begin() + k);
}

void DebugSession::SetWatch(int k, const std::string& expr) {
  // An index outside the list is ignored, as in RemoveWatch.
  if (k < 0 || k >= static_cast<int>(watches_.size())) return;
  watches_[static_cast<std::size_t>(k)] = {expr, WatchValue(expr)};
}

void DebugSession::RefreshWatches() {
  for (DebugWatch& watch : watches_) watch.Value = WatchValue(watch.Expression);
}

}  // namespace kx

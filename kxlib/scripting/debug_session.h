// DebugSession: the script debugger's logic over the host's one engine,
// without a window: the run state, the debugger steps and their deferred
// repeat, breakpoints, watches and hints. The editor form forwards its
// actions here and shows what the session reports through DebugSessionView,
// so every rule below is testable without a display.
//
// Engine states, and what moves between them:
//   idle --Run/Step over/Trace into/Run to cursor--> running
//   running --Pause/breakpoint/finished step--> paused
//   paused --Run/Run to cursor/steps--> running
//   running|paused --Reset/end of the main block--> idle
// A run lives inside the Perform that started it; while it is paused the
// view handles its events inside the engine's debug hook, so further
// actions end or continue the pause from inside that loop. A step asked
// for while the edited source is not compiled halts the run first and is
// handed back to the view (PostStep) to repeat once the run has unwound.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "script/engine.h"

namespace kx {

// The debugger steps; the numbers are the codes of the deferred repeat.
enum class DebugStep : std::uint8_t { None = 0, Run = 1, TraceInto = 2, StepOver = 3, UntilReturn = 4, RunToCursor = 5 };

// What the session needs from the window that shows it.
class DebugSessionView {
 public:
  enum class Answer { Yes, No, Cancel };
  virtual ~DebugSessionView() = default;
  // "Script source has been modified. Start again?"
  virtual Answer AskRestart() = 0;
  // Compiles the shown source (through DebugSession::Compile); throws the
  // compile error.
  virtual void CompileShown() = 0;
  // The standard error box.
  virtual void ShowError(const std::string& text) = 0;
  // The shown script's file, named in a run-time error ("" while unsaved).
  virtual std::string ScriptPath() const { return {}; }
  // Repeats step later, once the halted run has unwound.
  virtual void PostStep(DebugStep step) = 0;
  // A step returned: the run paused, ended or failed.
  virtual void StepReturned() = 0;
  // The close asked for during a run may happen now.
  virtual void CloseNow() = 0;
};

// One watched expression and its value text as last read.
struct DebugWatch {
  std::string Expression;
  std::string Value;
};

class DebugSession {
 public:
  // engine and view must outlive the session.
  DebugSession(script::PascalEngine& engine, DebugSessionView& view);

  DebugSession(const DebugSession&) = delete;
  DebugSession& operator=(const DebugSession&) = delete;

  // The shown source changed since the last compile.
  bool SourceModified = false;
  // The step a halted run repeats once unwound (a DebugStep code, 0 none).
  std::uint8_t PendingAction = 0;
  // The watches are read again at the next stop (TakeWatchRefresh).
  bool WatchRefreshPending = false;

  // The shown source was edited: it needs a compile, and the restart
  // question is asked again.
  void SourceChanged();

  // What a successful compile leaves for the margin (lines 1-based).
  struct Compiled {
    std::vector<int> RefusedBreakpoints;  // marked lines the engine refused
    std::vector<int> Executable;          // statement lines within [1, lines]
  };
  // Compiles source (of `lines` lines) and sets the breakpoints at the
  // marked lines; throws the compile error; nothing when a compile-error
  // handler kept the error quiet.
  std::optional<Compiled> Compile(const std::string& source, int lines, const std::vector<int>& breakpoints);

  // Runs step (cursorLine, 1-based, for RunToCursor) after compiling an
  // edited source when idle, or asking whether to start again when not.
  // Errors go to the view; a halted run ends silently.
  void Perform(DebugStep step, int cursorLine);
  void Pause();
  // Ends the run.
  void Reset();
  // Closing during a run: halts it; false when the run must unwind first
  // (the view's CloseNow follows once it has).
  bool HaltForClose();
  // Action handlers with a run inside.
  int RunDepth() const { return runDepth_; }

  // The line of the execution point (1-based), 0 when idle.
  int ExecutionLine() const;
  // True (once) when the watches are due: a refresh was asked for and the
  // script stands still.
  bool TakeWatchRefresh();

  // Toggles the breakpoint at line (1-based); false when the engine has no
  // statement there.
  bool ToggleBreakpoint(int line);

  // The hint over 0-based index of lineText: nothing when no script is
  // paused, no name is there or its evaluation fails; never calls routines.
  std::optional<std::string> HintAt(const std::string& lineText, int index);

  // Watches, 0-based; values are read when added or edited and on
  // RefreshWatches only: empty unless paused, an error's message as value.
  const std::vector<DebugWatch>& Watches() const { return watches_; }
  void AddWatch(const std::string& expr);
  void RemoveWatch(int k);
  void SetWatch(int k, const std::string& expr);
  void RefreshWatches();

 private:
  bool CheckSourceModified();
  std::string WatchValue(const std::string& expr);

  script::PascalEngine& engine_;
  DebugSessionView& view_;
  bool restartDeclined_ = false;  // "No" to the restart question, until the next edit
  bool closeAfterRun_ = false;
  int runDepth_ = 0;
  std::vector<DebugWatch> watches_;
};

}  // namespace kx

// TFoTMSScriptEditor: the script editor and debugger over the host's one
// engine. The form is a QDialog the program makes after its main window and
// shows modally; it borrows the host (made before it, outliving it), takes
// over the engine's debugger and compile-error handlers while it lives and
// puts the previous ones back when it goes.
//
// The debugger's rules (run state, steps and their deferred repeat,
// breakpoints, watches, hints) live in its DebugSession; the form forwards
// its actions there and shows the session: margin marks, the watch window,
// the action states, questions and error boxes.
//
// The members are split by job: this file's .cpp builds the form and its
// actions; editor_debugger_qt.cpp compiles, runs and steps;
// editor_files_qt.cpp holds files, console, status bar and about.
#pragma once

#include <Qsci/qsciscintilla.h>

#include <QAction>
#include <QDialog>
#include <QEvent>
#include <QFileDialog>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QTimer>
#include <QToolButton>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "kxlib/editor/editor_status_bar_qt.h"
#include "kxlib/editor/lock_keys.h"
#include "kxlib/editor/pascal_styler_qt.h"
#include "kxlib/editor/script_apis_qt.h"
#include "kxlib/editor/watch_window_qt.h"
#include "kxlib/scripting/debug_session.h"
#include "kxlib/scripting/script_host.h"
#include "kxlib/ui/script_ui_qt.h"

namespace kx {

// The deferred debugger action (QEvent::User + 1) a halted run posts to the
// form once it has unwound: 1 run, 2 trace into, 3 step over, 4 run until
// return, 5 run to cursor; other codes are ignored.
class PendingActionEvent : public QEvent {
 public:
  static constexpr QEvent::Type kType = static_cast<QEvent::Type>(QEvent::User + 1);
  explicit PendingActionEvent(int code) : QEvent(kType), code_(code) {}
  // The action's code.
  int Code() const { return code_; }

 private:
  int code_;
};

class TFoTMSScriptEditor : public QDialog, private DebugSessionView {
  Q_OBJECT

 public:
  TFoTMSScriptEditor(KXLIB_ScriptHost& host, QWidget* parent);
  ~TFoTMSScriptEditor() override;

  // Replaces the source of the lock-key panels (tests fake it).
  void SetLockKeySource(std::unique_ptr<LockKeySource> source);

  // Compiles the editor text and marks breakpoints and executable lines;
  // throws the compile error.
  void CompileSource();
  // Moves the execution-point marker to the engine's current line (none when
  // idle) and refreshes the watch window when due.
  void ShowExecutionPoint();
  // The hint the editor shows over (line, index), 0-based: empty when none
  // or when no script is paused.
  QString AdvMemo1HintForToken(int line, int index);
  // A click in the breakpoint margin on editor line `line` (0-based).
  void AdvMemo1GutterClick(int line);

  // The editor text changed since the last compile (the session's).
  bool& SourceModified;
  // The debugger action a halted run repeats once unwound, 0 none (the session's).
  std::uint8_t& PendingAction;
  // Compile errors (of any caller) are shown in a box; set on first show.
  bool ShowCompileErrors = false;

  // Marker numbers of the breakpoint margin.
  enum Marker : int { mkBreakpoint = 0, mkBreakpointLine, mkExecutable, mkExecPoint, mkExecLine };

  // Components (objectName as the member's name).
  QsciScintilla* AdvMemo1;
  PascalMemoStyler* AdvPascalMemoStyler;
  ScriptMemoInterface* atMemoInterface1;
  QPlainTextEdit* Memo1;
  EditorStatusBar* StatusBar1;
  QTimer* Timer1;
  QFileDialog* OpenDialog1;
  QFileDialog* SaveDialog1;
  QMenuBar* MainMenu1;
  QMenu* PopupMenu1;
  QToolButton* btCompile;
  WatchWindow* Watches;
  QAction *acRun, *acPause, *acStepOver, *acTraceInto, *acRunTo, *acReturn, *acShowExec, *acReset, *acEvaluate,
      *acAddWatch, *acViewWatch, *acToggleBreak, *acViewBreak, *acFileNew, *acFileOpen, *acFileSave, *acCut,
      *acCopy, *acPaste, *acUndo, *acRedo, *acAbout;
  QAction* Saveas1;
  QAction* Console1;
  QAction* Clearconsole1;

 protected:
  void showEvent(QShowEvent* event) override;
  void customEvent(QEvent* event) override;
  void reject() override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void FormCreate();
  void FormDestroy();
  void FormShow();
  // True when the form may close now; asks while a script runs.
  bool FormClose();
  QAction* MakeAction(const char* name, const char* caption, const char* hint, const QKeySequence& key,
                      void (TFoTMSScriptEditor::*handler)());
  void BuildMenus();
  void UpdateActions();

  // Debugger (editor_debugger_qt.cpp).
  // Closing with unsaved changes: "Save changes to <file>?" (Yes saves,
  // No leaves them unsaved, Cancel or a failed save keeps the form open).
  bool QuerySaveChanges();
  // DebugSessionView.
  Answer AskRestart() override;
  void CompileShown() override;
  void ShowError(const std::string& text) override;
  std::string ScriptPath() const override;
  void PostStep(DebugStep step) override;
  void StepReturned() override;
  void CloseNow() override;
  int CursorLine() const;
  void CompileError(const std::string& message, int line, int col, bool& raise);
  void DebugHook();
  void btRunClick();
  void btPauseClick();
  void btStepOverClick();
  void btTraceIntoClick();
  void btRunToClick();
  void btReturnClick();
  void btShowExecClick();
  void btResetClick();
  void btToggleBreakClick();
  void btCompileClick();
  void acAddWatchExecute();
  void acViewWatchExecute();
  void AdvMemo1Change();
  void MarkBreakpoint(int line, bool on);

  // Files, console, status bar, about (editor_files_qt.cpp).
  void acFileNewExecute();
  void acFileOpenExecute();
  void acFileSaveExecute();
  void Saveas1Click();
  bool SaveTo(const QString& fileName);
  void acCutExecute();
  void acCopyExecute();
  void acPasteExecute();
  void acUndoExecute();
  void acRedoExecute();
  void acAboutExecute();
  void Console1Click();
  void Clearconsole1Click();
  void AppendConsole(const std::string& line);
  void AdvMemo1CursorChange();
  void AdvMemo1OverwriteToggle();
  void Timer1Timer();

  KXLIB_ScriptHost& host_;
  script::PascalEngine& engine_;
  QtScriptUi scriptUi_;
  std::unique_ptr<LockKeySource> lockKeys_;
  QString saveFileName_;
  QString firstCaption_;
  DebugSession session_;
  // The handlers FormCreate found, put back by FormDestroy.
  std::function<void()> savedDebugHook_, savedPauseChanged_, savedRunningChanged_;
  std::function<void(const std::string&, int, int, bool&)> savedCompileError_;
  std::function<void(const std::string&)> savedPrint_;
  bool ownsUi_ = false;
  bool ownCompile_ = false;  // CompileSource runs: its caller shows the error
};

// Shows the standard error box (critical, OK) with text (Windows-1252),
// cut after 2000 characters.
void ShowEditorError(QWidget* parent, const std::string& text);

}  // namespace kx

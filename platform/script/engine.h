// PascalEngine: the script engine a host uses. It holds the source, the
// compiled program and its globals, the loaded libraries with their name
// table, the objects scripts can reach, and the debugger state. Runs are
// not re-entrant: while a run is active (even paused) compiling and
// starting another run are refused.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <typeinfo>
#include <unordered_map>
#include <vector>

#include "script/errors.h"
#include "script/library.h"
#include "script/objects.h"
#include "script/value.h"

namespace script {

struct Program;
struct ResolvedProgram;
struct ScriptThrow;
struct Stmt;
struct Expr;
struct Routine;
class Interp;
struct Frame;

// Dialogs and message pumping for scripts (ShowMessage, MessageDlg, ...).
class ScriptUi {
 public:
  virtual ~ScriptUi() = default;
  virtual void ShowMessage(const std::string& text) = 0;
  // Returns the button pressed (mr* code).
  virtual int MessageDlg(const std::string& text, int dlgType, int buttons) = 0;
  // False when cancelled; value holds the default on entry.
  virtual bool InputQuery(const std::string& caption, const std::string& prompt, std::string& value) = 0;
  // The text entered, or the default when cancelled.
  virtual std::string InputBox(const std::string& caption, const std::string& prompt, const std::string& def) {
    std::string v = def;
    return InputQuery(caption, prompt, v) ? v : def;
  }
  virtual void ProcessMessages() {}
};

// Answers names the script does not know, for CompileExpression.
class NameResolver {
 public:
  virtual ~NameResolver() = default;
  // A dotted name ("Ds.Field") as written; true and its value when known.
  virtual bool Resolve(const std::string& name, Value& value) = 0;
};

// One ini file as TMemIniFile/TIniFile see it; kxlib supplies the real one.
class IniFileAccess {
 public:
  virtual ~IniFileAccess() = default;
  virtual std::string ReadString(const std::string& section, const std::string& key, const std::string& def) = 0;
  virtual void WriteString(const std::string& section, const std::string& key, const std::string& value) = 0;
  virtual bool SectionExists(const std::string& section) = 0;
  virtual bool ValueExists(const std::string& section, const std::string& key) = 0;
  virtual std::vector<std::string> ReadSection(const std::string& section) = 0;  // the keys
  virtual std::vector<std::string> ReadSections() = 0;
  virtual void EraseSection(const std::string& section) = 0;
  virtual void DeleteKey(const std::string& section, const std::string& key) = 0;
  virtual void UpdateFile() = 0;
};

// Opens ini files for scripts (file name as the script gave it).
using IniFileProvider = std::function<std::unique_ptr<IniFileAccess>(const std::string& fileName)>;

class CompiledExpression;

// The object behind every script exception (Exception and its descendants).
struct ScriptExceptionObject {
  std::string Message;
};

// A symbol a library defined.
struct LibSymbol {
  enum class Kind : std::uint8_t { Routine, Variable, Constant, Class } kind = Kind::Routine;
  std::string name;  // as the library spelled it
  std::shared_ptr<const MethodDef> method;
  // Routines of the same name that libraries loaded earlier defined, the
  // latest first: a call whose argument count the latest routine does not
  // take goes to the first of these that takes it (the in-house BoolToStr
  // with one argument, the run-time library's with two).
  std::vector<std::shared_ptr<const MethodDef>> shadowed;
  std::shared_ptr<const VarDef> var;
  Value constant;
  std::shared_ptr<ClassDef> cls;
};

class PascalEngine {
 public:
  PascalEngine();
  ~PascalEngine();
  PascalEngine(const PascalEngine&) = delete;
  PascalEngine& operator=(const PascalEngine&) = delete;

  // ---- source and compiling ----
  const std::string& SourceCode() const { return source_; }
  void SetSourceCode(std::string text);  // clears Compiled()
  // Compile errors go to OnCompileError first; raise (initially true) asks
  // for EScriptCompileError to be thrown.
  void Compile();
  bool Compiled() const { return compiled_; }
  bool ShortBooleanEval() const { return shortBoolEval_; }
  void SetShortBooleanEval(bool v) { shortBoolEval_ = v; }
  std::function<void(const std::string& message, int line, int col, bool& raise)> OnCompileError;

  // ---- running ----
  void Execute();  // the main block
  // A global routine by name; globals keep their values until the next compile.
  Value ExecuteSubroutine(std::string_view name, std::vector<Value> args = {});
  // A global routine of the compiled script that returns a value.
  bool RoutineIsFunction(std::string_view name) const;

  // ---- stopping ----
  // Asks the run to end at its next check (loop back-edges and calls) with
  // EScriptStopped; finally parts run, except handlers do not see it. Safe
  // from any thread and from a signal handler. A request made while idle
  // holds for the next run; the end of a run clears it.
  void RequestStop() noexcept { stopRequested_.store(true, std::memory_order_relaxed); }
  bool StopRequested() const noexcept { return stopRequested_.load(std::memory_order_relaxed); }
  // The flag itself, for a signal handler that has no engine to call.
  std::atomic<bool>& StopFlag() noexcept { return stopRequested_; }
  // Called on the running thread every few thousand loop turns and calls
  // (and while paused); the host lets its window events through here.
  std::function<void()> OnPoll;
  void Poll() {
    if (OnPoll) OnPoll();
  }
  // After every run, the engine idle again (whatever the run's outcome).
  std::function<void()> OnRunEnded;

  // ---- objects and libraries ----
  void AddObject(std::string_view name, ObjectRef object);
  template <class T>
  ObjectRef HostObject(T* ptr, std::string_view className) {
    return HostObjectRaw(ptr, typeid(T), className);
  }
  void ForgetObject(const void* ptr);
  ObjectTable& Objects() { return objects_; }
  TatScripterLibrary* FindLibrary(std::string_view className);
  std::shared_ptr<ClassDef> FindClass(std::string_view name) const;
  void SetScriptUi(ScriptUi* ui) { ui_ = ui; }
  ScriptUi* Ui() const { return ui_; }
  void SetIniFileProvider(IniFileProvider provider) { iniProvider_ = std::move(provider); }
  const IniFileProvider& IniFiles() const { return iniProvider_; }

  // ---- expressions ----
  // An expression over the globals, named objects and libraries; resolver
  // (may be null) answers its (dotted) names first. Usable during a run.
  std::unique_ptr<CompiledExpression> CompileExpression(std::string_view text, NameResolver* resolver);

  // ---- debugger ----
  bool Running() const { return running_; }
  // true: runs the main block (returns when it ends) or continues a paused run; false: Halt().
  void SetRunning(bool value);
  bool Paused() const { return paused_; }
  // Pausing before SetRunning(true) stops at the first statement.
  void SetPaused(bool value);
  // Continue a paused run until the next statement at the same or a lower
  // call depth / at any depth / after the current routine returns / at a
  // line. Idle, they start the main block paused at its first statement.
  void StepOver();
  void TraceInto();
  void UntilReturn();
  void RunToLine(int line);
  // Ends the run at its next statement, past every except and finally.
  void Halt();
  // False (and nothing set) when no statement starts on the line.
  bool ToggleBreakpoint(int line);
  bool HasBreakpoint(int line) const;
  int CurrentLine() const;  // 0 when idle
  // Line and column of every statement the debugger stops on.
  std::vector<std::pair<int, int>> Statements() const;
  // An expression in the paused frame; noCalls refuses routine and method
  // calls. Unassigned when idle.
  Value Evaluate(std::string_view expr, bool noCalls);
  std::function<void()> OnDebugHook;       // over and over while paused
  std::function<void()> OnPauseChanged;
  std::function<void()> OnRunningChanged;

  // Names visible after `qualifier.` (globals and library names for "").
  std::vector<std::string> VisibleNames(std::string_view qualifier) const;

  // Internal: the name table and definitions libraries write into.
  const LibSymbol* FindSymbol(std::string_view key) const;
  void DefineSymbol(const std::string& name, LibSymbol symbol);
  ClassDef& DefineClassEntry(std::string_view name, std::string_view parent);
  const std::vector<std::pair<std::string, Value>>& NamedObjects() const { return namedObjects_; }
  int FindNamedObject(std::string_view key) const;
  // Exception objects: made for a handler's variable, read by `raise`.
  ObjectRef MakeExceptionObject(const std::string& className, const std::string& message);
  ScriptThrow ExceptionFromObject(const Value& v);
  // The debugger's turn before statement s (only while debugging is active).
  void DebugHook(Interp& in, const Stmt& s);
  // The lowest stack address runs on the calling thread may use.
  std::uintptr_t StackLimit();

 private:
  friend class CompiledExpression;
  ObjectRef HostObjectRaw(void* ptr, const std::type_info& type, std::string_view className);
  void LoadLibrary(const LibraryEntry& entry);
  void CompileUnchecked();
  Value Run(const Routine* routine, std::vector<Value>& args);

  enum class StepMode : std::uint8_t { None, Over, Into, Return, ToLine };
  void UpdateDebugFlag();
  void StartPaused(StepMode mode, int line);
  void Step(StepMode mode, int line);

  std::string source_;
  bool compiled_ = false;
  std::uint64_t generation_ = 0;  // counts compiles
  bool paused_ = false;
  bool haltRequested_ = false;
  std::atomic<bool> stopRequested_{false};
  static_assert(std::atomic<bool>::is_always_lock_free);
  bool debugActive_ = false;
  StepMode stepMode_ = StepMode::None;
  int stepDepth_ = 0;
  int runToLine_ = 0;
  std::vector<int> breakpoints_;
  std::vector<const Stmt*> breakpointStmts_;  // the statements of breakpoints_
  const Stmt* currentStmt_ = nullptr;
  Frame* currentFrame_ = nullptr;
  bool shortBoolEval_ = true;
  bool running_ = false;
  std::unique_ptr<Program> program_;
  std::unique_ptr<ResolvedProgram> resolved_;
  std::vector<Value> globals_;
  std::vector<std::unique_ptr<TatScripterLibrary>> libraries_;
  std::unordered_map<std::string, LibSymbol> symbols_;
  std::unordered_map<std::string, std::shared_ptr<ClassDef>> classes_;
  std::vector<std::pair<std::string, Value>> namedObjects_;
  ObjectTable objects_;
  ScriptUi* ui_ = nullptr;
  IniFileProvider iniProvider_;
  std::uintptr_t stackLimit_ = 0;  // of stackThread_
  std::thread::id stackThread_;
};

// An expression compiled against the engine's current program; Evaluate
// runs it in the global scope.
class CompiledExpression {
 public:
  ~CompiledExpression();
  Value Evaluate();

 private:
  friend class PascalEngine;
  explicit CompiledExpression(PascalEngine& e);
  PascalEngine& engine_;
  std::unique_ptr<Expr> expr_;
  std::uint64_t generation_ = 0;
  bool bound_ = false;  // refers to the compiled program
};

}  // namespace script

// PascalEngine: compiling (parse, resolve, globals), running with the
// conversion of script exceptions into EScriptRuntimeError, the library
// name table and the named objects.
#include "script/engine.h"

#include <algorithm>

#include "rtl/exceptions.h"
#include "script/imports.h"
#include "script/interp.h"
#include "script/nodes.h"
#include "script/parser.h"
#include "script/resolver.h"
#include "script/stack_bound.h"

namespace script {

namespace {
constexpr const char* kAlreadyRunning = "A script is already running";
}

// The system library goes in first, so a routine that a later library defines under the same name
// becomes the current one and the system's version moves to the shadowed list (see DefineSymbol).
PascalEngine::PascalEngine() {
  LoadLibrary(LibraryEntry{MakeSystemLibrary, "TatSystemLibrary", LibraryLoadMode::Automatic});
  for (const LibraryEntry& e : ScripterLibraries()) {
    if (e.mode == LibraryLoadMode::Automatic) LoadLibrary(e);
  }
}

// Libraries are finalized in load order while the name table, classes and objects still exist.
PascalEngine::~PascalEngine() {
  for (auto& lib : libraries_) lib->Finalize();
  // Objects may refer to definitions; drop them before the libraries.
  objects_ = ObjectTable();
}

// Entries without a factory are placeholders and load nothing. A class name that is already loaded
// is left alone, so loading twice is harmless.
void PascalEngine::LoadLibrary(const LibraryEntry& entry) {
  if (!entry.factory) return;
  if (FindLibrary(entry.className) != nullptr) return;
  std::unique_ptr<TatScripterLibrary> lib = entry.factory(*this);
  lib->className_ = entry.className;
  TatScripterLibrary* raw = lib.get();
  // The library is listed before Init runs, so FindLibrary already finds it from inside Init. The
  // raw pointer stays valid when the vector grows, because only the owning pointers move.
  libraries_.push_back(std::move(lib));
  raw->Init();
}

TatScripterLibrary* PascalEngine::FindLibrary(std::string_view className) {
  for (auto& lib : libraries_) {
    if (NameKey(lib->ClassName()) == NameKey(className)) return lib.get();
  }
  return nullptr;
}

std::shared_ptr<ClassDef> PascalEngine::FindClass(std::string_view name) const {
  auto f = classes_.find(NameKey(name));
  return f == classes_.end() ? nullptr : f->second;
}

// The key must already have gone through NameKey; unlike FindClass, this does not convert it. The
// returned pointer survives later insertions, but a redefinition of the same name changes what it
// points at.
const LibSymbol* PascalEngine::FindSymbol(std::string_view key) const {
  auto f = symbols_.find(std::string(key));
  return f == symbols_.end() ? nullptr : &f->second;
}

// The latest definition of a name wins. When a routine replaces a routine, the old one heads the
// new symbol's shadowed list, followed by those it had shadowed itself: with A, B and C defined in
// that order, the entry ends as method C with shadowed B, A. When either side is not a routine,
// the old entry and its list are dropped.
void PascalEngine::DefineSymbol(const std::string& name, LibSymbol symbol) {
  symbol.name = name;
  LibSymbol& slot = symbols_[NameKey(name)];
  // A name not seen before yields a fresh slot whose kind is Routine by default, so only the
  // method pointer tells it from a real earlier routine.
  if (slot.kind == LibSymbol::Kind::Routine && slot.method && symbol.kind == LibSymbol::Kind::Routine) {
    symbol.shadowed.push_back(slot.method);
    for (auto& m : slot.shadowed) symbol.shadowed.push_back(std::move(m));
  }
  slot = std::move(symbol);
}

// Returns the existing class when the name is known, without looking at parent, so several
// libraries can add to one class. A parent has to be defined before its descendants; an empty
// parent makes a root class.
ClassDef& PascalEngine::DefineClassEntry(std::string_view name, std::string_view parent) {
  const std::string key = NameKey(name);
  auto f = classes_.find(key);
  if (f != classes_.end()) return *f->second;
  std::shared_ptr<ClassDef> p;
  if (!parent.empty()) {
    p = FindClass(parent);
    if (!p) throw rtl::Exception("Parent class '" + std::string(parent) + "' is not defined");
  }
  auto cls = std::make_shared<ClassDef>(std::string(name), std::move(p));
  classes_[key] = cls;
  LibSymbol s;
  s.kind = LibSymbol::Kind::Class;
  s.name = std::string(name);
  s.cls = cls;
  // The name table shares the ClassDef with classes_, so members added later through the returned
  // reference are visible through both.
  symbols_[key] = s;
  return *cls;
}

// Expects a key from NameKey and returns an index or -1. Entries are replaced in place or
// appended, so an index keeps meaning the same name.
int PascalEngine::FindNamedObject(std::string_view key) const {
  for (std::size_t k = 0; k < namedObjects_.size(); ++k) {
    if (NameKey(namedObjects_[k].first) == key) return static_cast<int>(k);
  }
  return -1;
}

void PascalEngine::AddObject(std::string_view name, ObjectRef object) {
  const int k = FindNamedObject(NameKey(name));
  if (k >= 0) {
    namedObjects_[static_cast<std::size_t>(k)].second = Value(object);
  } else {
    namedObjects_.emplace_back(std::string(name), Value(object));
  }
}

// One host pointer has one entry: if the table already knows it, that reference comes back and
// className is not consulted. The table receives no owning pointer, so the host keeps the object's
// lifetime and calls ForgetObject when it ends.
ObjectRef PascalEngine::HostObjectRaw(void* ptr, const std::type_info& type, std::string_view className) {
  const ObjectRef existing = objects_.Find(ptr);
  if (!existing.IsNil()) return existing;
  auto cls = FindClass(className);
  if (!cls) throw rtl::Exception("Class '" + std::string(className) + "' is not defined");
  return objects_.Add(ptr, nullptr, type, std::move(cls), ObjectOwner::Program);
}

void PascalEngine::ForgetObject(const void* ptr) { objects_.Forget(ptr); }

ObjectRef PascalEngine::MakeExceptionObject(const std::string& className, const std::string& message) {
  auto cls = FindClass(className);
  if (!cls) cls = FindClass("Exception");
  auto obj = std::make_shared<ScriptExceptionObject>(ScriptExceptionObject{message});
  // The address is taken before obj is moved into the call, since the move empties obj and the
  // order in which arguments are evaluated is not fixed.
  ScriptExceptionObject* raw = obj.get();
  return objects_.Add(raw, std::shared_ptr<void>(std::move(obj)), typeid(ScriptExceptionObject), std::move(cls),
                      ObjectOwner::Script);
}

// Turns the operand of a `raise` into the C++ exception that carries it. The message is read at
// this moment, so a change the script made to Message before raising is kept. Position and routine
// are not filled in here.
ScriptThrow PascalEngine::ExceptionFromObject(const Value& v) {
  const ObjectEntry* e = objects_.Get(v.ToObject());
  auto base = FindClass("Exception");
  // Being a descendant of Exception is not enough: the stored C++ type must also be
  // ScriptExceptionObject, because the cast below relies on it.
  if (e == nullptr || !e->cls || !base || !e->cls->IsA(*base) || *e->type != typeid(ScriptExceptionObject)) {
    throw rtl::Exception("Exception object expected");
  }
  ScriptThrow t;
  t.className = e->cls->Name();
  t.message = static_cast<ScriptExceptionObject*>(e->ptr)->Message;
  t.object = v.RawObject();
  return t;
}

// Only marks the program as out of date. The old program and globals stay until the next compile,
// so RoutineIsFunction and VisibleNames go on answering from them.
void PascalEngine::SetSourceCode(std::string text) {
  source_ = std::move(text);
  compiled_ = false;
}

// When the handler clears raise, this returns normally with nothing compiled, so callers have to
// test compiled_ afterwards, as Run and ExecuteSubroutine do. Errors other than
// EScriptCompileError bypass the handler.
void PascalEngine::Compile() {
  if (running_) throw rtl::Exception(kAlreadyRunning);
  try {
    CompileUnchecked();
  } catch (const EScriptCompileError& e) {
    bool raise = true;
    if (OnCompileError) OnCompileError(e.Message(), e.Line(), e.Col(), raise);
    if (raise) throw;
  }
}

// Drops the old program first and sets compiled_ only as the last step, so a failure anywhere
// leaves the engine uncompiled rather than half built.
void PascalEngine::CompileUnchecked() {
  compiled_ = false;
  // Counted before parsing, so bound expressions from the old program are refused even if this
  // compile fails.
  ++generation_;
  breakpoints_.clear();
  // These point at statements of the old program and must go before it is freed.
  breakpointStmts_.clear();
  UpdateDebugFlag();
  // The resolved form holds pointers to routines and statements inside program_, so it is released
  // first.
  resolved_.reset();
  program_.reset();
  globals_.clear();
  objects_.FreeScriptObjects();
  std::unique_ptr<Program> prog = Parse(source_);
  for (const auto& [name, pos] : prog->uses) {
    const LibraryEntry* found = nullptr;
    bool placeholder = false;
    for (const LibraryEntry& e : ScripterLibraries()) {
      if (!e.factory) {
        // A placeholder answers to the name inside "Tat<Name>Library".
        std::string n = e.className;
        // "Tat" and "Library" take 10 characters, so the size test leaves at least one for the
        // name: "TatFooLibrary" has 13 and yields the 3 characters from index 3, "Foo".
        if (n.size() > 10 && NameKey(n.substr(0, 3)) == "tat" && NameKey(n.substr(n.size() - 7)) == "library") {
          n = n.substr(3, n.size() - 10);
        }
        if (NameKey(n) == NameKey(name)) {
          placeholder = true;
          break;
        }
        continue;
      }
      // The library name comes from the class: make it to ask.
      if (FindLibrary(e.className) != nullptr) {
        if (NameKey(FindLibrary(e.className)->LibraryName()) == NameKey(name)) {
          found = &e;
          break;
        }
        continue;
      }
      // The probe exists only to tell its library name. Init is not called on it, so it defines no
      // symbols, and it is destroyed at the end of this turn; LoadLibrary makes the instance that
      // stays.
      std::unique_ptr<TatScripterLibrary> probe = e.factory(*this);
      probe->className_ = e.className;
      if (NameKey(probe->LibraryName()) == NameKey(name)) {
        found = &e;
        break;
      }
    }
    // A placeholder satisfies the uses clause without loading anything, and so does "system",
    // whose library the constructor has loaded.
    if (placeholder || (found == nullptr && NameKey(name) == "system")) continue;
    if (found == nullptr) throw EScriptCompileError("Library '" + name + "' is not registered", pos.line, pos.col);
    // Must happen before Resolve, which binds names to library definitions. The library then stays
    // loaded for later compiles, even if their source does not use it.
    LoadLibrary(*found);
  }
  // Resolved into a local, so an error leaves the members empty. Moving the unique_ptr afterwards
  // does not move the Program, so pointers into it stay good.
  auto resolved = std::make_unique<ResolvedProgram>(Resolve(*prog, *this));
  globals_ = resolved->globalInit;
  program_ = std::move(prog);
  resolved_ = std::move(resolved);
  compiled_ = true;
}

// Runs the main block when routine is null, else that routine, moving the values out of args.
// Neither paused_, stepMode_ nor a stop request is cleared at the start: set while idle, they
// apply to this run. Globals are not put back to their initial values either.
Value PascalEngine::Run(const Routine* routine, std::vector<Value>& args) {
  if (running_) throw rtl::Exception(kAlreadyRunning);
  if (!compiled_) Compile();
  if (!compiled_) return Value();
  running_ = true;
  haltRequested_ = false;
  UpdateDebugFlag();
  if (OnRunningChanged) OnRunningChanged();
  // Returns the engine to idle on every way out, exceptions included. It is declared before the
  // interpreter and top frame, so it is destroyed after them and the callbacks run once both are
  // gone.
  struct Done {
    PascalEngine& e;
    ~Done() {
      e.running_ = false;
      const bool wasPaused = e.paused_;
      e.paused_ = false;
      e.haltRequested_ = false;
      e.stopRequested_.store(false, std::memory_order_relaxed);
      e.stepMode_ = StepMode::None;
      e.currentStmt_ = nullptr;
      e.currentFrame_ = nullptr;
      e.UpdateDebugFlag();
      // An exception leaving a destructor would terminate the process, so whatever the callbacks
      // throw ends here.
      try {
        if (wasPaused && e.OnPauseChanged) e.OnPauseChanged();
        if (e.OnRunningChanged) e.OnRunningChanged();
        if (e.OnRunEnded) e.OnRunEnded();
      } catch (...) {
      }
    }
  } done{*this};
  Interp in(*this, globals_, shortBoolEval_);
  // The interpreter gets the flag's address, not its value, so a breakpoint, pause or halt set in
  // mid-run takes effect.
  in.debugActive = &debugActive_;
  Frame top;
  in.frame = &top;
  // Once told to stop, the run ends as stopped, whatever a finally part did after.
  auto stopped = [&in] { return EScriptStopped(in.stopPos.line, in.stopPos.col, in.stopRoutine); };
  Value result;
  try {
    if (routine == nullptr) {
      // Exec instead of Run: the debugger gets its turn at the statements inside, not at the block
      // itself.
      program_->globalScope.body->Exec(in);
    } else {
      // Arguments become constants of a call node; var parameters get copies.
      std::vector<ExprPtr> argExprs;
      for (Value& a : args) argExprs.push_back(std::make_unique<ConstExpr>(routine->pos, std::move(a)));
      CallScriptExpr call(routine->pos, routine, std::move(argExprs), 0);
      result = call.Eval(in);
    }
  } catch (const ScriptThrow& t) {
    if (in.stopRaised) throw stopped();
    throw EScriptRuntimeError(t.message, t.pos.line, t.pos.col, t.routine, t.className);
  } catch (const HaltSignal&) {
    throw EScriptHalted();
  } catch (const std::bad_alloc&) {
    // Escaped every positioned handler: the routine's own place is all there is.
    const Pos p = routine != nullptr ? routine->pos : Pos{};
    throw EScriptRuntimeError(OutOfScriptMemory("Script"), p.line, p.col,
                              routine != nullptr ? routine->name : std::string(), "EOutOfMemory");
  }
  // A run that ended without an exception still counts as stopped if the stop had been raised on
  // the way.
  if (in.stopRaised) throw stopped();
  return result;
}

void PascalEngine::Execute() {
  std::vector<Value> none;
  Run(nullptr, none);
}

Value PascalEngine::ExecuteSubroutine(std::string_view name, std::vector<Value> args) {
  if (running_) throw rtl::Exception(kAlreadyRunning);
  if (!compiled_) Compile();
  if (!compiled_) return Value();
  auto f = resolved_->routines.find(NameKey(name));
  if (f == resolved_->routines.end()) {
    throw EScriptRuntimeError("Unknown routine '" + std::string(name) + "'", 0, 0, "", "Exception");
  }
  if (args.size() != f->second->params.size()) {
    throw EScriptRuntimeError("Wrong number of arguments for '" + f->second->name + "'", f->second->pos.line,
                              f->second->pos.col, f->second->name, "Exception");
  }
  return Run(f->second, args);
}

bool PascalEngine::RoutineIsFunction(std::string_view name) const {
  if (!resolved_) return false;
  auto f = resolved_->routines.find(NameKey(name));
  return f != resolved_->routines.end() && f->second->isFunction;
}

// Each thread has its own stack, so the cached limit holds only for the thread that computed it
// and is worked out again when another one calls. The default thread id matches no running thread,
// which makes the first call compute it.
std::uintptr_t PascalEngine::StackLimit() {
  if (stackThread_ != std::this_thread::get_id()) {
    stackLimit_ = StackLimitOfThisThread();
    stackThread_ = std::this_thread::get_id();
  }
  return stackLimit_;
}

// ---- debugger ----

void PascalEngine::UpdateDebugFlag() {
  debugActive_ = paused_ || haltRequested_ || stepMode_ != StepMode::None || !breakpoints_.empty();
}

// Decides whether to stop before s and, if so, stays here calling OnDebugHook until something
// clears paused_, halts the run or asks it to stop.
void PascalEngine::DebugHook(Interp& in, const Stmt& s) {
  if (haltRequested_) throw HaltSignal{};
  const int depth = in.frame != nullptr ? in.frame->depth : 0;
  bool stop = paused_ || std::find(breakpointStmts_.begin(), breakpointStmts_.end(), &s) != breakpointStmts_.end();
  // With a step begun at depth 2, Over runs through calls at depth 3 and stops again at 2 or 1,
  // while Return waits for 1. Breakpoints and pauses count in every mode.
  switch (stepMode_) {
    case StepMode::None: break;
    case StepMode::Over: stop = stop || depth <= stepDepth_; break;
    case StepMode::Into: stop = true; break;
    case StepMode::Return: stop = stop || depth < stepDepth_; break;
    case StepMode::ToLine: stop = stop || s.pos.line == runToLine_; break;
  }
  if (!stop) return;
  // Any stop ends the pending step, so a breakpoint met on the way to a RunToLine target cancels
  // that target.
  stepMode_ = StepMode::None;
  currentStmt_ = &s;
  currentFrame_ = in.frame;
  // A pause that SetPaused made during the run was announced there, so it is not announced again.
  const bool announce = !paused_;
  paused_ = true;
  UpdateDebugFlag();
  if (announce && OnPauseChanged) OnPauseChanged();
  while (paused_ && !haltRequested_ && !StopRequested()) {
    if (!OnDebugHook) {
      paused_ = false;  // nobody to resume it
      break;
    }
    OnDebugHook();
  }
  // A stop request does not touch paused_, so the end of the pause is recorded and announced here.
  if (StopRequested() && paused_) {
    paused_ = false;
    if (OnPauseChanged) OnPauseChanged();
  }
  UpdateDebugFlag();
  if (haltRequested_) throw HaltSignal{};
  if (StopRequested()) in.Poll(s.pos);
}

void PascalEngine::SetRunning(bool value) {
  if (!value) {
    Halt();
    return;
  }
  if (running_) {
    SetPaused(false);
    return;
  }
  Execute();
}

void PascalEngine::SetPaused(bool value) {
  if (paused_ == value) return;
  paused_ = value;
  UpdateDebugFlag();
  if (running_ && OnPauseChanged) OnPauseChanged();
}

// Mode and line play no part: the pause set ahead of the run already stops it at the first
// statement.
void PascalEngine::StartPaused(StepMode, int) {
  SetPaused(true);
  Execute();
}

// Takes the depth of the frame where the run last stopped as the reference for Over and Return.
// Clearing paused_ is what lets the waiting loop in DebugHook go on, after the current OnDebugHook
// call returns.
void PascalEngine::Step(StepMode mode, int line) {
  if (!running_) return StartPaused(mode, line);
  stepMode_ = mode;
  stepDepth_ = currentFrame_ != nullptr ? currentFrame_->depth : 0;
  runToLine_ = line;
  paused_ = false;
  UpdateDebugFlag();
  if (OnPauseChanged) OnPauseChanged();
}

void PascalEngine::StepOver() { Step(StepMode::Over, 0); }
void PascalEngine::TraceInto() { Step(StepMode::Into, 0); }
void PascalEngine::UntilReturn() {
  if (running_) Step(StepMode::Return, 0);
}
void PascalEngine::RunToLine(int line) {
  if (!running_) {
    // Set directly instead of through Step, which would start paused at the first statement. Run
    // keeps the mode, so execution goes straight to the line, or to the end if it is never
    // reached.
    stepMode_ = StepMode::ToLine;
    runToLine_ = line;
    UpdateDebugFlag();
    Execute();
    return;
  }
  Step(StepMode::ToLine, line);
}

// Only leaves a request: DebugHook throws HaltSignal when it next gets its turn. The flag update
// makes sure it does get one, even with no breakpoints or stepping.
void PascalEngine::Halt() {
  if (!running_) return;
  haltRequested_ = true;
  paused_ = false;
  UpdateDebugFlag();
}

bool PascalEngine::ToggleBreakpoint(int line) {
  if (!resolved_) return false;
  // A breakpoint belongs to the first statement starting on its line.
  const Stmt* first = nullptr;
  for (const Stmt* s : resolved_->statements) {
    // For `a := 1; b := 2` starting at columns 3 and 11, the statement at column 3 is chosen. The
    // choice is the same each time for one program, so a second toggle removes exactly the
    // statement the first one added.
    if (s->pos.line == line && (first == nullptr || s->pos.col < first->pos.col)) first = s;
  }
  if (first == nullptr) return false;
  auto it = std::find(breakpoints_.begin(), breakpoints_.end(), line);
  if (it != breakpoints_.end()) {
    breakpoints_.erase(it);
    breakpointStmts_.erase(std::find(breakpointStmts_.begin(), breakpointStmts_.end(), first));
  } else {
    breakpoints_.push_back(line);
    breakpointStmts_.push_back(first);
  }
  UpdateDebugFlag();
  return true;
}

bool PascalEngine::HasBreakpoint(int line) const {
  return std::find(breakpoints_.begin(), breakpoints_.end(), line) != breakpoints_.end();
}

// currentStmt_ changes only when the debugger stops, so between stops this is the line of the last
// stop, and 0 before the first.
int PascalEngine::CurrentLine() const { return running_ && currentStmt_ != nullptr ? currentStmt_->pos.line : 0; }

std::vector<std::pair<int, int>> PascalEngine::Statements() const {
  std::vector<std::pair<int, int>> out;
  if (resolved_) {
    for (const Stmt* s : resolved_->statements) out.emplace_back(s->pos.line, s->pos.col);
  }
  return out;
}

// Needs a frame from a debugger stop in this run, else the result is unassigned. The frame's
// routine lets names resolve to its locals, and running in that same frame gives their current
// values.
Value PascalEngine::Evaluate(std::string_view text, bool noCalls) {
  if (!running_ || currentFrame_ == nullptr || !program_) return Value();
  ExpressionScope scope;
  scope.routine = currentFrame_->routine;
  scope.noCalls = noCalls;
  ExprPtr e = ResolveExpression(ParseExpression(text), program_.get(), resolved_.get(), *this, scope);
  Interp in(*this, globals_, shortBoolEval_);
  in.frame = currentFrame_;
  in.noCalls = noCalls;
  try {
    return e->Eval(in);
  } catch (const ScriptThrow& t) {
    throw EScriptRuntimeError(t.message, t.pos.line, t.pos.col, t.routine, t.className);
  }
}

std::vector<std::string> PascalEngine::VisibleNames(std::string_view qualifier) const {
  std::vector<std::string> out;
  if (qualifier.empty()) {
    if (program_) {
      for (const VarDecl& v : program_->globalScope.locals) out.push_back(v.name);
      for (const auto& r : program_->globalScope.nested) out.push_back(r->name);
      for (const auto& c : program_->globalScope.consts) out.push_back(c.first);
    }
    for (const auto& o : namedObjects_) out.push_back(o.first);
    for (const auto& [key, s] : symbols_) {
      switch (s.kind) {
        case LibSymbol::Kind::Routine: out.push_back(s.method->name); break;
        case LibSymbol::Kind::Variable: out.push_back(s.var->name); break;
        case LibSymbol::Kind::Class: out.push_back(s.cls->Name()); break;
        case LibSymbol::Kind::Constant: out.push_back(s.name); break;
      }
    }
    return out;
  }
  const std::string key = NameKey(qualifier);
  // Classes are tried before named objects, so a class hides an object of the same name.
  if (auto cls = FindClass(key)) return cls->MemberNames();
  const int k = FindNamedObject(key);
  if (k >= 0) {
    const ObjectEntry* e = nullptr;
    // An object that can no longer be looked up gives an empty list instead of an error.
    try {
      e = objects_.Get(namedObjects_[static_cast<std::size_t>(k)].second.ToObject());
    } catch (const rtl::Exception&) {
    }
    if (e && e->cls) return e->cls->MemberNames();
  }
  return out;
}

std::unique_ptr<CompiledExpression> PascalEngine::CompileExpression(std::string_view text, NameResolver* resolver) {
  ExpressionScope scope;
  scope.names = resolver;
  auto ce = std::unique_ptr<CompiledExpression>(new CompiledExpression(*this));
  // After SetSourceCode the old program no longer counts, so until the next compile an expression
  // sees only the resolver's names, named objects and libraries.
  const bool bound = compiled_ && program_ != nullptr;
  ce->expr_ = ResolveExpression(ParseExpression(text), bound ? program_.get() : nullptr,
                                bound ? resolved_.get() : nullptr, *this, scope);
  ce->generation_ = generation_;
  ce->bound_ = bound;
  return ce;
}

CompiledExpression::CompiledExpression(PascalEngine& e) : engine_(e) {}
CompiledExpression::~CompiledExpression() = default;

Value CompiledExpression::Evaluate() {
  // A bound expression refers to parts of the program it was compiled against, which a recompile
  // frees. Unbound ones stay usable across compiles.
  if (bound_ && generation_ != engine_.generation_) throw rtl::Exception("The expression must be compiled again");
  Interp in(engine_, engine_.globals_, engine_.shortBoolEval_);
  // A fresh frame of its own keeps evaluation in the global scope, even while a run is paused
  // inside a routine.
  Frame top;
  in.frame = &top;
  try {
    return expr_->Eval(in);
  } catch (const ScriptThrow& t) {
    throw EScriptRuntimeError(t.message, t.pos.line, t.pos.col, t.routine, t.className);
  }
}

}  // namespace script

// Run-time state of one script run: the frames of active routines (linked
// to the frame of their enclosing routine for nested access), the globals,
// the call depth, and the exception being raised through the script.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "script/ast.h"

namespace script {

class PascalEngine;

struct Frame {
  Value* slots = nullptr;
  Value** refs = nullptr;   // targets of var parameters, by slot
  Frame* parent = nullptr;  // frame of the lexically enclosing routine
  const Routine* routine = nullptr;
  int depth = 0;  // call level, 0 for the main block
};

// A script exception in flight. object is the exception object once one
// exists (raised by the script, or made when a handler binds it).
struct ScriptThrow {
  std::string className;
  std::string message;
  ObjectRef object;
  Pos pos;
  std::string routine;
  bool stop = false;  // a stop request: no handler catches it, finally parts still run
};

// Unwinds a halted run past every script handler.
struct HaltSignal {};

inline constexpr int kMaxCallDepth = 1000;
// Loop back-edges and calls between two looks at the stop request.
inline constexpr std::uint32_t kPollSteps = 1024;
inline constexpr bool kNoDebug = false;

class Interp {
 public:
  Interp(PascalEngine& e, std::vector<Value>& g, bool shortBool);

  // Rethrows the exception being handled as a ScriptThrow at pos, unless
  // it is one already (the innermost position wins) or a halt.
  [[noreturn]] void Rethrow(Pos pos);
  // The debugger's turn before a statement.
  void Hook(const Stmt& s);
  // A call at pos; every kPollSteps-th one polls (loops count their own turns).
  void Tick(Pos pos) {
    if (--untilPoll == 0) [[unlikely]] Poll(pos);
  }
  // Lets the host's poll run and raises the stop at pos when one is requested.
  void Poll(Pos pos);
  // Ends the run as stopped at pos (a native routine throws EScriptStopped
  // to the same effect).
  [[noreturn]] void RaiseStop(Pos pos);

  PascalEngine& engine;
  std::vector<Value>& globals;
  Frame* frame = nullptr;
  bool shortBoolEval = true;
  const bool* debugActive = &kNoDebug;  // the engine's flag while a debugger may stop
  bool noCalls = false;                 // evaluation that must not call methods
  std::vector<ScriptThrow*> handling;  // innermost last, for a bare raise
  std::uintptr_t stackLimit = 0;       // a call entered below this address is a stack overflow
  std::uint32_t untilPoll = kPollSteps;
  bool stopRaised = false;  // the run was told to stop; it ends as stopped whatever follows
  Pos stopPos;
  std::string stopRoutine;
};

inline Flow Stmt::Run(Interp& in) const {
  if (*in.debugActive && hooked) in.Hook(*this);
  return Exec(in);
}

// The routine name shown in run-time errors ("" in the main block).
std::string CurrentRoutineName(const Interp& in);

}  // namespace script

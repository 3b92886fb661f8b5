// Errors the script engine reports to its host: compile errors and run-time
// errors with their source position (a byte per column, lines from 1), and
// the signal that a run was halted from outside.
#pragma once

#include <stdexcept>
#include <string>

#include "rtl/exceptions.h"

namespace script {

// Base: what() is "<message> (line L, column C)".
class EScriptError : public std::exception {
 public:
  EScriptError(std::string message, int line, int col);
  const std::string& Message() const noexcept { return message_; }
  int Line() const noexcept { return line_; }
  int Col() const noexcept { return col_; }
  const char* what() const noexcept override { return what_.c_str(); }

 private:
  std::string message_;
  int line_;
  int col_;
  std::string what_;
};

class EScriptCompileError : public EScriptError {
 public:
  using EScriptError::EScriptError;
};

// A run ended by an error; ClassName() is the script exception class
// ("EDivByZero", "Exception", ...), Routine() the routine that failed
// ("" for the main block).
class EScriptRuntimeError : public EScriptError {
 public:
  EScriptRuntimeError(std::string message, int line, int col, std::string routine,
                      std::string className)
      : EScriptError(std::move(message), line, col),
        routine_(std::move(routine)),
        className_(std::move(className)) {}
  const std::string& Routine() const noexcept { return routine_; }
  const std::string& ClassName() const noexcept { return className_; }

 private:
  std::string routine_;
  std::string className_;
};

// The text of a run ended by a stop request.
inline constexpr const char* kScriptStopped = "Script abgebrochen";

// A run ended by a stop request (timeout, signal, the operator) at the
// line it had reached; its finally parts ran, no except handler saw it.
class EScriptStopped : public EScriptRuntimeError {
 public:
  EScriptStopped(int line, int col, std::string routine)
      : EScriptRuntimeError(kScriptStopped, line, col, std::move(routine), "EScriptStopped") {}
};

// The text of a value that would grow beyond the engine's limit, "<what>"
// naming the kind of value.
std::string OutOfScriptMemory(const std::string& what);

// The run was halted (debugger reset); no script handler saw it.
class EScriptHalted : public std::runtime_error {
 public:
  EScriptHalted() : std::runtime_error("Script halted") {}
};

// Thrown by native routines to raise a script exception of a named class
// (scripts catch it with `on E: <className>`).
class EScriptException : public rtl::Exception {
 public:
  EScriptException(std::string className, std::string message)
      : rtl::Exception(std::move(message)), className_(std::move(className)) {}
  const std::string& ClassName() const noexcept { return className_; }

 private:
  std::string className_;
};

// Abort: the silent exception.
class EAbort : public rtl::Exception {
 public:
  EAbort() : rtl::Exception("Operation aborted") {}
};

}  // namespace script

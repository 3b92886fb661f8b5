// Shared helpers of the script engine tests: an engine with every import
// library and a `print` that collects lines, and runners that give the
// printed lines or the error with its position.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "rtl/rtl_state.h"
#include "script/engine.h"
#include "script/script_state.h"

namespace script::testing {

struct RunResult {
  std::vector<std::string> lines;
  std::string error;  // "" or "<message> (line L, column C)"
  std::string errorClass;
};

// Joins lines with "|" for compact expectations.
inline std::string Joined(const std::vector<std::string>& lines) {
  std::string out;
  for (std::size_t k = 0; k < lines.size(); ++k) {
    if (k) out += "|";
    out += lines[k];
  }
  return out;
}

class ScriptTest : public ::testing::Test {
 protected:
  void SetUp() override {
    rtl::ResetState();
    script::ResetState();
    RegisterPlatformImports();
    engine = std::make_unique<PascalEngine>();
    DefinePrint();
  }
  void TearDown() override {
    engine.reset();
    script::ResetState();
    rtl::ResetState();
  }

  void DefinePrint() {
    engine->FindLibrary("TatSystemLibrary")
        ->DefineMethod("print", 1, ResultKind::None, [this](CallContext& c) { printed.push_back(c.ArgText(0)); });
  }

  // Compiles and runs the main block (or routine), collecting output.
  RunResult Run(const std::string& source, const std::string& routine = "") {
    RunResult r;
    printed.clear();
    try {
      engine->SetSourceCode(source);
      engine->Compile();
      if (routine.empty()) {
        engine->Execute();
      } else {
        const Value v = engine->ExecuteSubroutine(routine);
        printed.push_back("result: " + v.ToText());
      }
    } catch (const EScriptRuntimeError& e) {
      r.error = e.what();
      r.errorClass = e.ClassName();
    } catch (const EScriptError& e) {
      r.error = e.what();
    }
    r.lines = printed;
    return r;
  }

  // What print(expr) shows, or "<exception class>: <message>" without the
  // position when the expression raises: one row of a routine table.
  std::string Evaluated(const std::string& expr) {
    const RunResult r = Run("begin print(" + expr + ") end.");
    if (r.error.empty()) return Joined(r.lines);
    return r.errorClass + ": " + r.error.substr(0, r.error.rfind(" (line"));
  }

  std::unique_ptr<PascalEngine> engine;
  std::vector<std::string> printed;
};

// One row of a routine table: a Pascal expression and what Evaluated gives.
struct ExprCase {
  const char* expr;
  const char* expected;  // the printed text, or "<Class>: <message>"
};

// The error of a value of the wrong kind where a routine wants a number or text.
inline constexpr const char* kCast = "EVariantTypeCastError: Ung\xFC" "ltige Variant-Typumwandlung";


}  // namespace script::testing

// Test frame of the script host and the in-house script libraries: a fresh
// program folder (SettingsTest), the registry filled by ap_ImportKXImport,
// one host, and a runner giving the console lines or the error.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "kxlib/scripting/ap_import.h"
#include "kxlib/scripting/script_host.h"
#include "script/errors.h"
#include "script/script_state.h"
#include "kxlib/support/settings_fixture.h"

namespace kxtest {

struct ScriptRun {
  std::vector<std::string> lines;
  std::string error;  // "" or "<message> (line L, column C)"
};

class ScriptHostTest : public SettingsTest {
 protected:
  void SetUp() override {
    SettingsTest::SetUp();
    script::ResetState();
    kx::ap_ImportKXImport();
    host = std::make_unique<kx::KXLIB_ScriptHost>();
  }
  void TearDown() override {
    host.reset();
    script::ResetState();
    SettingsTest::TearDown();
  }

  script::PascalEngine& Engine() { return host->PascalScripter(); }

  // Compiles source and runs its main block; the console lines it printed.
  ScriptRun Run(const std::string& source) {
    ScriptRun r;
    host->ClearConsole();
    try {
      Engine().SetSourceCode(source);
      Engine().Compile();
      Engine().Execute();
    } catch (const script::EScriptError& e) {
      r.error = e.what();
    }
    r.lines = host->ConsoleLines();
    return r;
  }
  // The lines joined by "|".
  std::string Out(const std::string& source) {
    const ScriptRun r = Run(source);
    std::string out;
    for (const std::string& l : r.lines) out += (out.empty() ? "" : "|") + l;
    return r.error.empty() ? out : out + "!" + r.error;
  }

  std::unique_ptr<kx::KXLIB_ScriptHost> host;
};

}  // namespace kxtest

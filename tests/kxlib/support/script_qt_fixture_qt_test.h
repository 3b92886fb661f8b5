// Frame of the offscreen script tests: the window frame, the registry filled
// as the program fills it (in-house libraries, then the control classes of
// the window target) and one script host with a runner.
#pragma once

#include <memory>
#include <string>

#include "kxlib/ui/ap_controls_qt.h"
#include "kxlib/scripting/ap_import.h"
#include "kxlib/scripting/script_host.h"
#include "kxlib/support/qt_fixture_qt_test.h"
#include "script/errors.h"
#include "script/script_state.h"

namespace kxtest {

class ScriptWindowsTest : public QtWindowsTest {
 protected:
  void SetUp() override {
    QtWindowsTest::SetUp();
    script::ResetState();
    kx::ap_ImportKXImport();
    kx::InstallControlImports();
    host = std::make_unique<kx::KXLIB_ScriptHost>();
  }
  void TearDown() override {
    host.reset();
    script::ResetState();
    QtWindowsTest::TearDown();
  }

  script::PascalEngine& Engine() { return host->PascalScripter(); }

  // Runs a main block; the printed lines joined by "|", or "!" and the error.
  std::string Out(const std::string& source) {
    host->ClearConsole();
    std::string error;
    try {
      Engine().SetSourceCode(source);
      Engine().Compile();
      Engine().Execute();
    } catch (const script::EScriptError& ex) {
      error = ex.what();
    }
    std::string out;
    for (const std::string& l : host->ConsoleLines()) out += (out.empty() ? "" : "|") + l;
    return error.empty() ? out : out + "!" + error;
  }

  std::unique_ptr<kx::KXLIB_ScriptHost> host;
};

}  // namespace kxtest

// Fuzz target: arbitrary bytes as Pascal source are compiled (never run)
// by an engine with every import library. Compile errors are expected;
// a crash, a sanitizer report, another exception or a hang is a finding.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "rtl/exceptions.h"
#include "script/engine.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static std::unique_ptr<script::PascalEngine> engine = [] {
    script::RegisterPlatformImports();
    auto e = std::make_unique<script::PascalEngine>();
    e->FindLibrary("TatSystemLibrary")->DefineMethod("print", 1, script::ResultKind::None, [](script::CallContext&) {});
    return e;
  }();
  engine->SetSourceCode(std::string(reinterpret_cast<const char*>(data), size));
  try {
    engine->Compile();
  } catch (const script::EScriptCompileError&) {
  }
  return 0;
}

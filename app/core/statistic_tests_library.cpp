// n is read as an integer (ties to even; beyond 32 bits the engine's
// overflow error), p as a float compared exactly with the table's levels.
#include "app/core/statistic_tests_library.h"

#include "app/core/kxdm.h"

namespace station {

namespace {

class TatStatisticTestsLibrary : public script::TatScripterLibrary {
 public:
  using TatScripterLibrary::TatScripterLibrary;
  std::string LibraryName() const override { return "StatisticalTests"; }
  void Init() override {
    DefineMethod("T_Test", 2, script::ResultKind::Float, [](script::CallContext& c) {
      c.SetResult(script::Value(Tkxdm::T_Test(c.ArgInt(0), c.ArgFloat(1))));
    });
    DefineMethod("F_Test", 2, script::ResultKind::Float, [](script::CallContext& c) {
      c.SetResult(script::Value(Tkxdm::F_Test(c.ArgInt(0), c.ArgFloat(1))));
    });
  }
};

}  // namespace

std::unique_ptr<script::TatScripterLibrary> MakeStatisticTestsLibrary(script::PascalEngine& engine) {
  return std::make_unique<TatStatisticTestsLibrary>(engine);
}

void RegisterStatisticTestsLibrary() {
  script::RegisterScripterLibrary(MakeStatisticTestsLibrary, "TatStatisticTestsLibrary",
                                  script::LibraryLoadMode::Automatic);
}

}  // namespace station

// Masks for scripts: MatchesMask over rtl's matcher, and EMaskException as a
// script exception class so scripts can catch a bad mask by its class.
#include "rtl/masks.h"
#include "script/errors.h"
#include "script/imports.h"

namespace script {

namespace {

class MasksLibrary : public TatScripterLibrary {
 public:
  using TatScripterLibrary::TatScripterLibrary;
  std::string LibraryName() const override { return "Masks"; }

  void Init() override {
    DefineClass("EMaskException", "Exception");
    DefineMethod("MatchesMask", 2, ResultKind::Boolean, [](CallContext& c) {
      try {
        Ret(c, Value(rtl::MatchesMask(c.ArgText(0), c.ArgText(1))));
      } catch (const rtl::EMaskException& e) {
        throw EScriptException("EMaskException", e.Message());
      }
    });
  }
};

}  // namespace

std::unique_ptr<TatScripterLibrary> MakeMasksLibrary(PascalEngine& engine) {
  return std::make_unique<MasksLibrary>(engine);
}

}  // namespace script

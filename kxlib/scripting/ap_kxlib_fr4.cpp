// ap_kxlib_fr4: the class TKxFr4, then the report routines, in their
// registration order, then the text LastReportError. A TKxFr4 handle is the program's module; once the
// module is gone (a state reset) its methods refuse to run.
#include "kxlib/scripting/ap_kxlib_fr4.h"

#include "kxlib/base/kx_state.h"
#include "kxlib/report/kxlib_fr4.h"
#include "kxlib/scripting/script_support_registry.h"
#include "rtl/exceptions.h"
#include "script/engine.h"

namespace kx {

namespace {

using script::CallContext;
using script::ResultKind;
using script::Value;

// The module a TKxFr4 method is called on, while it is the program's.
TKxFr4& Module(CallContext& c) {
  TKxFr4* module = c.Self<TKxFr4>();
  if (module != State().KxFr4.get()) throw rtl::Exception("Object has been freed");
  (void)c.ArgRef(0);  // Sender: read as an object, not used
  return *module;
}

}  // namespace

void Tatkxlib_fr4Library::Init() {
  script::ClassDef& module = DefineClass("TKxFr4");
  module.DefineMethod("DataModuleDestroy", 1, ResultKind::None, [](CallContext& c) {
    TKxFr4& m = Module(c);
    m.DataModuleDestroy(&m);
  });
  module.DefineMethod("DataModuleCreate", 1, ResultKind::None, [](CallContext& c) {
    TKxFr4& m = Module(c);
    m.DataModuleCreate(&m);
  });

  DefineClass("Tatkxlib_fr4Library");
  DefineMethod("previewreport", 1, ResultKind::Variant,
               [](CallContext& c) { c.SetResult(Value(previewreport(c.ArgText(0)))); });
  DefineMethod("previewpreparedreport", 1, ResultKind::Variant,
               [](CallContext& c) { c.SetResult(Value(previewpreparedreport(c.ArgText(0)))); });
  DefineMethod("EditReport", 2, ResultKind::Variant, [](CallContext& c) {
    std::string name = c.ArgText(0);
    const bool create = c.ArgBool(1);
    c.SetResult(Value(EditReport(std::move(name), create)));
  });
  DefineMethod("Newreport", 1, ResultKind::Variant,
               [](CallContext& c) { c.SetResult(Value(Newreport(c.ArgText(0)))); });
  DefineMethod("exportReport", 2, ResultKind::Variant, [](CallContext& c) {
    std::string name = c.ArgText(0);
    std::string filter = c.ArgText(1);
    c.SetResult(Value(exportReport(std::move(name), std::move(filter))));
  });
  // Read-only: why the last report routine answered false.
  AddVariable("LastReportError", ResultKind::Variant,
              [](CallContext& c) { c.SetResult(Value(State().LastReportError)); });
}

void Registerkxlib_fr4ByUses() {
  RegisterKXLibrary<Tatkxlib_fr4Library>("Tatkxlib_fr4Library", script::LibraryLoadMode::ByUses);
}

}  // namespace kx

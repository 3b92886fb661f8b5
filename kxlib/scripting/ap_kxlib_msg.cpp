// Wrappers of kxlib_msg in the registration order scripts rely on. FoMsg is
// a program-owned handle: a script may drop it (nil: the next message makes
// a second window) or put back a window it got from FoMsg, nothing else.
#include "kxlib/scripting/ap_kxlib_msg.h"

#include <string>
#include <typeinfo>

#include "kxlib/scripting/binding_shorthands.h"
#include "kxlib/scripting/script_support_registry.h"
#include "kxlib/base/ui_hooks.h"
#include "rtl/exceptions.h"
#include "script/engine.h"

namespace kx {

using script::CallContext;
using script::ObjectRef;
using script::ResultKind;
using script::Value;

namespace {

using shorthand::None;

// The window a TFoMsg method is called on, while the program still has it.
MessageWindowView& Window(CallContext& c) {
  MessageWindowView* w = c.Self<MessageWindowView>();
  if (!Ui().messageWindowAlive(w)) throw rtl::Exception("Object has been freed");
  return *w;
}

}  // namespace

void Tatkxlib_msgLibrary::Init() {
  // A form class when the window classes are loaded (the Qt target), else a plain one.
  script::ClassDef& form = DefineClass("TFoMsg", Engine().FindClass("TForm") ? "TForm" : "TObject");
  form.DefineMethod("Timer1Timer", 1, None, [](CallContext& c) { Window(c).Timer1Timer(); });
  form.DefineMethod(
      "FormClose", 2, None,
      [](CallContext& c) {
        int action = c.ArgInt(1);
        Window(c).FormClose(action);
        c.SetArg(1, IntValue(action));
      },
      {1});
  form.DefineMethod("Panel1Click", 1, None, [](CallContext& c) { Window(c).Panel1Click(); });
  form.DefineMethod("reset", 0, None, [](CallContext& c) { Window(c).reset(); });
  form.DefineMethod("restart", 0, None, [](CallContext& c) { Window(c).restart(); });

  DefineClass("Tatkxlib_msgLibrary");
  DefineMethod("fehlermeldung", 1, None, [](CallContext& c) { Ui().error(c.ArgText(0)); });
  DefineMethod("Keinfehler", 0, None, [](CallContext&) { Ui().keinFehler(); });
  DefineMethod("ProgendeMeldung", 0, None, [](CallContext&) { Ui().progendeMeldung(); });
  DefineMethod("Info", 1, None, [](CallContext& c) { Ui().info(c.ArgText(0)); });

  AddVariable(
      "FoMsg", ResultKind::Object,
      [](CallContext& c) {
        MessageWindowView* w = Ui().messageWindow();
        c.SetResult(w == nullptr ? Value::Nil() : Value(c.Engine().HostObject(w, "TFoMsg")));
      },
      [](CallContext& c) {
        const ObjectRef ref = c.ArgRef(0);
        if (ref.IsNil()) {
          Ui().setMessageWindow(nullptr);
          return;
        }
        const script::ObjectEntry* e = c.Engine().Objects().Get(ref);
        if (e == nullptr || e->owner != script::ObjectOwner::Program || *e->type != typeid(MessageWindowView) ||
            !Ui().messageWindowAlive(static_cast<MessageWindowView*>(e->ptr))) {
          throw rtl::Exception("Only nil or a program object can be assigned to 'FoMsg'");
        }
        Ui().setMessageWindow(static_cast<MessageWindowView*>(e->ptr));
      });
  AddVariable(
      "AnzeigeZeitFehler", ResultKind::Integer, [](CallContext& c) { c.SetResult(IntValue(Ui().displayTime())); },
      [](CallContext& c) { Ui().setDisplayTime(c.ArgInt(0)); });
}

void Registerkxlib_msgByUses() {
  RegisterKXLibrary<Tatkxlib_msgLibrary>("Tatkxlib_msgLibrary", script::LibraryLoadMode::ByUses);
}

}  // namespace kx

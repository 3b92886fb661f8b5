// Wrappers of KXLIB_Eingabe in the registration order scripts rely on. The
// dialog behind ModalerDialog lives only while it is shown, so each method
// call checks that it is still the dialog being shown.
#include "kxlib/scripting/ap_kxlib_eingabe.h"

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
using shorthand::V;

// Compares the handle's pointer with the dialog now being shown before anything is called through
// it, so a handle kept by a script after its dialog closed ends in a script error. The test
// belongs in each method call, because the dialog can change between two calls.
InputDialogView& Dialog(CallContext& c) {
  InputDialogView* d = c.Self<InputDialogView>();
  if (d != Ui().inputDialog()) throw rtl::Exception("Object has been freed");
  return *d;
}

// A handler with only Sender.
void SenderMethod(script::ClassDef& form, std::string name, void (InputDialogView::*handler)()) {
  // The member pointer is captured by value, so one wrapper serves all such handlers. Sender is
  // declared so that the argument count matches, but it is not read.
  form.DefineMethod(std::move(name), 1, None, [handler](CallContext& c) { (Dialog(c).*handler)(); });
}

}  // namespace

void TatKXLIB_EingabeLibrary::Init() {
  // A form class when the window classes are loaded (the Qt target), else a plain one.
  script::ClassDef& form = DefineClass("TFoEingabe", Engine().FindClass("TForm") ? "TForm" : "TObject");
  // The list {1} marks argument 1 as passed by reference. The handler works on the local key, and
  // SetArg then puts it back into the script's variable: if the handler sets key to 0, the script
  // sees 0 after the call.
  form.DefineMethod(
      "StrEditKeyDown", 3, None,
      [](CallContext& c) {
        int key = c.ArgInt(1);
        Dialog(c).StrEditKeyDown(key, c.ArgInt(2));
        c.SetArg(1, IntValue(key));
      },
      {1});
  form.DefineMethod(
      "FormClose", 2, None,
      [](CallContext& c) {
        int action = c.ArgInt(1);
        Dialog(c).FormClose(action);
        c.SetArg(1, IntValue(action));
      },
      {1});
  SenderMethod(form, "FormPaint", &InputDialogView::FormPaint);
  SenderMethod(form, "FormActivate", &InputDialogView::FormActivate);
  SenderMethod(form, "FormCreate", &InputDialogView::FormCreate);
  SenderMethod(form, "ValEditChange", &InputDialogView::ValEditChange);
  SenderMethod(form, "AuswahllisteDblClick", &InputDialogView::AuswahllisteDblClick);
  form.DefineMethod("BCReaderRxChar", 2, None, [](CallContext& c) { Dialog(c).BCReaderRxChar(c.ArgInt(1)); });
  form.DefineMethod("formatfields", 0, None, [](CallContext& c) { Dialog(c).formatfields(); });

  DefineClass("TatKXLIB_EingabeLibrary");
  // The text goes in as the initial value and comes back through argument 1. It is written back
  // whether ok is true or false, so a script must test the result and not the text to learn how
  // the dialog ended.
  DefineMethod(
      "Eingabe", 5, V,
      [](CallContext& c) {
        std::string text = c.ArgText(1);
        const bool ok = Ui().eingabe(c.ArgText(0), text, c.ArgInt(2), c.ArgInt(3), c.ArgText(4));
        c.SetArg(1, Value(text));
        c.SetResult(Value(ok));
      },
      {1});
  DefineMethod(
      "EditAuswahl", 3, V,
      [](CallContext& c) {
        std::string selected = c.ArgText(2);
        const bool ok = Ui().editAuswahl(c.ArgText(0), c.ArgText(1), selected);
        c.SetArg(2, Value(selected));
        c.SetResult(Value(ok));
      },
      {2});
  // Unlike Eingabe, the value entered is the result itself; no argument is changed.
  DefineMethod("WertEingabe", 3, V, [](CallContext& c) {
    c.SetResult(Value(Ui().wertEingabe(c.ArgText(0), c.ArgFloat(1), c.ArgInt(2))));
  });
  DefineMethod("WertEingabeFormated", 6, V, [](CallContext& c) {
    c.SetResult(Value(Ui().wertEingabeFormated(c.ArgText(0), c.ArgFloat(1), c.ArgFloat(2), c.ArgFloat(3),
                                               c.ArgInt(4), c.ArgText(5))));
  });
  DefineMethod("prompt", 1, V, [](CallContext& c) { c.SetResult(Value(Ui().prompt(c.ArgText(0)))); });
  DefineMethod("Meldung", 1, None, [](CallContext& c) { Ui().notice(c.ArgText(0)); });
  DefineMethod("DeletePrompt", 1, V, [](CallContext& c) { c.SetResult(Value(Ui().deletePrompt(c.ArgText(0)))); });

  AddVariable(
      "ModalerDialog", ResultKind::Object,
      [this](CallContext& c) {
        InputDialogView* d = Ui().inputDialog();
        // The old handle has to be forgotten before HostObject is asked for the new one. This
        // happens at the next read of ModalerDialog, not when the dialog closes; in between,
        // Dialog refuses calls on the old handle.
        if (handedOut_ != nullptr && handedOut_ != d) c.Engine().ForgetObject(handedOut_);
        handedOut_ = d;
        c.SetResult(d == nullptr ? Value::Nil() : Value(c.Engine().HostObject(d, "TFoEingabe")));
      },
      [](CallContext& c) {
        const ObjectRef ref = c.ArgRef(0);
        // Nil clears the program's current dialog. The other value accepted is the handle of the
        // dialog already shown, and assigning that changes nothing.
        if (ref.IsNil()) {
          Ui().setInputDialog(nullptr);
          return;
        }
        const script::ObjectEntry* e = c.Engine().Objects().Get(ref);
        // The entry is tested for null first because the later tests read it, and the type is
        // compared before the pointer, so an address counts only for an object hosted as
        // InputDialogView.
        if (e == nullptr || e->owner != script::ObjectOwner::Program || *e->type != typeid(InputDialogView) ||
            e->ptr != Ui().inputDialog()) {
          throw rtl::Exception("Only nil or a program object can be assigned to 'ModalerDialog'");
        }
      });
}

void RegisterKXLIB_EingabeByUses() {
  RegisterKXLibrary<TatKXLIB_EingabeLibrary>("TatKXLIB_EingabeLibrary", script::LibraryLoadMode::ByUses);
}

}  // namespace kx

// The Controls and StdCtrls imports. Every property reaches its object
// through ControlOf, so it works on adapters of plain widgets and on the
// library's own windows (FoMsg, ModalerDialog) alike.
#include "kxlib/ui/ap_controls_qt.h"

#include <memory>
#include <string>

#include "kxlib/scripting/script_control.h"
#include "kxlib/scripting/script_support_registry.h"
#include "rtl/exceptions.h"
#include "script/engine.h"
#include "script/library.h"
#include "script/script_state.h"

namespace kx {

namespace {

using script::CallContext;
using script::ResultKind;
using script::Value;

// Gives scripts the classes TControl, TForm and TListBox by way of two libraries whose factories
// are put into the script registry. An engine passed to a factory gets its own library object, and
// Init defines the classes there. When a script reads or writes a property, the accessor resolves
// the script's object here first, and an object that cannot be resolved raises a script-style nil
// error instead of being dereferenced.
ScriptControl& Control(CallContext& c) {
  ScriptControl* control = ControlOf(c.Engine(), c.SelfRef());
  if (control == nullptr) throw rtl::Exception("Method called on a nil object");
  return *control;
}

class ControlsLibrary : public script::TatScripterLibrary {
 public:
  using TatScripterLibrary::TatScripterLibrary;
  std::string LibraryName() const override { return "Controls"; }

  void Init() override {
    script::ClassDef& control = DefineClass("TControl", "TObject");
    // The first lambda reads the property, the second writes it with the new value as argument 0.
    control.DefineProperty(
        "Name", ResultKind::Text, [](CallContext& c) { c.SetResult(Value(Control(c).Name())); },
        [](CallContext& c) { Control(c).SetName(c.ArgText(0)); });
    control.DefineProperty(
        "Visible", ResultKind::Boolean, [](CallContext& c) { c.SetResult(Value(Control(c).Visible())); },
        [](CallContext& c) { Control(c).SetVisible(c.ArgBool(0)); });
    control.DefineProperty(
        "Width", ResultKind::Integer, [](CallContext& c) { c.SetResult(IntValue(Control(c).Width())); },
        [](CallContext& c) { Control(c).SetWidth(c.ArgInt(0)); });
    DefineClass("TForm", "TControl");
  }
};

class StdCtrlsLibrary : public script::TatScripterLibrary {
 public:
  using TatScripterLibrary::TatScripterLibrary;
  std::string LibraryName() const override { return "StdCtrls"; }

  // TListBox adds no properties of its own; its parent TControl is defined by ControlsLibrary.
  void Init() override { DefineClass("TListBox", "TControl"); }
};

// An entry with the same class name, compared by NameKey, gets the new factory in place and keeps
// its position and load mode, so a repeated call adds no duplicate.
template <class Library>
void Install(const char* className) {
  script::LibraryFactory factory = [](script::PascalEngine& e) -> std::unique_ptr<script::TatScripterLibrary> {
    return std::make_unique<Library>(e);
  };
  // The entry is taken by reference; with a copy the new factory would never reach the registry.
  for (script::LibraryEntry& e : script::State().Libraries) {
    if (script::NameKey(e.className) == script::NameKey(className)) {
      e.factory = std::move(factory);
      // Leaving here is required, as factory has been moved from and must not be registered below.
      return;
    }
  }
  script::RegisterScripterLibrary(std::move(factory), className, script::LibraryLoadMode::Automatic);
}

}  // namespace

void InstallControlImports() {
  Install<ControlsLibrary>("TatControlsLibrary");
  Install<StdCtrlsLibrary>("TatStdCtrlsLibrary");
}

}  // namespace kx

// ControlOf: the hosted type says which view a handle holds; a window is
// checked to be still the library's before its object is touched.
#include "kxlib/scripting/script_control.h"

#include <typeinfo>

#include "kxlib/base/list_box_view.h"
#include "kxlib/base/ui_hooks.h"
#include "rtl/exceptions.h"
#include "script/engine.h"

namespace kx {

namespace {

// Turns a script handle into the ScriptControl behind it. ControlOf looks up the entry, picks a
// cast by the hosted type and raises an exception when the object is gone or is no control.
[[noreturn]] void ThrowFreed() { throw rtl::Exception("Object has been freed"); }

}  // namespace

ScriptControl* ControlOf(script::PascalEngine& engine, script::ObjectRef ref) {
  const script::ObjectEntry* e = engine.Objects().Get(ref);
  if (e == nullptr) return nullptr;
  ScriptControl* control = nullptr;
  // The comparison is exact, so the pointer is cast back to the very type it was hosted as before
  // the cross-cast to ScriptControl.
  const std::type_info& type = *e->type;
  if (type == typeid(ScriptControl)) {
    control = static_cast<ScriptControl*>(e->ptr);
  } else if (type == typeid(ListBoxView)) {
    control = dynamic_cast<ScriptControl*>(static_cast<ListBoxView*>(e->ptr));
  } else if (type == typeid(MessageWindowView)) {
    auto* window = static_cast<MessageWindowView*>(e->ptr);
    // Compared by address first, since the dynamic_cast below would read the memory of a freed
    // window.
    if (!Ui().messageWindowAlive(window)) ThrowFreed();
    control = dynamic_cast<ScriptControl*>(window);
  } else if (type == typeid(InputDialogView)) {
    auto* dialog = static_cast<InputDialogView*>(e->ptr);
    if (dialog != Ui().inputDialog()) ThrowFreed();
    control = dynamic_cast<ScriptControl*>(dialog);
  }
  if (control == nullptr) {
    throw rtl::Exception("Object of class '" + (e->cls ? e->cls->Name() : std::string("?")) +
                         "' cannot be used here");
  }
  return control;
}

}  // namespace kx

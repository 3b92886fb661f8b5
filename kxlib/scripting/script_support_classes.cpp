// The support classes of the in-house script libraries.
#include "kxlib/scripting/script_support_classes.h"

#include <memory>

#include "kxlib/start/personal.h"
#include "kxlib/settings/program_vars.h"
#include "rtl/exceptions.h"
#include "script/engine.h"

namespace kx {

using script::CallContext;
using script::ResultKind;
using script::Value;

// Describes program data to scripts as classes with properties and methods. The helpers
// TextProperty and IntProperty build getter and setter pairs, and DefineSupportClasses uses them
// to fill a library's classes. Two kinds of ownership meet here: the rights list is hosted in
// place and stays the program's, while rectangles, points and timers are new objects made through
// NewObject. The user wrapper holds copied texts next to a pointer to the live list.
TPersonalWrapper TPersonalWrapper::From(TPersonal& user) {
  return TPersonalWrapper{user.Username, user.Fullname, user.Profil, &user.Rechte};
}

// Script changes to the three texts reach the record only through this call; changes to Rechte are
// already in it.
void TPersonalWrapper::CopyTo(TPersonal& user) const {
  user.Username = Username;
  user.Fullname = Fullname;
  user.Profil = Profil;
}

namespace {

Value Int(std::int64_t v) { return Value(v); }

// The member pointer is captured by value, so one template serves each text field. The setter
// takes the new value from argument 0.
template <class T, class M>
void TextProperty(script::ClassDef& cls, const char* name, M T::*member) {
  cls.DefineProperty(
      name, ResultKind::Variant, [member](CallContext& c) { c.SetResult(Value(c.Self<T>()->*member)); },
      [member](CallContext& c) { c.Self<T>()->*member = c.ArgText(0); });
}

// get has to return a reference to the field, because the setter assigns through the same accessor
// that the getter reads.
template <class T, class Get>
void IntProperty(script::ClassDef& cls, const char* name, Get get) {
  cls.DefineProperty(
      name, ResultKind::Integer, [get](CallContext& c) { c.SetResult(Int(get(*c.Self<T>()))); },
      [get](CallContext& c) { get(*c.Self<T>()) = c.ArgInt(0); });
}

rtl::TStringList& Rechte(CallContext& c) { return *c.Self<rtl::TStringList>(); }

}  // namespace

// Each class name must go with the C++ type its accessors ask Self for: TRechteList with
// rtl::TStringList, TRect with ScriptRect, TPoint with ScriptPoint. An object hosted or created
// under one of these names has to be of that type.
void DefineSupportClasses(script::TatScripterLibrary& lib) {
  // Only the name is defined here, with no properties or methods.
  lib.DefineClass("TVarObject");

  // The current user's rights: the record's own list, freed by the program.
  script::ClassDef& rl = lib.DefineClass("TRechteList");
  rl.DefineProperty("Count", ResultKind::Integer, [](CallContext& c) { c.SetResult(Int(Rechte(c).Count())); });
  // For an indexed property the index comes first and the new value second: Strings[2] := 'x'
  // arrives as ArgInt(0) = 2 and ArgText(1) = 'x'.
  rl.DefineProperty(
      "Strings", ResultKind::Variant, [](CallContext& c) { c.SetResult(Value(Rechte(c).Strings(c.ArgInt(0)))); },
      [](CallContext& c) { Rechte(c).SetString(c.ArgInt(0), c.ArgText(1)); }, 1, true);
  rl.DefineProperty(
      "Values", ResultKind::Variant, [](CallContext& c) { c.SetResult(Value(Rechte(c).Values(c.ArgText(0)))); },
      [](CallContext& c) { Rechte(c).SetValue(c.ArgText(0), c.ArgText(1)); }, 1);
  rl.DefineProperty(
      "Text", ResultKind::Variant, [](CallContext& c) { c.SetResult(Value(Rechte(c).Text())); },
      [](CallContext& c) { Rechte(c).SetText(c.ArgText(0)); });
  rl.DefineMethod("Add", 1, ResultKind::Integer, [](CallContext& c) { c.SetResult(Int(Rechte(c).Add(c.ArgText(0)))); });
  rl.DefineMethod("Delete", 1, ResultKind::None, [](CallContext& c) { Rechte(c).Delete(c.ArgInt(0)); });
  rl.DefineMethod("Clear", 0, ResultKind::None, [](CallContext& c) { Rechte(c).Clear(); });
  rl.DefineMethod("IndexOf", 1, ResultKind::Integer,
                  [](CallContext& c) { c.SetResult(Int(Rechte(c).IndexOf(c.ArgText(0)))); });

  script::ClassDef& pw = lib.DefineClass("TPersonalWrapper");
  TextProperty(pw, "Username", &TPersonalWrapper::Username);
  TextProperty(pw, "Fullname", &TPersonalWrapper::Fullname);
  TextProperty(pw, "Profil", &TPersonalWrapper::Profil);
  // There is no setter, so a script can change the list's contents but not put another list in its
  // place. A wrapper without a list gives nil.
  pw.DefineProperty("Rechte", ResultKind::Object, [](CallContext& c) {
    rtl::TStringList* list = c.Self<TPersonalWrapper>()->Rechte;
    c.SetResult(list == nullptr ? Value::Nil() : Value(c.Engine().HostObject(list, "TRechteList")));
  });

  script::ClassDef& rect = lib.DefineClass("TRect");
  IntProperty<ScriptRect>(rect, "Left", [](ScriptRect& r) -> int& { return r.Rect.Left; });
  IntProperty<ScriptRect>(rect, "Top", [](ScriptRect& r) -> int& { return r.Rect.Top; });
  IntProperty<ScriptRect>(rect, "Right", [](ScriptRect& r) -> int& { return r.Rect.Right; });
  IntProperty<ScriptRect>(rect, "Bottom", [](ScriptRect& r) -> int& { return r.Rect.Bottom; });

  script::ClassDef& point = lib.DefineClass("TPoint");
  IntProperty<ScriptPoint>(point, "X", [](ScriptPoint& p) -> int& { return p.Point.X; });
  IntProperty<ScriptPoint>(point, "Y", [](ScriptPoint& p) -> int& { return p.Point.Y; });

  script::ClassDef& timer = lib.DefineClass("TTimer");
  // The one argument of Create is accepted but not read; the new timer starts with the defaults of
  // TTimer, enabled and 1000.
  timer.DefineClassMethod(
      "Create", 1, ResultKind::Object,
      [](CallContext& c) { c.SetResult(Value(c.NewObject(std::make_shared<TTimer>(), "TTimer"))); }, 1);
  timer.DefineProperty(
      "Enabled", ResultKind::Boolean, [](CallContext& c) { c.SetResult(Value(c.Self<TTimer>()->Enabled)); },
      [](CallContext& c) { c.Self<TTimer>()->Enabled = c.ArgBool(0); });
  IntProperty<TTimer>(timer, "Interval", [](TTimer& t) -> std::int32_t& { return t.Interval; });
}

// The results are fresh objects, so each call of Rect or Point gives the script a value of its own
// to change.
void DefineRectPointRoutines(script::TatScripterLibrary& lib) {
  lib.DefineMethod("Rect", 4, ResultKind::Object, [](CallContext& c) {
    c.SetResult(Value(NewRect(c, TRect{c.ArgInt(0), c.ArgInt(1), c.ArgInt(2), c.ArgInt(3)})));
  });
  lib.DefineMethod("Point", 2, ResultKind::Object,
                   [](CallContext& c) { c.SetResult(Value(NewPoint(c, TPoint{c.ArgInt(0), c.ArgInt(1)}))); });
}

// r is copied into the wrapper, so later script changes to it do not reach the caller's rectangle.
script::ObjectRef NewRect(CallContext& c, const TRect& r) {
  return c.NewObject(std::make_shared<ScriptRect>(ScriptRect{r}), "TRect");
}

script::ObjectRef NewPoint(CallContext& c, const TPoint& p) {
  return c.NewObject(std::make_shared<ScriptPoint>(ScriptPoint{p}), "TPoint");
}

// Returns a copy, so the result does not depend on how long the script object lives. Nil raises an
// error because no rectangle could stand for it.
TRect ArgRect(CallContext& c, int i) {
  const ScriptRect* r = c.ArgObject<ScriptRect>(i);
  if (r == nullptr) throw rtl::Exception("A rectangle is needed");
  return r->Rect;
}

}  // namespace kx

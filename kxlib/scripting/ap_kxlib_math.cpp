// Wrappers of KXLIB_MATH in the registration order scripts rely on.
#include "kxlib/scripting/ap_kxlib_math.h"

#include "kxlib/base/kx_state.h"
#include "kxlib/math/kxlib_math.h"
#include "kxlib/scripting/script_support_registry.h"

namespace kx {

using script::CallContext;
using script::ResultKind;
using script::Value;

// Gives each number routine a script name and a wrapper that works in three steps: read the
// script's arguments by zero-based index, call the C++ routine, hand the answer back through
// SetResult. The number after the name is the argument count, so an entry registered with 3 reads
// indexes 0 to 2; change the two together.
void TatKXLIB_MATHLibrary::Init() {
  DefineClass("TatKXLIB_MATHLibrary");
  // F and B capture nothing and are copied into the wrappers by [=]. The wrappers are kept for
  // later script calls and outlive this scope, so capturing the two by reference would leave them
  // dangling.
  auto F = [](CallContext& c, int i) { return c.ArgFloat(i); };
  auto B = [](CallContext& c, int i) { return static_cast<int>(c.ArgByte(i)); };
  const ResultKind V = ResultKind::Variant;
  const ResultKind I = ResultKind::Integer;
  DefineMethod("Innerhalb", 3, V, [=](CallContext& c) { c.SetResult(Value(Innerhalb(F(c, 0), F(c, 1), F(c, 2)))); });
  DefineMethod("GerundeteZahl", 2, V, [=](CallContext& c) { c.SetResult(Value(GerundeteZahl(F(c, 0), c.ArgInt(1)))); });
  DefineMethod("Potenz", 2, V, [=](CallContext& c) { c.SetResult(Value(Potenz(F(c, 0), F(c, 1)))); });
  DefineMethod("Nachkomma", 1, I, [=](CallContext& c) { c.SetResult(IntValue(Nachkomma(F(c, 0)))); });
  DefineMethod("Vorkomma", 1, I, [=](CallContext& c) { c.SetResult(IntValue(Vorkomma(F(c, 0)))); });
  DefineMethod("FloatCompare", 2, I, [=](CallContext& c) { c.SetResult(IntValue(FloatCompare(F(c, 0), F(c, 1)))); });
  DefineMethod("FloatCompareTol", 3, I,
               [=](CallContext& c) { c.SetResult(IntValue(FloatCompareTol(F(c, 0), F(c, 1), F(c, 2)))); });
  DefineMethod("GetRadius", 3, V, [=](CallContext& c) { c.SetResult(Value(GetRadius(F(c, 0), F(c, 1), F(c, 2)))); });
  DefineMethod("RealGroesser", 2, V, [=](CallContext& c) { c.SetResult(Value(RealGroesser(F(c, 0), F(c, 1)))); });
  DefineMethod("RealKleiner", 2, V, [=](CallContext& c) { c.SetResult(Value(RealKleiner(F(c, 0), F(c, 1)))); });
  // The third argument is read as a float here, while the rgroesser family further down reads its
  // third one through the byte conversion.
  DefineMethod("RealGroesserStellen", 3, V,
               [=](CallContext& c) { c.SetResult(Value(RealGroesserStellen(F(c, 0), F(c, 1), F(c, 2)))); });
  DefineMethod("RealKleinerStellen", 3, V,
               [=](CallContext& c) { c.SetResult(Value(RealKleinerStellen(F(c, 0), F(c, 1), F(c, 2)))); });
  DefineMethod("KommaFaktor", 1, V, [](CallContext& c) { c.SetResult(Value(KommaFaktor(c.ArgInt(0)))); });
  DefineMethod("FRange", 2, V, [=](CallContext& c) { c.SetResult(Value(FRange(F(c, 0), F(c, 1)))); });
  DefineMethod("FRange3", 3, V, [=](CallContext& c) { c.SetResult(Value(FRange3(F(c, 0), F(c, 1), F(c, 2)))); });
  DefineMethod("Rund", 1, I, [](CallContext& c) { c.SetResult(IntValue(Rund(c.ArgInt(0)))); });
  DefineMethod("runde", 2, V, [=](CallContext& c) { c.SetResult(Value(runde(F(c, 0), c.ArgInt(1)))); });
  DefineMethod("rgroesser", 3, V, [=](CallContext& c) { c.SetResult(Value(rgroesser(F(c, 0), F(c, 1), B(c, 2)))); });
  DefineMethod("rgroesserGleich", 3, V,
               [=](CallContext& c) { c.SetResult(Value(rgroesserGleich(F(c, 0), F(c, 1), B(c, 2)))); });
  DefineMethod("rkleiner", 3, V, [=](CallContext& c) { c.SetResult(Value(rkleiner(F(c, 0), F(c, 1), B(c, 2)))); });
  DefineMethod("rkleinergleich", 3, V,
               [=](CallContext& c) { c.SetResult(Value(rkleinergleich(F(c, 0), F(c, 1), B(c, 2)))); });
  DefineMethod("rgleich", 3, V, [=](CallContext& c) { c.SetResult(Value(rgleich(F(c, 0), F(c, 1), B(c, 2)))); });
  DefineMethod("rungleich", 3, V, [=](CallContext& c) { c.SetResult(Value(rungleich(F(c, 0), F(c, 1), B(c, 2)))); });
  // Both the value and the second operand pass through the byte conversion, so this entry works on
  // byte-sized input.
  DefineMethod("testbit", 2, I, [=](CallContext& c) { c.SetResult(IntValue(testbit(B(c, 0), B(c, 1)))); });
  DefineMethod("Fakultaet", 1, V, [](CallContext& c) { c.SetResult(Value(Fakultaet(c.ArgInt(0)))); });
  // The library holds no copy of this variable: reading and assigning both go straight to
  // State().Math, so C++ code using the same field sees what a script has set. On assignment the
  // new value arrives as argument 0.
  AddVariable(
      "factRad", V, [](CallContext& c) { c.SetResult(Value(State().Math.factRad)); },
      [](CallContext& c) { State().Math.factRad = c.ArgFloat(0); });
}

// Only enters the library in the registry; the wrappers themselves come from Init. The text is the
// same class name that Init hands to DefineClass, so a rename has to touch both.
void RegisterKXLIB_MATHByUses() {
  RegisterKXLibrary<TatKXLIB_MATHLibrary>("TatKXLIB_MATHLibrary", script::LibraryLoadMode::ByUses);
}

}  // namespace kx

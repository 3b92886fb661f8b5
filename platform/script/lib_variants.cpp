// Variants for scripts: Null and Unassigned, kind tests, VarType with the
// platform's type codes, VarToStr and variant arrays.
#include <limits>

#include "rtl/exceptions.h"
#include "script/engine.h"
#include "script/imports.h"

namespace script {

namespace {

// Gives scripts the variant routines as one library: Init registers the callbacks and the type
// code constants when the library is set up. VarTypeOf maps a Value's kind to one of the codes
// below, and the same codes are published under their names, so a script can compare VarType's
// result with them. Variant arrays are ordinary array Values whose body carries its own low bound.
constexpr std::int64_t varEmpty = 0, varNull = 1, varInteger = 3, varDouble = 5, varDate = 7, varDispatch = 9,
                       varBoolean = 11, varVariant = 12, varInt64 = 20, varString = 256, varArray = 0x2000;

std::int64_t VarTypeOf(const Value& v) {
  switch (v.Kind()) {
    case ValueKind::Unassigned: return varEmpty;
    case ValueKind::Null: return varNull;
    case ValueKind::Boolean: return varBoolean;
    case ValueKind::Integer:
      // Scripts have one integer kind, so the size of the number picks the code: 2147483647 gives
      // varInteger, 2147483648 gives varInt64.
      return v.RawInt() >= std::numeric_limits<std::int32_t>::min() && v.RawInt() <= std::numeric_limits<std::int32_t>::max()
                 ? varInteger
                 : varInt64;
    case ValueKind::Double: return varDouble;
    case ValueKind::Date: return varDate;
    case ValueKind::String: return varString;
    // The array flag is combined with the item type: 0x2000 or 12 gives 8204.
    case ValueKind::Array: return varArray | varVariant;
    case ValueKind::Object: return varDispatch;
  }
  return varEmpty;
}

class VariantsLibrary : public TatScripterLibrary {
 public:
  using TatScripterLibrary::TatScripterLibrary;
  std::string LibraryName() const override { return "Variants"; }

  void Init() override {
    DefineMethod("Null", 0, ResultKind::Variant, [](CallContext& c) { Ret(c, Value::Null()); });
    DefineMethod("Unassigned", 0, ResultKind::Variant, [](CallContext& c) { Ret(c, Value()); });
    DefineMethod("VarIsNull", 1, ResultKind::Boolean, [](CallContext& c) { Ret(c, Value(c.Arg(0).IsNull())); });
    DefineMethod("VarIsEmpty", 1, ResultKind::Boolean,
                 [](CallContext& c) { Ret(c, Value(c.Arg(0).IsUnassigned())); });
    DefineMethod("VarType", 1, ResultKind::Integer, [](CallContext& c) { Ret(c, Value(VarTypeOf(c.Arg(0)))); });
    DefineMethod("VarToStr", 1, ResultKind::Text, [](CallContext& c) { Ret(c, Value(c.Arg(0).ToText())); });
    DefineMethod("VarArrayOf", 1, ResultKind::Variant, [](CallContext& c) {
      // An open array such as [1, 2] arrives as an array Value already, so it is returned as it
      // is.
      if (c.Arg(0).Kind() != ValueKind::Array) throw rtl::InvalidVarCast();
      Ret(c, c.Arg(0));
    });
    DefineMethod("VarArrayCreate", 2, ResultKind::Variant, [](CallContext& c) {
      const Value& b = c.Arg(0);
      // The bounds come as one array of exactly two items, low and high.
      if (b.Kind() != ValueKind::Array || b.RawArray().Items.size() != 2) throw rtl::InvalidVarCast();
      const std::int64_t lo = b.RawArray().Items[0].ToInt(), hi = b.RawArray().Items[1].ToInt();
      std::int64_t span;
      // A span of -1 is allowed and means an empty array, as with bounds [0, -1]. Bounds [1, 5]
      // give span 4, hence five items with Low 1.
      if (__builtin_sub_overflow(hi, lo, &span) || span < -1) throw rtl::RangeError();
      // The length is checked before resize allocates the items.
      CheckArrayLength(static_cast<std::uint64_t>(span + 1));
      auto body = std::make_shared<ArrayBody>();
      body->Low = lo;
      body->Init = std::make_shared<const Value>();
      body->Items.resize(static_cast<std::size_t>(span + 1));
      Ret(c, Value::Array(std::move(body)));
    });
    // Builds the callback for either bound; the flag is captured by value because the callback
    // outlives this call.
    auto bound = [](bool high) {
      return [high](CallContext& c) {
        const Value& a = c.Arg(0);
        if (a.Kind() != ValueKind::Array) throw rtl::InvalidVarCast();
        const ArrayBody& b = a.RawArray();
        // Low 1 with five items gives a high bound of 5; an empty array gives Low - 1.
        Ret(c, Value(high ? b.Low + static_cast<std::int64_t>(b.Items.size()) - 1 : b.Low));
      };
    };
    DefineMethod("VarArrayHighBound", 2, ResultKind::Integer, bound(true));
    DefineMethod("VarArrayLowBound", 2, ResultKind::Integer, bound(false));
    // The entries with bare numbers are codes that VarTypeOf does not return.
    const std::pair<const char*, std::int64_t> codes[] = {
        {"varEmpty", varEmpty},   {"varNull", varNull},       {"varSmallint", 2},       {"varInteger", varInteger},
        {"varSingle", 4},         {"varDouble", varDouble},   {"varCurrency", 6},       {"varDate", varDate},
        {"varOleStr", 8},         {"varDispatch", varDispatch}, {"varError", 10},       {"varBoolean", varBoolean},
        {"varVariant", varVariant}, {"varUnknown", 13},       {"varByte", 17},          {"varInt64", varInt64},
        {"varString", varString}, {"varArray", varArray},
    };
    for (const auto& [name, code] : codes) AddConstant(name, Value(code));
  }
};

}  // namespace

// The library keeps a reference to the engine, so the engine must outlive it.
std::unique_ptr<TatScripterLibrary> MakeVariantsLibrary(PascalEngine& engine) {
  return std::make_unique<VariantsLibrary>(engine);
}

}  // namespace script

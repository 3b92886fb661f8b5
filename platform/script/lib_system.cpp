// The system library every engine has: the routines the language itself
// leans on (Length, Copy, Inc, SetLength, Ord, ...), TObject and the
// exception classes with the rtl's exception hierarchy.
#include <random>

#include "rtl/exceptions.h"
#include "rtl/strutils.h"
#include "script/engine.h"
#include "script/imports.h"

namespace script {

namespace {

// Exception classes and their parents, parents first.
constexpr std::pair<const char*, const char*> kExceptionClasses[] = {
    {"Exception", "TObject"},
    {"EAbort", "Exception"},
    {"EConvertError", "Exception"},
    {"EVariantError", "Exception"},
    {"EVariantTypeCastError", "EVariantError"},
    {"EMathError", "Exception"},
    {"EZeroDivide", "EMathError"},
    {"EOverflow", "EMathError"},
    {"EUnderflow", "EMathError"},
    {"EInvalidOp", "EMathError"},
    {"EInvalidArgument", "EMathError"},
    {"EIntError", "Exception"},
    {"EDivByZero", "EIntError"},
    {"EIntOverflow", "EIntError"},
    {"ERangeError", "EIntError"},
    {"EStackOverflow", "Exception"},
    {"EOutOfMemory", "Exception"},
    {"EListError", "Exception"},
    {"EStringListError", "EListError"},
    {"EInOutError", "Exception"},
    {"EStreamError", "Exception"},
    {"EFOpenError", "EStreamError"},
    {"EFCreateError", "EStreamError"},
    {"EWriteError", "EStreamError"},
    {"EReadError", "EStreamError"},
};

// Builds an array value of count copies of init, indexed from low. Init is also kept in the body,
// so that a later ResizeArray can fill new places with the same element. With low 1 and count 3
// the valid indexes are 1 to 3.
Value MakeArray(std::int64_t low, std::size_t count, const Value& init) {
  auto body = std::make_shared<ArrayBody>();
  body->Low = low;
  body->Init = std::make_shared<const Value>(init);
  body->Items.assign(count, init);
  return Value::Array(std::move(body));
}

// SetLength on an array keeps elements; new ones start with the element init.
void ResizeArray(Value& a, std::int64_t n) {
  // The sign is tested before the cast below, where -1 would turn into a huge unsigned length.
  if (n < 0) throw rtl::RangeError();
  CheckArrayLength(static_cast<std::uint64_t>(n));
  ArrayBody& body = a.MutableArray();
  // Without a stored element init, new places become unassigned values. Low is left alone: an
  // array from 1 with 3 elements, resized to 5, then runs from 1 to 5, and a smaller n drops
  // elements at the end.
  const Value init = body.Init ? *body.Init : Value();
  body.Items.resize(static_cast<std::size_t>(n), init);
}

// Holds the routines and classes as handlers that work through the CallContext: Ret gives the
// result, SetArg writes back to a by-reference argument. The one state of its own is the random
// generator, used by Random and Randomize.
class SystemLibrary : public TatScripterLibrary {
 public:
  using TatScripterLibrary::TatScripterLibrary;
  std::string LibraryName() const override { return "System"; }

  void Init() override {
    DefineObjects();
    DefineLanguage();
  }

 private:
  void DefineObjects() {
    // TObject comes first because the exception table names it as a parent; the empty parent makes
    // it a root.
    ClassDef& obj = DefineClass("TObject", "");
    obj.DefineClassMethod("Create", 0, ResultKind::Object, [](CallContext& c) {
      // The object is registered under the class the script called, so a descendant created
      // through this method reports its own name from ClassName. The int is a mere body, since
      // TObject has no data here.
      Ret(c, Value(c.NewObject(std::make_shared<int>(0), c.CalledClass() ? c.CalledClass()->Name() : "TObject")));
    });
    obj.DefineMethod("Free", 0, ResultKind::None, [](CallContext& c) { c.Engine().Objects().Free(c.SelfRef()); });
    obj.DefineMethod("ClassName", 0, ResultKind::Text, [](CallContext& c) {
      // Both the entry and its class may be null; the name is then an empty text rather than an
      // error.
      const ObjectEntry* e = c.Engine().Objects().Get(c.SelfRef());
      Ret(c, Value(e && e->cls ? e->cls->Name() : std::string()));
    });
    for (const auto& [name, parent] : kExceptionClasses) DefineClass(name, parent);
    // Must follow the loop above, which defines Exception; the lookup result is dereferenced at
    // once.
    ClassDef& exc = *Engine().FindClass("Exception");
    // One constructor serves the whole hierarchy: the body is the same ScriptExceptionObject for
    // each class, and just the class name differs. Calling it through ERangeError therefore gives
    // an ERangeError object with the same Message property.
    exc.DefineClassMethod("Create", 1, ResultKind::Object, [](CallContext& c) {
      auto o = std::make_shared<ScriptExceptionObject>(ScriptExceptionObject{c.ArgText(0)});
      Ret(c, Value(c.NewObject(std::move(o), c.CalledClass()->Name())));
    });
    exc.DefineProperty(
        "Message", ResultKind::Text,
        [](CallContext& c) { Ret(c, Value(c.Self<ScriptExceptionObject>()->Message)); },
        [](CallContext& c) { c.Self<ScriptExceptionObject>()->Message = c.ArgText(0); });
    DefineMethod("Abort", 0, ResultKind::None, [](CallContext&) { throw EAbort(); });
  }

  void DefineLanguage() {
    AddConstant("True", Value(true));
    AddConstant("False", Value(false));
    // The limit of a 32-bit integer, although script integers are held in 64 bits.
    AddConstant("MaxInt", Value(std::int64_t{2147483647}));
    DefineMethod("Length", 1, ResultKind::Integer, [](CallContext& c) {
      const Value& v = c.Arg(0);
      if (v.Kind() == ValueKind::Array) return Ret(c, Value(static_cast<std::int64_t>(v.RawArray().Items.size())));
      if (v.IsNull() || v.IsUnassigned()) return Ret(c, Value(std::int64_t{0}));
      // Other kinds are measured by their text form, so a number counts the characters it is
      // written with.
      Ret(c, Value(static_cast<std::int64_t>(v.ToText().size())));
    });
    DefineMethod(
        "SetLength", 2, ResultKind::None,
        [](CallContext& c) {
          // Works on a local value and stores it with SetArg at the end, so a range or length
          // error leaves the script's variable unassigned to.
          Value v = c.Arg(0);
          const std::int64_t n = c.ArgInt64(1);
          if (v.Kind() == ValueKind::Array) {
            ResizeArray(v, n);
          } else if (v.IsUnassigned()) {
            // A variable without a value becomes an array from 0, not a text: SetLength(v, 3)
            // gives indexes 0 to 2.
            if (n < 0) throw rtl::RangeError();
            CheckArrayLength(static_cast<std::uint64_t>(n));
            v = MakeArray(0, static_cast<std::size_t>(n), Value());
          } else {
            if (n < 0) throw rtl::RangeError();
            CheckTextLength(static_cast<std::uint64_t>(n));
            std::string s = v.ToText();
            // Growing pads with spaces and shrinking cuts the end: 'abc' becomes 'abc  ' for 5 and
            // 'ab' for 2.
            s.resize(static_cast<std::size_t>(n), ' ');
            v = Value(std::move(s));
          }
          c.SetArg(0, std::move(v));
        },
        {0});
    DefineMethod(
        "Copy", 3,
        ResultKind::Text,
        [](CallContext& c) {
          // With the count left out, the largest 32-bit integer stands for "to the end".
          const std::int64_t count = c.ArgCount() > 2 ? c.ArgInt64(2) : std::numeric_limits<std::int32_t>::max();
          // A start below 1 is raised to 1 without shortening the count: Copy('abcdef', -2, 3)
          // gives 'abc'.
          Ret(c, Value(rtl::Copy(c.ArgText(0), std::max<std::int64_t>(c.ArgInt64(1), 1), count)));
        },
        {}, 1);
    DefineMethod("Pos", 2, ResultKind::Integer, [](CallContext& c) {
      Ret(c, Value(static_cast<std::int64_t>(rtl::Pos(c.ArgText(0), c.ArgText(1)))));
    });
    DefineMethod(
        "Delete", 3, ResultKind::None,
        [](CallContext& c) {
          std::string s = c.ArgText(0);
          const std::int64_t i = c.ArgInt64(1), n = c.ArgInt64(2);
          const auto len = static_cast<std::int64_t>(s.size());
          // A start outside the text or a count below 1 deletes nothing. The count is cut to what
          // remains: for 'abcde' with i = 4 and n = 10, min(10, 5 - 4 + 1) is 2, leaving 'abc'.
          if (i >= 1 && i <= len && n > 0) s.erase(static_cast<std::size_t>(i - 1), static_cast<std::size_t>(std::min(n, len - i + 1)));
          c.SetArg(0, Value(std::move(s)));
        },
        {0});
    DefineMethod(
        "Insert", 3, ResultKind::None,
        [](CallContext& c) {
          std::string s = c.ArgText(1);
          std::int64_t i = c.ArgInt64(2);
          const auto len = static_cast<std::int64_t>(s.size());
          // Positions outside the text move to its nearest end: for 'abc', 0 becomes 1 and inserts
          // in front, 10 becomes 4 and appends.
          i = std::clamp<std::int64_t>(i, 1, len + 1);
          s.insert(static_cast<std::size_t>(i - 1), c.ArgText(0));
          c.SetArg(1, Value(std::move(s)));
        },
        {1});
    auto incDec = [](int sign) {
      return [sign](CallContext& c) {
        const Value& v = c.Arg(0);
        const std::int64_t by = c.ArgCount() > 1 ? c.ArgInt64(1) : 1;
        std::int64_t r;
        // An unassigned variable counts as 0, so Inc on it stores 1.
        const std::int64_t cur = v.IsUnassigned() ? 0 : v.ToInt();
        // Subtraction has its own builtin instead of adding -by, because negating the smallest
        // 64-bit value would itself overflow. On overflow the variable keeps its old value, as
        // SetArg comes later.
        if (sign > 0 ? __builtin_add_overflow(cur, by, &r) : __builtin_sub_overflow(cur, by, &r)) {
          throw rtl::IntOverflow();
        }
        c.SetArg(0, Value(r));
      };
    };
    // {0} marks the variable as written back and the final 1 makes the step optional; it defaults
    // to 1.
    DefineMethod("Inc", 2, ResultKind::None, incDec(1), {0}, 1);
    DefineMethod("Dec", 2, ResultKind::None, incDec(-1), {0}, 1);
    // Testing the low bit also works for negative numbers, where -3 % 2 would be -1.
    DefineMethod("Odd", 1, ResultKind::Boolean, [](CallContext& c) { Ret(c, Value((c.ArgInt64(0) & 1) != 0)); });
    DefineMethod("Chr", 1, ResultKind::Text, [](CallContext& c) {
      // Keeps the low byte, so 321 gives the same character as 65.
      Ret(c, Value(std::string(1, static_cast<char>(c.ArgInt64(0) & 0xFF))));
    });
    DefineMethod("Ord", 1, ResultKind::Integer, [](CallContext& c) {
      const Value& v = c.Arg(0);
      if (v.IsString()) {
        if (v.RawString().empty()) throw rtl::EConvertError("Empty text for a character argument");
        // The cast through unsigned char keeps bytes above 127 positive: byte 0xE9 gives 233, not
        // -23.
        return Ret(c, Value(static_cast<std::int64_t>(static_cast<unsigned char>(v.RawString()[0]))));
      }
      Ret(c, Value(v.ToInt()));
    });
    DefineMethod("UpCase", 1, ResultKind::Text, [](CallContext& c) {
      Ret(c, Value(std::string(1, rtl::UpCase(c.ArgChar(0)))));
    });
    DefineMethod("Assigned", 1, ResultKind::Boolean, [](CallContext& c) {
      const Value& v = c.Arg(0);
      if (v.Kind() == ValueKind::Object) return Ret(c, Value(!v.RawObject().IsNil()));
      Ret(c, Value(!(v.IsUnassigned() || v.IsNull())));
    });
    DefineMethod("Low", 1, ResultKind::Integer, [](CallContext& c) {
      const Value& v = c.Arg(0);
      if (v.Kind() == ValueKind::Array) return Ret(c, Value(v.RawArray().Low));
      if (v.IsString()) return Ret(c, Value(std::int64_t{1}));
      throw rtl::InvalidVarCast();
    });
    DefineMethod("High", 1, ResultKind::Integer, [](CallContext& c) {
      const Value& v = c.Arg(0);
      if (v.Kind() == ValueKind::Array) {
        // An empty array from 0 gives -1, one below Low, so a loop from Low to High does not run.
        // Texts behave alike, with Low 1 and High 0 when empty.
        return Ret(c, Value(v.RawArray().Low + static_cast<std::int64_t>(v.RawArray().Items.size()) - 1));
      }
      if (v.IsString()) return Ret(c, Value(static_cast<std::int64_t>(v.RawString().size())));
      throw rtl::InvalidVarCast();
    });
    DefineMethod(
        "Random", 1, ResultKind::Variant,
        [this](CallContext& c) {
          if (c.ArgCount() == 0) return Ret(c, Value(std::uniform_real_distribution<double>(0.0, 1.0)(rng_)));
          const std::int64_t n = c.ArgInt64(0);
          // The integer distribution needs its lower bound not above its upper one, so n below 1
          // is answered before it is built. Its bounds are inclusive, hence n - 1: Random(6) gives
          // 0 to 5.
          if (n <= 0) return Ret(c, Value(std::int64_t{0}));
          Ret(c, Value(std::uniform_int_distribution<std::int64_t>(0, n - 1)(rng_)));
        },
        {}, 1);
    DefineMethod("Randomize", 0, ResultKind::None, [this](CallContext&) { rng_.seed(std::random_device{}()); });
  }

  // The fixed seed makes each new library repeat the same sequence until a script calls Randomize.
  std::mt19937_64 rng_{5489u};
};

}  // namespace

std::unique_ptr<TatScripterLibrary> MakeSystemLibrary(PascalEngine& engine) {
  return std::make_unique<SystemLibrary>(engine);
}

}  // namespace script

// Definition tables, the call context's argument conversions and the
// process-wide library registry (held in script::State()).
#include "script/library.h"

#include <algorithm>
#include <limits>

#include "rtl/exceptions.h"
#include "rtl/strutils.h"
#include "script/engine.h"
#include "script/script_state.h"

namespace script {

// Stores what libraries define and converts script arguments for their native callbacks. Class
// members live in per-class tables keyed by lower-case name and are looked up from the class
// towards its ancestors; bare routines, variables and constants go to the engine as symbols.
// During a call, CallContext reads arguments from the caller's span, writes by-reference ones back
// into it and reaches script objects through the engine's object table. The library registry is
// one process-wide list that keeps the order of registration.
std::string NameKey(std::string_view name) { return rtl::LowerCase(name); }

// ---- ClassDef ----

bool ClassDef::IsA(const ClassDef& other) const {
  // The walk starts at the class itself, so a class is its own kind. Classes are compared by
  // address, not by name.
  for (const ClassDef* c = this; c != nullptr; c = c->Parent()) {
    if (c == &other) return true;
  }
  return false;
}

MethodDef& ClassDef::DefineMethod(std::string name, int argCount, ResultKind result, NativeFn fn,
                                  std::vector<int> byRef, int optionalCount) {
  auto m = std::make_shared<MethodDef>();
  // The name is copied, not moved, since the table keys below are still built from it.
  m->name = name;
  m->argCount = argCount;
  m->optionalCount = optionalCount;
  m->result = result;
  m->fn = std::move(fn);
  m->byRef = std::move(byRef);
  auto& slot = methods_[NameKey(name)];
  slot = std::move(m);
  // Within one class a name is either a method or a property, and the later definition wins.
  // DefineProperty does the reverse, and the lookups rely on it.
  props_.erase(NameKey(name));
  return *slot;
}

MethodDef& ClassDef::DefineClassMethod(std::string name, int argCount, ResultKind result, NativeFn fn,
                                       int optionalCount) {
  MethodDef& m = DefineMethod(std::move(name), argCount, result, std::move(fn), {}, optionalCount);
  m.classMethod = true;
  return m;
}

PropDef& ClassDef::DefineProperty(std::string name, ResultKind kind, NativeFn getter, NativeFn setter,
                                  int indexCount, bool isDefault) {
  auto p = std::make_shared<PropDef>();
  p->name = name;
  p->kind = kind;
  p->getter = std::move(getter);
  p->setter = std::move(setter);
  p->indexCount = indexCount;
  // Must run before p is moved into the table below. Asking for a default property without indexes
  // has no effect.
  if (isDefault && indexCount > 0) default_ = p;
  methods_.erase(NameKey(name));
  auto& slot = props_[NameKey(name)];
  slot = std::move(p);
  return *slot;
}

std::shared_ptr<const MethodDef> ClassDef::FindMethod(std::string_view lowerName) const {
  for (const ClassDef* c = this; c != nullptr; c = c->Parent()) {
    auto f = c->methods_.find(std::string(lowerName));
    if (f != c->methods_.end()) return f->second;
    // A property in a nearer class hides a method of the same name further up, so the search stops
    // here instead of going on to the parent. FindProperty mirrors this.
    if (c->props_.count(std::string(lowerName))) return nullptr;
  }
  return nullptr;
}

std::shared_ptr<const PropDef> ClassDef::FindProperty(std::string_view lowerName) const {
  for (const ClassDef* c = this; c != nullptr; c = c->Parent()) {
    auto f = c->props_.find(std::string(lowerName));
    if (f != c->props_.end()) return f->second;
    if (c->methods_.count(std::string(lowerName))) return nullptr;
  }
  return nullptr;
}

std::shared_ptr<const PropDef> ClassDef::DefaultProperty() const {
  for (const ClassDef* c = this; c != nullptr; c = c->Parent()) {
    // The nearest class that has a default property wins over its ancestors.
    if (c->default_) return c->default_;
  }
  return nullptr;
}

std::vector<std::string> ClassDef::MemberNames() const {
  std::vector<std::string> out;
  for (const ClassDef* c = this; c != nullptr; c = c->Parent()) {
    for (const auto& [k, m] : c->methods_) out.push_back(m->name);
    for (const auto& [k, p] : c->props_) out.push_back(p->name);
  }
  // std::unique drops only neighbours that are equal, so the names are sorted first. A method
  // redefined in a child class with the same spelling is then listed once.
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

// ---- CallContext ----

namespace {
// Arg returns a reference, so the value for a missing argument must outlive the call.
const Value kUnassigned;
}

const Value& CallContext::Arg(int i) const {
  if (i < 0 || i >= ArgCount()) return kUnassigned;
  return args_[static_cast<std::size_t>(i)];
}

std::int64_t CallContext::ArgInt64(int i) const {
  const Value& v = Arg(i);
  if (v.Kind() == ValueKind::Integer) return v.RawInt();
  if (v.IsNull()) return 0;
  if (v.Kind() == ValueKind::Double || v.Kind() == ValueKind::Date) {
    try {
      // Halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
      return RoundHalfEven(v.RawDouble());
    } catch (const rtl::EInvalidOp&) {
      // A double with no 64-bit result is reported as integer overflow rather than as an invalid
      // floating-point operation.
      throw rtl::IntOverflow();
    }
  }
  if (v.Kind() == ValueKind::String) {
    Value n;
    // The text may hold an integer or a fraction. An integer is returned without a detour through
    // double, which would lose digits beyond 2^53.
    if (!TryTextToNumber(v.RawString(), n)) throw rtl::InvalidVarCast();
    if (n.Kind() == ValueKind::Double) {
      try {
        return RoundHalfEven(n.RawDouble());
      } catch (const rtl::EInvalidOp&) {
        throw rtl::IntOverflow();
      }
    }
    return n.RawInt();
  }
  return v.ToInt();
}

std::int32_t CallContext::ArgInt(int i) const {
  const std::int64_t v = ArgInt64(i);
  if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max()) {
    throw rtl::IntOverflow();
  }
  return static_cast<std::int32_t>(v);
}

// Excess bits are cut off without an error: 300 gives 44 and -1 gives 255.
std::uint8_t CallContext::ArgByte(int i) const { return static_cast<std::uint8_t>(ArgInt64(i) & 0xFF); }
std::uint16_t CallContext::ArgWord(int i) const { return static_cast<std::uint16_t>(ArgInt64(i) & 0xFFFF); }

double CallContext::ArgFloat(int i) const {
  const Value& v = Arg(i);
  if (v.IsNull()) return 0.0;
  return v.ToDouble();
}

bool CallContext::ArgBool(int i) const {
  const Value& v = Arg(i);
  if (v.IsNull()) return false;
  return v.ToBool();
}

std::string CallContext::ArgText(int i) const { return Arg(i).ToText(); }

char CallContext::ArgChar(int i) const {
  const std::string s = ArgText(i);
  if (s.empty()) throw rtl::EConvertError("Empty text for a character argument");
  return s[0];
}

ObjectRef CallContext::ArgRef(int i) const { return Arg(i).ToObject(); }

void CallContext::SetArg(int i, Value v) {
  // A position the caller left out is ignored, so a wrapper may set an optional by-reference
  // argument without checking ArgCount.
  if (i >= 0 && i < ArgCount()) args_[static_cast<std::size_t>(i)] = std::move(v);
}

void* CallContext::ObjectPtr(ObjectRef ref, const std::type_info& type) const {
  const ObjectEntry* e = engine_.Objects().Get(ref);
  // ArgObject passes this nullptr on to the wrapper, while Self turns it into an error.
  if (e == nullptr) return nullptr;
  // The type must match exactly, because the callers cast the void pointer straight to T. An
  // object registered under a derived C++ type is refused too.
  if (*e->type != type) {
    throw rtl::Exception("Object of class '" + (e->cls ? e->cls->Name() : std::string("?")) +
                         "' cannot be used here");
  }
  return e->ptr;
}

ObjectRef CallContext::AddObject(void* ptr, std::shared_ptr<void> holder, const std::type_info& type,
                                 std::string_view className) {
  // If the class is unknown, the exception also releases this function's hold on the object, as
  // holder is passed by value.
  auto cls = engine_.FindClass(className);
  if (!cls) throw rtl::Exception("Class '" + std::string(className) + "' is not defined");
  return engine_.Objects().Add(ptr, std::move(holder), type, std::move(cls), ObjectOwner::Script);
}

void CallContext::ThrowNilSelf() { throw rtl::Exception("Method called on a nil object"); }

// ---- TatScripterLibrary ----

std::string TatScripterLibrary::LibraryName() const {
  // "TMath" is loaded as "Math"; a name without a leading T or t is used whole.
  if (!className_.empty() && (className_[0] == 'T' || className_[0] == 't')) return className_.substr(1);
  return className_;
}

ClassDef& TatScripterLibrary::DefineClass(std::string_view name, std::string_view parent) {
  return engine_.DefineClassEntry(name, parent);
}

MethodDef& TatScripterLibrary::DefineMethod(std::string name, int argCount, ResultKind result, NativeFn fn,
                                            std::vector<int> byRef, int optionalCount) {
  auto m = std::make_shared<MethodDef>();
  m->name = name;
  m->argCount = argCount;
  m->optionalCount = optionalCount;
  m->result = result;
  m->fn = std::move(fn);
  m->byRef = std::move(byRef);
  // Taken before m is moved into the symbol; moving the shared_ptr does not move the MethodDef it
  // points to.
  MethodDef& ref = *m;
  LibSymbol s;
  s.kind = LibSymbol::Kind::Routine;
  s.method = std::move(m);
  engine_.DefineSymbol(name, std::move(s));
  return ref;
}

void TatScripterLibrary::AddVariable(std::string name, ResultKind kind, NativeFn getter, NativeFn setter) {
  auto v = std::make_shared<VarDef>();
  v->name = name;
  v->kind = kind;
  v->getter = std::move(getter);
  v->setter = std::move(setter);
  LibSymbol s;
  s.kind = LibSymbol::Kind::Variable;
  s.var = std::move(v);
  engine_.DefineSymbol(name, std::move(s));
}

void TatScripterLibrary::AddConstant(std::string name, Value value) {
  LibSymbol s;
  s.kind = LibSymbol::Kind::Constant;
  s.constant = std::move(value);
  engine_.DefineSymbol(name, std::move(s));
}

// ---- registry ----

void RegisterScripterLibrary(LibraryFactory factory, std::string className, LibraryLoadMode mode) {
  // Entries are appended without a check for duplicates.
  State().Libraries.push_back(LibraryEntry{std::move(factory), std::move(className), mode});
}

// Returns the live list, so registering another library may invalidate iterators into it.
const std::vector<LibraryEntry>& ScripterLibraries() { return State().Libraries; }

}  // namespace script

// Script libraries: the definition tables (classes, methods, properties,
// variables, constants) that libraries fill, the call context wrappers use
// to read arguments and hand back results, the library base class and the
// process-wide registry of library classes.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <typeinfo>
#include <unordered_map>
#include <vector>

#include "script/objects.h"
#include "script/value.h"

namespace script {

class PascalEngine;
class CallContext;
class ClassDef;

using NativeFn = std::function<void(CallContext&)>;

// Declared result or variable kind; every result reaches the script as a Value.
enum class ResultKind : std::uint8_t { None, Integer, Float, Boolean, Text, Variant, Enumeration, Object };

// A routine or method: argCount arguments, the last `optionalCount` of
// which may be left out; byRef lists the argument positions (from 0) that
// the wrapper may write back.
struct MethodDef {
  std::string name;
  int argCount = 0;
  int optionalCount = 0;
  ResultKind result = ResultKind::None;
  NativeFn fn;
  std::vector<int> byRef;
  bool classMethod = false;  // called on the class (Create), not on an object
};

// A property: the getter gets the indexes as arguments; the setter gets the
// indexes followed by the new value. No setter: read-only.
struct PropDef {
  std::string name;
  ResultKind kind = ResultKind::Variant;
  NativeFn getter;
  NativeFn setter;
  int indexCount = 0;
};

class ClassDef {
 public:
  ClassDef(std::string name, std::shared_ptr<const ClassDef> parent)
      : name_(std::move(name)), parent_(std::move(parent)) {}
  const std::string& Name() const { return name_; }
  const ClassDef* Parent() const { return parent_.get(); }
  bool IsA(const ClassDef& other) const;

  MethodDef& DefineMethod(std::string name, int argCount, ResultKind result, NativeFn fn,
                          std::vector<int> byRef = {}, int optionalCount = 0);
  MethodDef& DefineClassMethod(std::string name, int argCount, ResultKind result, NativeFn fn,
                               int optionalCount = 0);
  // isDefault: the property `obj[i]` stands for (needs indexCount > 0).
  PropDef& DefineProperty(std::string name, ResultKind kind, NativeFn getter, NativeFn setter = {},
                          int indexCount = 0, bool isDefault = false);

  // Lookups walk up the parents; lowerName is ASCII lower case.
  std::shared_ptr<const MethodDef> FindMethod(std::string_view lowerName) const;
  std::shared_ptr<const PropDef> FindProperty(std::string_view lowerName) const;
  std::shared_ptr<const PropDef> DefaultProperty() const;
  // Names of methods and properties, for completion (parents included).
  std::vector<std::string> MemberNames() const;

 private:
  std::string name_;
  std::shared_ptr<const ClassDef> parent_;
  std::unordered_map<std::string, std::shared_ptr<MethodDef>> methods_;
  std::unordered_map<std::string, std::shared_ptr<PropDef>> props_;
  std::shared_ptr<PropDef> default_;
};

// A library variable: the getter sets the result, the setter reads Arg(0).
struct VarDef {
  std::string name;
  ResultKind kind = ResultKind::Variant;
  NativeFn getter;
  NativeFn setter;
};

// What a wrapper sees: the arguments (by-reference ones written back with
// SetArg), the object a method is called on, and the result.
class CallContext {
 public:
  CallContext(PascalEngine& engine, std::span<Value> args, ObjectRef self,
              const ClassDef* calledClass = nullptr)
      : engine_(engine), args_(args), self_(self), called_(calledClass) {}

  PascalEngine& Engine() const { return engine_; }
  int ArgCount() const { return static_cast<int>(args_.size()); }
  // Argument i, Unassigned when it was left out.
  const Value& Arg(int i) const;
  // Integer: doubles and dates round half to even, texts are read as numbers
  // and rounded, booleans give 1/0, Null 0; beyond 32 bits EIntOverflow.
  std::int32_t ArgInt(int i) const;
  std::int64_t ArgInt64(int i) const;  // the same rules on 64 bits
  std::uint8_t ArgByte(int i) const;   // low 8 bits of ArgInt64
  std::uint16_t ArgWord(int i) const;  // low 16 bits of ArgInt64
  double ArgFloat(int i) const;        // Null gives 0
  bool ArgBool(int i) const;           // Null gives false
  std::string ArgText(int i) const;    // VarToStr
  char ArgChar(int i) const;           // first character; an empty text is an error
  ObjectRef ArgRef(int i) const;
  // The object behind argument i (nullptr for nil); an error when it is
  // stale or not of type T.
  template <class T>
  T* ArgObject(int i) const {
    return static_cast<T*>(ObjectPtr(ArgRef(i), typeid(T)));
  }
  template <class T>
  T* Self() const {
    T* p = static_cast<T*>(ObjectPtr(self_, typeid(T)));
    if (p == nullptr) ThrowNilSelf();
    return p;
  }
  ObjectRef SelfRef() const { return self_; }
  // The class a class method was called on (EConvertError.Create: EConvertError).
  const ClassDef* CalledClass() const { return called_; }

  void SetArg(int i, Value v);
  void SetResult(Value v) { result_ = std::move(v); }
  Value& Result() { return result_; }

  // A new script-owned object of the named class.
  template <class T>
  ObjectRef NewObject(std::shared_ptr<T> object, std::string_view className) {
    T* raw = object.get();
    return AddObject(raw, std::shared_ptr<void>(std::move(object)), typeid(T), className);
  }

 private:
  void* ObjectPtr(ObjectRef ref, const std::type_info& type) const;
  ObjectRef AddObject(void* ptr, std::shared_ptr<void> holder, const std::type_info& type,
                      std::string_view className);
  [[noreturn]] static void ThrowNilSelf();

  PascalEngine& engine_;
  std::span<Value> args_;
  ObjectRef self_;
  const ClassDef* called_;
  Value result_;
};

// Base of every script library. Init() defines what the library offers;
// routines and variables it defines are called by their bare names.
class TatScripterLibrary {
 public:
  explicit TatScripterLibrary(PascalEngine& engine) : engine_(engine) {}
  virtual ~TatScripterLibrary() = default;
  TatScripterLibrary(const TatScripterLibrary&) = delete;
  TatScripterLibrary& operator=(const TatScripterLibrary&) = delete;

  virtual void Init() = 0;
  virtual void Finalize() {}
  // The name a uses clause loads it by; default: the class name without a leading "T".
  virtual std::string LibraryName() const;

  const std::string& ClassName() const { return className_; }
  PascalEngine& Engine() const { return engine_; }

  // A class scripts can use; the parent must be defined already ("" = none).
  // Defining an existing class again returns it.
  ClassDef& DefineClass(std::string_view name, std::string_view parent = "TObject");
  MethodDef& DefineMethod(std::string name, int argCount, ResultKind result, NativeFn fn,
                          std::vector<int> byRef = {}, int optionalCount = 0);
  void AddVariable(std::string name, ResultKind kind, NativeFn getter, NativeFn setter = {});
  void AddConstant(std::string name, Value value);

 private:
  friend class PascalEngine;
  PascalEngine& engine_;
  std::string className_;
};

enum class LibraryLoadMode : std::uint8_t { Automatic, ByUses };
using LibraryFactory = std::function<std::unique_ptr<TatScripterLibrary>(PascalEngine&)>;

struct LibraryEntry {
  LibraryFactory factory;  // empty: a placeholder that defines nothing
  std::string className;
  LibraryLoadMode mode = LibraryLoadMode::Automatic;
};

// The process-wide registry (kept in script::State(); script::ResetState()
// empties it).
void RegisterScripterLibrary(LibraryFactory factory, std::string className, LibraryLoadMode mode);
const std::vector<LibraryEntry>& ScripterLibraries();
// Appends the platform's run-time import libraries, in the platform's order.
void RegisterPlatformImports();

// ASCII lower case of a name, the key of every name table.
std::string NameKey(std::string_view name);

}  // namespace script

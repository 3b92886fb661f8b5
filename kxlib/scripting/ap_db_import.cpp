// The "DB" import library. Every member wrapper turns the framework's
// EDatabaseError into the script exception of the same name, so scripts
// can catch it with `on E: EDatabaseError`. Field objects are small
// script-owned records (dataset handle + field name), cached per dataset and
// name while the script keeps them, so a loop over FieldByName does not fill
// the object table.
#include "kxlib/scripting/ap_db_import.h"

#include <string>
#include <typeinfo>
#include <unordered_map>
#include <utility>
#include <vector>

#include "dataset/db_common.h"
#include "dataset/field.h"
#include "rtl/exceptions.h"
#include "rtl/variant.h"
#include "script/errors.h"
#include "script/script_state.h"

namespace kx {

namespace {

using script::CallContext;
using script::ClassDef;
using script::NativeFn;
using script::ObjectRef;
using script::ResultKind;
using script::Value;
using script::ValueKind;

// Gives scripts access to the host's datasets and their fields. InstallDBImport places the factory
// in the script registry, and Init of the library it makes defines the classes, constants and
// members. A member call finds its C++ target through Self or FieldOf, converts values with
// ToVariant and ToValue, and runs inside the wrapper made by DbCall. HostDataSet and DataSetOf
// carry a dataset into a script and back as a handle in the engine's object table, so a dataset
// must be registered there before field access can resolve it.
constexpr const char* kDataSetClass = "TDataSet";
constexpr const char* kFieldClass = "TField";
constexpr const char* kDbLibraryClass = "TatDBLibrary";

// What a script TField holds: where to find the field, never the field.
struct ScriptField {
  // A handle instead of a pointer: FieldOf asks the object table again on each access, so the
  // record itself never holds a dataset address.
  ObjectRef dataSet;
  // The spelling the field itself reports, since the callers of FieldObject pass FieldName() and
  // not the script's text.
  std::string name;
};

// Used for each member at definition time. A member registered without it would pass
// ds::EDatabaseError on untranslated.
NativeFn Db(NativeFn fn) { return DbCall(std::move(fn)); }

// Script value to dataset value. Arrays and objects have no counterpart here and leave the switch
// for the InvalidVarCast at the end; callers that accept arrays, such as KeyValues, unpack them
// first.
rtl::Variant ToVariant(const Value& v) {
  switch (v.Kind()) {
    case ValueKind::Unassigned:
      return {};
    case ValueKind::Null:
      return rtl::Variant::Null();
    case ValueKind::Boolean:
      return rtl::Variant(v.RawBool());
    case ValueKind::Integer: {
      const std::int64_t i = v.RawInt();
      // Picks the narrowest integer variant: 2147483647 becomes a 32-bit one, 2147483648 stays
      // 64-bit.
      if (i >= INT32_MIN && i <= INT32_MAX) return rtl::Variant(static_cast<std::int32_t>(i));
      return rtl::Variant(i);
    }
    case ValueKind::Double:
      return rtl::Variant(v.RawDouble());
    case ValueKind::Date:
      return rtl::Variant::FromDateTime(v.RawDouble());
    case ValueKind::String:
      return rtl::Variant(v.RawString());
    case ValueKind::Array:
    case ValueKind::Object:
      break;
  }
  throw rtl::InvalidVarCast();
}

// The way back from ToVariant. Both integer widths end in the one 64-bit script integer, so the
// narrowing done there is not visible to a script. Empty and Null stay distinct, and an object
// variant raises InvalidVarCast.
Value ToValue(const rtl::Variant& v) {
  switch (v.Type()) {
    case rtl::VarType::Empty:
      return {};
    case rtl::VarType::Null:
      return Value::Null();
    case rtl::VarType::Integer:
    case rtl::VarType::Int64:
      return Value(v.AsInt64());
    case rtl::VarType::Double:
      return Value(v.AsDouble());
    case rtl::VarType::Boolean:
      return Value(v.AsBoolean());
    case rtl::VarType::String:
      return Value(v.AsString());
    case rtl::VarType::DateTime:
      return Value::Date(v.AsDateTime());
    case rtl::VarType::Object:
      break;
  }
  throw rtl::InvalidVarCast();
}

// Key values of Locate and Lookup: one value or an array of them.
std::vector<rtl::Variant> KeyValues(const Value& v) {
  std::vector<rtl::Variant> out;
  // The array's order is kept. An empty array gives an empty list, whereas Null or an unassigned
  // value gives a list with that one element. An array nested in the array raises InvalidVarCast
  // in ToVariant.
  if (v.Kind() == ValueKind::Array) {
    for (const Value& x : v.RawArray().Items) out.push_back(ToVariant(x));
  } else {
    out.push_back(ToVariant(v));
  }
  return out;
}

// A set of locate options ([loCaseInsensitive, loPartialKey]).
ds::TLocateOptions LocateOptions(const Value& v) {
  ds::TLocateOptions options;
  // Script integers are compared with the two known options before the cast, so another number is
  // ignored and never reaches the set as an invalid enumerator.
  auto add = [&options](std::int64_t o) {
    if (o == ds::loCaseInsensitive || o == ds::loPartialKey) options.Include(static_cast<ds::TLocateOption>(o));
  };
  // Accepts a set, which arrives as an array, or a single option such as loPartialKey. Null and
  // unassigned mean no options.
  if (v.Kind() == ValueKind::Array) {
    for (const Value& x : v.RawArray().Items) add(x.ToInt());
  } else if (!v.IsUnassigned() && !v.IsNull()) {
    add(v.ToInt());
  }
  return options;
}

// The dataset a TDataSet member was called on. TField members must use FieldOf, because their self
// is a ScriptField.
ds::TDataSet& Self(CallContext& c) { return *c.Self<ds::TDataSet>(); }

// The field a script TField stands for, looked up now.
ds::TField& FieldOf(CallContext& c) {
  const ScriptField& f = *c.Self<ScriptField>();
  const script::ObjectEntry* e = c.Engine().Objects().Get(f.dataSet);
  // The entry's pointer is untyped, so the type must be compared before the static_cast below. The
  // comparison is exact: an object registered under a descendant type would be refused too.
  if (e == nullptr || *e->type != typeid(ds::TDataSet)) throw rtl::Exception("Field of a nil dataset");
  auto& dataSet = *static_cast<ds::TDataSet*>(e->ptr);
  // Looking the name up on each access lets a script keep its TField while the dataset rebuilds
  // its fields. When the name no longer exists, the access ends in a database error that the
  // script can catch.
  ds::TField* field = dataSet.FindField(f.name);
  if (field == nullptr) ds::DatabaseErrorFmt(ds::msg::SFieldNotFound, {f.name}, &dataSet);
  return *field;
}

// Holds the field cache for one engine. Some member functions capture this, so the library must
// live as long as the script classes it defined can be called.
class DBLibrary : public script::TatScripterLibrary {
 public:
  using TatScripterLibrary::TatScripterLibrary;
  std::string LibraryName() const override { return "DB"; }

  void Init() override {
    // DbCall throws under exactly this class name, so the two must stay the same.
    DefineClass("EDatabaseError", "Exception");
    DefineConstants();
    ClassDef& field = DefineClass(kFieldClass, "TObject");
    DefineField(field);
    ClassDef& dataSet = DefineClass(kDataSetClass, "TObject");
    DefineDataSet(dataSet);
  }

 private:
  void DefineConstants() {
    // The position is the value: k = 2 defines dsEdit as 2. The State property returns the
    // dataset's own state number, so this order must match the numbering of the ds states.
    const char* states[] = {"dsInactive", "dsBrowse", "dsEdit", "dsInsert"};
    for (std::int64_t k = 0; k < 4; ++k) AddConstant(states[k], Value(k));
    AddConstant("loCaseInsensitive", Value(std::int64_t{ds::loCaseInsensitive}));
    AddConstant("loPartialKey", Value(std::int64_t{ds::loPartialKey}));
    // Values come from the ds enumeration itself, so a script can compare them with what DataType
    // returns, whatever their numbering.
    const std::pair<const char*, ds::TFieldType> types[] = {
        {"ftUnknown", ds::ftUnknown},   {"ftString", ds::ftString},       {"ftSmallint", ds::ftSmallint},
        {"ftInteger", ds::ftInteger},   {"ftWord", ds::ftWord},           {"ftBoolean", ds::ftBoolean},
        {"ftFloat", ds::ftFloat},       {"ftCurrency", ds::ftCurrency},   {"ftBCD", ds::ftBCD},
        {"ftDate", ds::ftDate},         {"ftTime", ds::ftTime},           {"ftDateTime", ds::ftDateTime},
        {"ftBytes", ds::ftBytes},       {"ftVarBytes", ds::ftVarBytes},   {"ftAutoInc", ds::ftAutoInc},
        {"ftBlob", ds::ftBlob},         {"ftMemo", ds::ftMemo},           {"ftGraphic", ds::ftGraphic},
        {"ftFmtMemo", ds::ftFmtMemo},   {"ftWideString", ds::ftWideString}, {"ftLargeint", ds::ftLargeint},
    };
    for (const auto& [name, type] : types) AddConstant(name, Value(std::int64_t{type}));
  }

  // A script TField for the field `name` of the dataset behind dsRef.
  Value FieldObject(CallContext& c, ObjectRef dsRef, const std::string& name) {
    // Slot 3, generation 2 gives a key starting "3:2:", followed by the name key. The generation
    // keeps a reused slot from hitting records of the dataset that held it before. The two numbers
    // come first, so a colon within a field name cannot make two keys equal.
    const std::string key = std::to_string(dsRef.slot) + ':' + std::to_string(dsRef.generation) + ':' +
                            script::NameKey(name);
    if (auto it = fields_.find(key); it != fields_.end()) {
      // A hit needs both a living record and its entry in the object table. If either is gone, a
      // new record is made below and replaces the cache entry under the same key.
      if (auto kept = it->second.lock()) {
        const ObjectRef r = c.Engine().Objects().Find(kept.get());
        if (!r.IsNil()) return Value(r);
      }
    }
    // Expired entries are dropped only on a miss with more than 1024 entries, which spares most
    // calls the full scan. This is no upper limit: with 1025 entries of which 1000 are expired, 25
    // remain, but living ones are never removed.
    if (fields_.size() > 1024) std::erase_if(fields_, [](const auto& kv) { return kv.second.expired(); });
    auto field = std::make_shared<ScriptField>(ScriptField{dsRef, name});
    // Must come before the move in the next line, which leaves field empty; the cache would then
    // store a dead reference.
    fields_[key] = field;
    return Value(c.NewObject(std::move(field), kFieldClass));
  }

  void DefineField(ClassDef& f) {
    auto prop = [&f](const char* name, ResultKind kind, NativeFn get, NativeFn set = {}) {
      // A missing setter has to stay an empty NativeFn. Wrapping it would give a non-empty
      // function, and a read-only property could no longer be told from a writable one.
      f.DefineProperty(name, kind, Db(std::move(get)), set ? Db(std::move(set)) : NativeFn{});
    };
    prop("FieldName", ResultKind::Text, [](CallContext& c) { c.SetResult(Value(FieldOf(c).FieldName())); });
    prop("DataType", ResultKind::Integer,
         [](CallContext& c) { c.SetResult(Value(std::int64_t{FieldOf(c).DataType()})); });
    prop("Size", ResultKind::Integer, [](CallContext& c) { c.SetResult(Value(FieldOf(c).Size())); });
    prop("IsNull", ResultKind::Boolean, [](CallContext& c) { c.SetResult(Value(FieldOf(c).IsNull())); });
    // Value and AsVariant share this pair, so they behave alike. Assigning an array or object
    // raises InvalidVarCast before the field is changed.
    auto getVariant = [](CallContext& c) { c.SetResult(ToValue(FieldOf(c).AsVariant())); };
    auto setVariant = [](CallContext& c) { FieldOf(c).SetAsVariant(ToVariant(c.Arg(0))); };
    prop("Value", ResultKind::Variant, getVariant, setVariant);
    prop("AsVariant", ResultKind::Variant, getVariant, setVariant);
    prop(
        "AsString", ResultKind::Text, [](CallContext& c) { c.SetResult(Value(FieldOf(c).AsString())); },
        [](CallContext& c) { FieldOf(c).SetAsString(c.ArgText(0)); });
    // A LargeInt field reads and writes its whole 64 bits.
    prop(
        "AsInteger", ResultKind::Integer,
        [](CallContext& c) {
          ds::TField& field = FieldOf(c);
          c.SetResult(field.DataType() == ds::ftLargeint ? Value(field.AsLargeInt())
                                                         : Value(std::int64_t{field.AsInteger()}));
        },
        [](CallContext& c) {
          ds::TField& field = FieldOf(c);
          // The type is asked of the field at each call, not when the script obtained its TField,
          // so the choice follows the dataset's current fields.
          if (field.DataType() == ds::ftLargeint) {
            field.SetAsLargeInt(c.ArgInt64(0));
          } else {
            field.SetAsInteger(c.ArgInt(0));
          }
        });
    prop(
        "AsFloat", ResultKind::Float, [](CallContext& c) { c.SetResult(Value(FieldOf(c).AsFloat())); },
        [](CallContext& c) { FieldOf(c).SetAsFloat(c.ArgFloat(0)); });
    prop(
        "AsBoolean", ResultKind::Boolean, [](CallContext& c) { c.SetResult(Value(FieldOf(c).AsBoolean())); },
        [](CallContext& c) { FieldOf(c).SetAsBoolean(c.ArgBool(0)); });
    // The getter marks the number as a date, which is why the property is a variant and not a
    // float. The setter takes the date as its plain floating-point number.
    prop(
        "AsDateTime", ResultKind::Variant,
        [](CallContext& c) { c.SetResult(Value::Date(FieldOf(c).AsDateTime())); },
        [](CallContext& c) { FieldOf(c).SetAsDateTime(c.ArgFloat(0)); });
    prop("DisplayText", ResultKind::Text, [](CallContext& c) { c.SetResult(Value(FieldOf(c).DisplayText())); });
    // ReadOnly and Required are set on the dataset's field itself, not on the script's record, so
    // host code using the same field sees the change as well.
    prop(
        "ReadOnly", ResultKind::Boolean, [](CallContext& c) { c.SetResult(Value(FieldOf(c).ReadOnly)); },
        [](CallContext& c) { FieldOf(c).ReadOnly = c.ArgBool(0); });
    prop(
        "Required", ResultKind::Boolean, [](CallContext& c) { c.SetResult(Value(FieldOf(c).Required)); },
        [](CallContext& c) { FieldOf(c).Required = c.ArgBool(0); });
    f.DefineMethod("Clear", 0, ResultKind::None, Db([](CallContext& c) { FieldOf(c).Clear(); }));
  }

  void DefineDataSet(ClassDef& d) {
    auto prop = [&d](const char* name, ResultKind kind, NativeFn get, NativeFn set = {}) {
      d.DefineProperty(name, kind, Db(std::move(get)), set ? Db(std::move(set)) : NativeFn{});
    };
    // Wraps the function itself, so the definitions below pass bare lambdas. The direct
    // d.DefineProperty calls have to apply Db on their own.
    auto method = [&d](const char* name, int argCount, ResultKind result, NativeFn fn) {
      d.DefineMethod(name, argCount, result, Db(std::move(fn)));
    };
    prop(
        "Active", ResultKind::Boolean, [](CallContext& c) { c.SetResult(Value(Self(c).Active())); },
        [](CallContext& c) { Self(c).SetActive(c.ArgBool(0)); });
    prop("Name", ResultKind::Text, [](CallContext& c) { c.SetResult(Value(Self(c).Name())); });
    prop("State", ResultKind::Integer, [](CallContext& c) { c.SetResult(Value(std::int64_t{Self(c).State()})); });
    prop("Bof", ResultKind::Boolean, [](CallContext& c) { c.SetResult(Value(Self(c).Bof())); });
    prop("Eof", ResultKind::Boolean, [](CallContext& c) { c.SetResult(Value(Self(c).Eof())); });
    prop("IsEmpty", ResultKind::Boolean, [](CallContext& c) { c.SetResult(Value(Self(c).IsEmpty())); });
    prop("RecordCount", ResultKind::Integer, [](CallContext& c) { c.SetResult(Value(Self(c).RecordCount())); });
    prop(
        "RecNo", ResultKind::Integer, [](CallContext& c) { c.SetResult(Value(Self(c).RecNo())); },
        [](CallContext& c) { Self(c).RecNo(c.ArgInt(0)); });
    prop("FieldCount", ResultKind::Integer,
         [](CallContext& c) { c.SetResult(Value(Self(c).Fields().Count())); });
    d.DefineProperty(
        "Fields", ResultKind::Object,
        Db([this](CallContext& c) {
          // The index serves only to find the name. The object handed out follows that name
          // afterwards, even if the field later moves to another position.
          const ds::TField& field = Self(c).Fields()[c.ArgInt(0)];
          c.SetResult(FieldObject(c, c.SelfRef(), field.FieldName()));
        }),
        {}, 1);
    // With an index, the setter's arguments shift: argument 0 is the field name and argument 1 the
    // new value, while the plain setters find their value in argument 0.
    d.DefineProperty(
        "FieldValues", ResultKind::Variant,
        Db([](CallContext& c) { c.SetResult(ToValue(Self(c).FieldByName(c.ArgText(0)).AsVariant())); }),
        Db([](CallContext& c) { Self(c).FieldByName(c.ArgText(0)).SetAsVariant(ToVariant(c.Arg(1))); }), 1,
        true);
    // The bookmark travels as a text of its bytes; an empty one stands for none.
    prop(
        "Bookmark", ResultKind::Text,
        [](CallContext& c) {
          // Both directions copy by iterator range, so zero bytes inside a bookmark survive;
          // building the text from a character pointer would cut it at the first one.
          const ds::TBookmark b = Self(c).Bookmark();
          c.SetResult(Value(std::string(b.begin(), b.end())));
        },
        [](CallContext& c) {
          const std::string s = c.ArgText(0);
          Self(c).SetBookmark(ds::TBookmark(s.begin(), s.end()));
        });
    prop(
        "Filter", ResultKind::Text, [](CallContext& c) { c.SetResult(Value(Self(c).Filter())); },
        [](CallContext& c) { Self(c).SetFilter(c.ArgText(0)); });
    prop(
        "Filtered", ResultKind::Boolean, [](CallContext& c) { c.SetResult(Value(Self(c).Filtered())); },
        [](CallContext& c) { Self(c).Filtered(c.ArgBool(0)); });

    method("Open", 0, ResultKind::None, [](CallContext& c) { Self(c).Open(); });
    method("Close", 0, ResultKind::None, [](CallContext& c) { Self(c).Close(); });
    method("First", 0, ResultKind::None, [](CallContext& c) { Self(c).First(); });
    method("Last", 0, ResultKind::None, [](CallContext& c) { Self(c).Last(); });
    method("Next", 0, ResultKind::None, [](CallContext& c) { Self(c).Next(); });
    method("Prior", 0, ResultKind::None, [](CallContext& c) { Self(c).Prior(); });
    method("MoveBy", 1, ResultKind::Integer,
           [](CallContext& c) { c.SetResult(Value(Self(c).MoveBy(c.ArgInt(0)))); });
    method("Append", 0, ResultKind::None, [](CallContext& c) { Self(c).Append(); });
    method("Insert", 0, ResultKind::None, [](CallContext& c) { Self(c).Insert(); });
    method("Edit", 0, ResultKind::None, [](CallContext& c) { Self(c).Edit(); });
    method("Post", 0, ResultKind::None, [](CallContext& c) { Self(c).Post(); });
    method("Cancel", 0, ResultKind::None, [](CallContext& c) { Self(c).Cancel(); });
    method("Delete", 0, ResultKind::None, [](CallContext& c) { Self(c).Delete(); });
    method("Refresh", 0, ResultKind::None, [](CallContext& c) { Self(c).Refresh(); });
    method("FieldByName", 1, ResultKind::Object, [this](CallContext& c) {
      // The field is looked up here although only its name is kept, so an unknown name fails at
      // this call and not at the first use of the object.
      const ds::TField& field = Self(c).FieldByName(c.ArgText(0));
      c.SetResult(FieldObject(c, c.SelfRef(), field.FieldName()));
    });
    method("FindField", 1, ResultKind::Object, [this](CallContext& c) {
      const ds::TField* field = Self(c).FindField(c.ArgText(0));
      // Unlike FieldByName, an unknown name is an ordinary result here: the script gets nil and
      // can test for it.
      c.SetResult(field == nullptr ? Value::Nil() : FieldObject(c, c.SelfRef(), field->FieldName()));
    });
    method("Locate", 3, ResultKind::Boolean, [](CallContext& c) {
      // Key field names, key values, options. Lookup below takes the same first two, but its third
      // argument is the text naming the result fields.
      c.SetResult(Value(Self(c).Locate(c.ArgText(0), KeyValues(c.Arg(1)), LocateOptions(c.Arg(2)))));
    });
    method("Lookup", 3, ResultKind::Variant, [](CallContext& c) {
      c.SetResult(ToValue(Self(c).Lookup(c.ArgText(0), KeyValues(c.Arg(1)), c.ArgText(2))));
    });
    method("DisableControls", 0, ResultKind::None, [](CallContext& c) { Self(c).DisableControls(); });
    method("EnableControls", 0, ResultKind::None, [](CallContext& c) { Self(c).EnableControls(); });
  }

  // Weak references, so the cache never prolongs a record's life; the object given to the script
  // owns it. Keys of dead records stay until the sweep in FieldObject.
  std::unordered_map<std::string, std::weak_ptr<ScriptField>> fields_;
};

}  // namespace

// The factory stored in the registry. Each call makes a separate library with an empty field
// cache.
std::unique_ptr<script::TatScripterLibrary> MakeDBLibrary(script::PascalEngine& engine) {
  return std::make_unique<DBLibrary>(engine);
}

void InstallDBImport() {
  for (script::LibraryEntry& e : script::State().Libraries) {
    // An entry that carries the class name but no factory is completed in place, which keeps its
    // position and other settings. Only when there is none does the registration below add the
    // library, loaded automatically.
    if (!e.factory && script::NameKey(e.className) == script::NameKey(kDbLibraryClass)) {
      e.factory = MakeDBLibrary;
      return;
    }
  }
  script::RegisterScripterLibrary(MakeDBLibrary, kDbLibraryClass, script::LibraryLoadMode::Automatic);
}

// Registers the dataset as ds::TDataSet whatever its real class, which the exact type checks in
// FieldOf and DataSetOf rely on.
script::ObjectRef HostDataSet(script::PascalEngine& engine, ds::TDataSet& dataSet) {
  return engine.HostObject<ds::TDataSet>(&dataSet, kDataSetClass);
}

// The tolerant counterpart of DataSetArg: a value that is no object, nil, an object of another
// type or a stale handle gives nullptr. The kind is tested first because RawObject applies only to
// objects.
ds::TDataSet* DataSetOf(script::PascalEngine& engine, const Value& value) {
  if (value.Kind() != ValueKind::Object || value.RawObject().IsNil()) return nullptr;
  try {
    const script::ObjectEntry* e = engine.Objects().Get(value.RawObject());
    if (e == nullptr || *e->type != typeid(ds::TDataSet)) return nullptr;
    return static_cast<ds::TDataSet*>(e->ptr);
  } catch (const rtl::Exception&) {
    return nullptr;  // a stale handle
  }
}

// Only ds::EDatabaseError is translated, and only its message is carried over. Other exceptions,
// such as InvalidVarCast from the conversions, are not caught here.
script::NativeFn DbCall(script::NativeFn fn) {
  return [fn = std::move(fn)](CallContext& c) {
    try {
      fn(c);
    } catch (const ds::EDatabaseError& e) {
      throw script::EScriptException("EDatabaseError", e.Message());
    }
  };
}

// For functions that cannot work without a dataset; i counts from 0. The nil error is a plain
// rtl::Exception, so DbCall does not turn it into the script's EDatabaseError.
ds::TDataSet& DataSetArg(const CallContext& c, int i) {
  ds::TDataSet* dataSet = c.ArgObject<ds::TDataSet>(i);
  if (dataSet == nullptr) throw rtl::Exception("A dataset is required, not nil");
  return *dataSet;
}

}  // namespace kx

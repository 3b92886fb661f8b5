// Wrappers of KXLIB_INI in the registration order scripts rely on. Program
// objects (the settings object, the variable store, the external-program
// list, the user's rights) reach scripts as program-owned handles: scripts
// cannot free them, and the variables that hold them accept only nil or
// the program's own object.
#include "kxlib/scripting/ap_kxlib_ini.h"

#include <span>
#include <vector>

#include "kxlib/base/delays.h"
#include "kxlib/scripting/binding_shorthands.h"
#include "kxlib/settings/folder_catalogue.h"
#include "kxlib/settings/ini_file.h"
#include "kxlib/base/kx_state.h"
#include "kxlib/start/personal.h"
#include "kxlib/settings/program_vars.h"
#include "kxlib/scripting/script_support_registry.h"
#include "kxlib/scripting/script_support_classes.h"
#include "kxlib/settings/settings.h"
#include "rtl/exceptions.h"
#include "rtl/strutils.h"
#include "script/engine.h"
#include "script/imports.h"

namespace kx {

using script::CallContext;
using script::ObjectRef;
using script::ResultKind;
using script::Value;

namespace {

using shorthand::V;
using shorthand::None;

using shorthand::T;
// The 16-bit selector that the reading routines and SetzeWert take as their last argument. Its
// index moves with the number of arguments before it, for example 2 in ReadKXSINIBounds and 4 in
// ReadKXSIniPath.
std::uint16_t Typ(CallContext& c, int i) { return c.ArgWord(i); }

// Converts a stored variant to a script value. Both integer widths become one 64-bit script
// integer, dates keep their kind instead of turning into plain numbers, and an object becomes nil
// because it has no script handle here. The switch has no default, so a compiler can warn when a
// VarType is added and not handled.
Value IniToValue(const rtl::Variant& v) {
  switch (v.Type()) {
    case rtl::VarType::Empty: return Value();
    case rtl::VarType::Null: return Value::Null();
    case rtl::VarType::Integer:
    case rtl::VarType::Int64: return Value(v.AsInt64());
    case rtl::VarType::Double: return Value(v.AsDouble());
    case rtl::VarType::Boolean: return Value(v.AsBoolean());
    case rtl::VarType::String: return Value(v.AsString());
    case rtl::VarType::DateTime: return Value::Date(v.AsDateTime());
    case rtl::VarType::Object: return Value::Nil();
  }
  return Value();
}

// The way back from a script value to a variant, used for the arguments of WertVon and SetzeWert.
// Unassigned and Null stay distinct; kinds without a case of their own, such as strings, are
// stored as their text.
rtl::Variant IniToVariant(const Value& v) {
  switch (v.Kind()) {
    case script::ValueKind::Unassigned: return rtl::Variant();
    case script::ValueKind::Null: return rtl::Variant::Null();
    case script::ValueKind::Boolean: return rtl::Variant(v.RawBool());
    case script::ValueKind::Integer: {
      const std::int64_t i = v.RawInt();
      // Values that fit are stored in the 32-bit form: 2147483647 becomes a 32-bit integer,
      // 2147483648 stays 64-bit. IniToValue reads both back as the same script number.
      if (i >= INT32_MIN && i <= INT32_MAX) return rtl::Variant(static_cast<std::int32_t>(i));
      return rtl::Variant(i);
    }
    case script::ValueKind::Double: return rtl::Variant(v.RawDouble());
    case script::ValueKind::Date: return rtl::Variant::FromDateTime(v.RawDouble());
    default: return rtl::Variant(v.ToText());
  }
}

// Calls a method of the script ini-file object self.
Value CallIniMethod(CallContext& c, ObjectRef self, std::string_view lowerName, std::vector<Value> args) {
  // A handle without an entry, an object without a script class and an engine in which
  // TCustomIniFile is not defined all end in the same error, so the code below can use e->cls
  // freely.
  const script::ObjectEntry* e = c.Engine().Objects().Get(self);
  const auto base = c.Engine().FindClass("TCustomIniFile");
  if (e == nullptr || !base || !e->cls || !e->cls->IsA(*base)) {
    throw rtl::Exception("A settings object (TCustomIniFile) is needed");
  }
  // Looked up on the object's own class and not on TCustomIniFile, so whichever ini class the
  // script created answers the call. Callers pass the name in lower case.
  const auto m = e->cls->FindMethod(lowerName);
  if (!m) throw rtl::Exception("The settings object has no method " + std::string(lowerName));
  // The inner context only views args, which must therefore live until the result has been read;
  // as a by-value parameter it does.
  CallContext inner(c.Engine(), std::span<Value>(args), self, e->cls.get());
  m->fn(inner);
  return inner.Result();
}

// Runs read on a copy of the one key of the script's ini-file object
// (argument 0); what read writes back goes to the object and its file.
template <class Read>
void WithIniObject(CallContext& c, Read read) {
  // The ReadIni routines need a native IniFile, while the script holds an object of a script
  // class. The bridge is a temporary IniFile with just the one key: fetch it through the object's
  // methods, run read on it, then pass a change back.
  const ObjectRef self = c.ArgRef(0);
  if (self.IsNil()) throw rtl::Exception("A settings object (TCustomIniFile) is needed");
  const std::string section = T(c, 1);
  const std::string key = T(c, 2);
  // The object and the copy are both addressed with the upper-case section, so "Main" is looked up
  // as "MAIN". The key is passed as written, and read receives the section in the script's
  // spelling.
  const std::string upper = rtl::UpperCase(section);
  IniFile copy;
  // A missing key is left out of the copy instead of being stored as empty text, so read can tell
  // "not there" from "there but empty" and apply its default.
  if (CallIniMethod(c, self, "valueexists", {Value(upper), Value(key)}).ToBool()) {
    copy.WriteString(upper, key, CallIniMethod(c, self, "readstring", {Value(upper), Value(key), Value("")}).ToText());
  }
  // Must be taken before read runs, since it is the only record of the old state that the
  // comparison below can use.
  const auto before = copy.Find(upper, key);
  c.SetResult(read(&copy, section, key));
  const auto after = copy.Find(upper, key);
  // Writes back only on a real change, so a plain read does not touch the file. A key that was
  // missing and that read has stored counts as changed; a key that read removed is not passed on.
  if (after && after != before) {
    CallIniMethod(c, self, "writestring", {Value(upper), Value(key), Value(*after)});
    // An in-memory ini object keeps writes to itself until it is updated, so this call has to
    // follow writestring for the new text to reach the file.
    CallIniMethod(c, self, "updatefile", {});
  }
}

// Creates a script ini object by calling the script class's own constructor, with the file name as
// its single argument. When the class or its constructor is not defined the result is an empty
// reference and no error is raised.
ObjectRef NewIniObject(CallContext& c, const std::string& fileName) {
  const auto cls = c.Engine().FindClass("TMemIniFile");
  if (!cls) return ObjectRef{};
  const auto create = cls->FindMethod("create");
  if (!create) return ObjectRef{};
  std::vector<Value> args{Value(fileName)};
  CallContext inner(c.Engine(), std::span<Value>(args), ObjectRef{}, cls.get());
  create->fn(inner);
  return inner.Result().ToObject();
}

// Declared noreturn, so a setter that calls it in its failing branch goes on only with an accepted
// value.
[[noreturn]] void RefuseAssignment(std::string_view variable) {
  throw rtl::Exception("Only nil or a program object can be assigned to '" + std::string(variable) + "'");
}

// A text variable over a library global.
void TextVar(script::TatScripterLibrary& lib, std::string name, std::string& (*ref)()) {
  // ref is a plain function pointer that is called at each access, so the variable follows the
  // current State() and no reference is kept from the time of registration. The lambdas passed in
  // must therefore capture nothing.
  lib.AddVariable(
      std::move(name), V, [ref](CallContext& c) { c.SetResult(Value(ref())); },
      [ref](CallContext& c) { ref() = c.ArgText(0); });
}

// The same scheme for flags. The setter converts with ArgBool before it assigns, so a conversion
// that raises an error leaves the flag as it was.
void BoolVar(script::TatScripterLibrary& lib, std::string name, bool& (*ref)()) {
  lib.AddVariable(
      std::move(name), V, [ref](CallContext& c) { c.SetResult(Value(ref())); },
      [ref](CallContext& c) { ref() = c.ArgBool(0); });
}

}  // namespace

// The delay is kept as a member, and the script routine Appdelay calls that member instead of the
// function directly. The default set here simply forwards the milliseconds.
TatKXLIB_INILibrary::TatKXLIB_INILibrary(script::PascalEngine& engine)
    : TatScripterLibrary(engine), AppdelayRoutine([](std::uint16_t ms) { Appdelay(ms); }) {}

TatKXLIB_INILibrary::~TatKXLIB_INILibrary() = default;

void TatKXLIB_INILibrary::Init() {
  DefineSupportClasses(*this);
  // Defined without methods: a script can hold and compare the handle that programmVariable gives
  // it, but reads and sets program variables through WertVon and SetzeWert.
  DefineClass("TProgrammVariable");
  DefineClass("TatKXLIB_INILibrary");
  DefineRectPointRoutines(*this);
  DefineRoutines();
  DefineVariables();
  // The first and last constants repeat the values of real messages, so the range is inclusive at
  // both ends: 1280 to 1283 covers four messages.
  AddConstant("CM_FirstMessageID", IntValue(1280));
  AddConstant("CM_SYSTEMABBRUCH", IntValue(1280));
  AddConstant("CM_INPUTCHANGE", IntValue(1281));
  AddConstant("CM_STARTIO", IntValue(1282));
  AddConstant("CM_STOP", IntValue(1283));
  AddConstant("CM_LastMessageID", IntValue(1283));
}

// Each wrapper converts its arguments by position, calls the routine of the same name and sets the
// result. Where a definition ends in a list such as {0} or {1}, that argument is passed by
// reference and the wrapper must write it back with SetArg; without the list entry or the SetArg
// the script's variable would keep its old value.
void TatKXLIB_INILibrary::DefineRoutines() {
  DefineMethod("translate", 1, V, [](CallContext& c) { c.SetResult(Value(translate(T(c, 0)))); });
  DefineMethod("changeuser", 1, None, [](CallContext& c) { changeuser(T(c, 0)); });
  // Frees a script-owned object; a program object stays ("owned by the program").
  DefineMethod(
      "ReleaseObject", 1, None,
      [](CallContext& c) {
        const ObjectRef ref = c.ArgRef(0);
        // Releasing nil does nothing, so a script may release the same variable twice: the first
        // call leaves nil in it.
        if (ref.IsNil()) return;
        c.Engine().Objects().Free(ref);
        // Comes after Free, so if Free refuses by raising an error the script's variable still
        // holds its handle.
        c.SetArg(0, Value::Nil());
      },
      {0});
  DefineMethod("openKXSIni", 0, None, [](CallContext&) { openKXSIni(); });
  DefineMethod("CloseKXSIni", 0, None, [](CallContext&) { CloseKXSIni(); });
  DefineMethod("UpdateKXSIni", 0, None, [](CallContext&) { UpdateKXSIni(); });
  DefineMethod("ReadKXSINIBounds", 3, V, [](CallContext& c) {
    // The rectangle argument is unpacked into a TRect as the default, and the answer goes back as
    // a new script object made by NewRect; the script's own rectangle is not changed.
    const TRect r = ReadKXSINIBounds(T(c, 0), ArgRect(c, 1), Typ(c, 2));
    c.SetResult(Value(NewRect(c, r)));
  });
  DefineMethod("WriteKXSINIBounds", 2, V,
               [](CallContext& c) { c.SetResult(Value(WriteKXSINIBounds(T(c, 0), ArgRect(c, 1)))); });
  DefineMethod("ReadKXSINIPoint", 5, V, [](CallContext& c) {
    // The default point comes as two separate integers, x before y, and not as a point object,
    // which is why this routine has five arguments.
    const TPoint p = ReadKXSINIPoint(T(c, 0), T(c, 1), c.ArgInt(2), c.ArgInt(3), Typ(c, 4));
    c.SetResult(Value(NewPoint(c, p)));
  });
  DefineMethod("ReadKXSINIRect", 4, V, [](CallContext& c) {
    const TRect r = ReadKXSINIRect(T(c, 0), T(c, 1), ArgRect(c, 2), Typ(c, 3));
    c.SetResult(Value(NewRect(c, r)));
  });
  DefineMethod("WriteKXSINIRect", 3, V,
               [](CallContext& c) { c.SetResult(Value(WriteKXSINIRect(T(c, 0), T(c, 1), ArgRect(c, 2)))); });
  DefineMethod("ReadKXSIniPassword", 3, V,
               [](CallContext& c) { c.SetResult(Value(ReadKXSIniPassword(T(c, 0), T(c, 1), T(c, 2)))); });
  DefineMethod("WriteKXSIniPassword", 3, V,
               [](CallContext& c) { c.SetResult(Value(WriteKXSIniPassword(T(c, 0), T(c, 1), T(c, 2)))); });
  DefineMethod("ReadKXSIniString", 4, V,
               [](CallContext& c) { c.SetResult(Value(ReadKXSIniString(T(c, 0), T(c, 1), T(c, 2), Typ(c, 3)))); });
  // Declared with an Integer result, where most readers here return a Variant; ReadKXSIniColor
  // likewise declares Enumeration although its value is set as an integer. Scripts see these
  // kinds, so they belong to the interface.
  DefineMethod("ReadKXSIniInteger", 4, ResultKind::Integer, [](CallContext& c) {
    c.SetResult(IntValue(ReadKXSIniInteger(T(c, 0), T(c, 1), c.ArgInt(2), Typ(c, 3))));
  });
  DefineMethod("ReadKXSIniColor", 4, ResultKind::Enumeration, [](CallContext& c) {
    c.SetResult(IntValue(ReadKXSIniColor(T(c, 0), T(c, 1), c.ArgInt(2), Typ(c, 3))));
  });
  DefineMethod("ReadKXSIniBoolean", 4, V, [](CallContext& c) {
    c.SetResult(Value(ReadKXSIniBoolean(T(c, 0), T(c, 1), c.ArgBool(2), Typ(c, 3))));
  });
  DefineMethod("ReadKXSIniFloat", 4, V, [](CallContext& c) {
    c.SetResult(Value(ReadKXSIniFloat(T(c, 0), T(c, 1), c.ArgFloat(2), Typ(c, 3))));
  });
  DefineMethod("ReadKXSIniPath", 5, V, [](CallContext& c) {
    c.SetResult(Value(ReadKXSIniPath(T(c, 0), T(c, 1), T(c, 2), c.ArgBool(3), Typ(c, 4))));
  });
  DefineMethod("ReadKXSIniFName", 4, V,
               [](CallContext& c) { c.SetResult(Value(ReadKXSIniFName(T(c, 0), T(c, 1), T(c, 2), Typ(c, 3)))); });
  DefineMethod("ReadKXSIniList", 4, V,
               [](CallContext& c) { c.SetResult(Value(ReadKXSIniList(T(c, 0), T(c, 1), T(c, 2), Typ(c, 3)))); });
  DefineMethod("WriteKXSIniSTring", 3, V,
               [](CallContext& c) { c.SetResult(Value(WriteKXSIniSTring(T(c, 0), T(c, 1), T(c, 2)))); });
  DefineMethod("WriteKXSIniInteger", 3, V,
               [](CallContext& c) { c.SetResult(Value(WriteKXSIniInteger(T(c, 0), T(c, 1), c.ArgInt(2)))); });
  DefineMethod("WriteKXSIniColor", 3, V,
               [](CallContext& c) { c.SetResult(Value(WriteKXSIniColor(T(c, 0), T(c, 1), c.ArgInt(2)))); });
  DefineMethod("WriteKXSIniBoolean", 3, V,
               [](CallContext& c) { c.SetResult(Value(WriteKXSIniBoolean(T(c, 0), T(c, 1), c.ArgBool(2)))); });
  // The one settings writer with a fourth argument, an integer handed on after the value.
  DefineMethod("WriteKXSIniFloat", 4, V, [](CallContext& c) {
    c.SetResult(Value(WriteKXSIniFloat(T(c, 0), T(c, 1), c.ArgFloat(2), c.ArgInt(3))));
  });
  DefineMethod("ReadIniInteger", 4, ResultKind::Integer, [](CallContext& c) {
    // The default is converted before WithIniObject starts, here and in the four routines that
    // follow, so a bad default stops the script before the ini object is asked for anything. The
    // lambda may capture it by reference because WithIniObject runs it before returning.
    const std::int32_t def = c.ArgInt(3);
    WithIniObject(c, [&](IniFile* ini, const std::string& s, const std::string& k) {
      return IntValue(ReadIniInteger(ini, s, k, def));
    });
  });
  DefineMethod("ReadIniString", 4, V, [](CallContext& c) {
    const std::string def = T(c, 3);
    WithIniObject(c, [&](IniFile* ini, const std::string& s, const std::string& k) {
      return Value(ReadIniString(ini, s, k, def));
    });
  });
  DefineMethod("ReadIniBoolean", 4, V, [](CallContext& c) {
    const bool def = c.ArgBool(3);
    WithIniObject(c, [&](IniFile* ini, const std::string& s, const std::string& k) {
      return Value(ReadIniBoolean(ini, s, k, def));
    });
  });
  DefineMethod("ReadIniFloat", 4, V, [](CallContext& c) {
    const double def = c.ArgFloat(3);
    WithIniObject(c, [&](IniFile* ini, const std::string& s, const std::string& k) {
      return Value(ReadIniFloat(ini, s, k, def));
    });
  });
  DefineMethod("ReadIniList", 4, V, [](CallContext& c) {
    const std::string def = T(c, 3);
    WithIniObject(c, [&](IniFile* ini, const std::string& s, const std::string& k) {
      return Value(ReadIniList(ini, s, k, def));
    });
  });
  DefineMethod(
      "WertVon", 2, V,
      [](CallContext& c) {
        // Argument 1 works in both directions: its present value is handed to WertVon and is
        // replaced only when the name was found. For an unknown name the script keeps what it had,
        // so it can preset a default and ignore the result.
        rtl::Variant v = IniToVariant(c.Arg(1));
        const bool found = WertVon(T(c, 0), v);
        if (found) c.SetArg(1, IniToValue(v));
        c.SetResult(Value(found));
      },
      {1});
  DefineMethod("SetzeWert", 4, None, [](CallContext& c) {
    // The script passes a Boolean, but the routine takes a number, so true becomes 1 and false 0.
    SetzeWert(T(c, 0), IniToVariant(c.Arg(1)), c.ArgBool(2) ? 1 : 0, Typ(c, 3));
  });
  DefineMethod("Alias2Pfad", 1, V, [](CallContext& c) { c.SetResult(Value(Alias2Pfad(T(c, 0)))); });
  DefineMethod(
      "SubstKXAliasse", 1, V,
      [](CallContext& c) {
        // The routine edits this local copy. It is written back even when nothing was replaced, in
        // which case the text is the same; the result tells whether there was a replacement.
        std::string text = T(c, 0);
        const bool changed = SubstKXAliasse(text);
        c.SetArg(0, Value(text));
        c.SetResult(Value(changed));
      },
      {0});
  DefineMethod(
      "ggfVerzeichnisanlegen", 3, None,
      [](CallContext& c) {
        // The path is both input and output, and there is no result: the script sees the path as
        // the routine left it.
        std::string path = T(c, 0);
        ggfVerzeichnisanlegen(path, T(c, 1), T(c, 2));
        c.SetArg(0, Value(path));
      },
      {0});
  DefineMethod(
      "AliasZuPfadErsetzen", 1, V,
      [](CallContext& c) {
        std::string name = T(c, 0);
        const bool changed = AliasZuPfadErsetzen(name);
        c.SetArg(0, Value(name));
        c.SetResult(Value(changed));
      },
      {0});
  DefineMethod("GetLocalIP", 0, V, [](CallContext& c) { c.SetResult(Value(GetLocalIP())); });
  // Captures this, as do the variables with their own storage, so the library object has to live
  // as long as the engine can call its methods.
  DefineMethod("Appdelay", 1, None, [this](CallContext& c) { AppdelayRoutine(c.ArgWord(0)); });
  DefineMethod("Realdelay", 1, V, [](CallContext& c) { c.SetResult(Value(Realdelay(c.ArgFloat(0)))); });
  DefineMethod("LoadKXSInis", 0, None, [](CallContext&) { LoadKXSInis(); });
  DefineMethod("Userprofilpath", 0, V, [](CallContext& c) { c.SetResult(Value(Userprofilpath())); });
}

// Gives scripts a string list built from the program's settings at the first successful read and
// reused afterwards. Lines that a script adds or removes stay in this list and do not reach the
// settings, and later changes to the settings do not reach the list.
Value TatKXLIB_INILibrary::ExterneProgramme() {
  const ProgramSettings& prog = State().Prog;
  // Both conditions only hide the list and leave externe_ alone. When UseExterneProgramme is
  // switched off and on again, the script gets the same list back, with its own changes still in
  // it.
  if (externeDropped_ || !prog.UseExterneProgramme) return Value::Nil();
  if (!externe_) {
    externe_ = std::make_shared<script::ScriptStringList>();
    for (const std::string& line : prog.KXExterneProgramme) externe_->list.Add(line);
  }
  // The engine receives a bare pointer to a program-owned object, so externe_ must keep the list
  // alive for as long as the handle can be used.
  return Value(Engine().HostObject(externe_.get(), "TStringList"));
}

void TatKXLIB_INILibrary::DefineVariables() {
  TextVar(*this, "Archivpath", []() -> std::string& { return State().Path.Archivpath; });
  // Savepath lives in this library object and not in State(), so a value written by a script does
  // not change a program path. KXLogFileFilename and Texteditor are kept in the same way.
  AddVariable(
      "Savepath", V, [this](CallContext& c) { c.SetResult(Value(savepath_)); },
      [this](CallContext& c) { savepath_ = c.ArgText(0); });
  TextVar(*this, "Configpath", []() -> std::string& { return State().Path.Configpath; });
  TextVar(*this, "Datapath", []() -> std::string& { return State().Path.Datapath; });
  TextVar(*this, "Helppath", []() -> std::string& { return State().Path.Helppath; });
  TextVar(*this, "Reportspath", []() -> std::string& { return State().Path.Reportspath; });
  TextVar(*this, "Scriptspath", []() -> std::string& { return State().Path.Scriptspath; });
  TextVar(*this, "Temppath", []() -> std::string& { return State().Path.Temppath; });
  TextVar(*this, "Defaultspath", []() -> std::string& { return State().Path.Defaultspath; });
  TextVar(*this, "AppPath", []() -> std::string& { return State().Path.AppPath; });
  TextVar(*this, "CommonfilePath", []() -> std::string& { return State().Path.CommonfilePath; });
  TextVar(*this, "CommonAppPath", []() -> std::string& { return State().Path.CommonAppPath; });
  TextVar(*this, "DORuzePath", []() -> std::string& { return State().Path.DORuzePath; });
  TextVar(*this, "KXAppName", []() -> std::string& { return State().Path.KXAppName; });
  TextVar(*this, "ResourcePath", []() -> std::string& { return State().Path.ResourcePath; });
  TextVar(*this, "Ramdiskpath", []() -> std::string& { return State().Path.Ramdiskpath; });
  BoolVar(*this, "Touchscreen", []() -> bool& { return State().Prog.Touchscreen; });
  TextVar(*this, "NumKeyboardlayout", []() -> std::string& { return State().Prog.NumKeyboardlayout; });
  TextVar(*this, "StdKeyboardLayout", []() -> std::string& { return State().Prog.StdKeyboardLayout; });
  BoolVar(*this, "useWinEsc", []() -> bool& { return State().Prog.useWinEsc; });
  BoolVar(*this, "IDEModus", []() -> bool& { return State().Start.IDEModus; });
  BoolVar(*this, "Debugmodus", []() -> bool& { return State().Prog.Debugmodus; });
  TextVar(*this, "DORUZEIniFilename", []() -> std::string& { return State().Path.DORUZEIniFilename; });
  // A view of the open settings object; read-only, nil while closed.
  AddVariable("DORUZEIniFile", ResultKind::Object, [](CallContext& c) {
    if (!State().Settings.File) {
      c.SetResult(Value::Nil());
      return;
    }
    // Two reads give two separate objects, so a script that wants to make several calls on one
    // object should keep it in a variable.
    c.SetResult(Value(NewIniObject(c, State().Path.DORUZEIniFilename)));
  });
  AddVariable(
      "KXLogFileFilename", V, [this](CallContext& c) { c.SetResult(Value(logFileName_)); },
      [this](CallContext& c) { logFileName_ = c.ArgText(0); });
  AddVariable(
      "Texteditor", V, [this](CallContext& c) { c.SetResult(Value(texteditor_)); },
      [this](CallContext& c) { texteditor_ = c.ArgText(0); });
  // The program-variable store; read-only.
  AddVariable("programmVariable", ResultKind::Object, [](CallContext& c) {
    c.SetResult(Value(c.Engine().HostObject(&State().Vars, "TProgrammVariable")));
  });
  BoolVar(*this, "programmende", []() -> bool& { return State().Start.programmende; });
  BoolVar(*this, "Unterbrechung", []() -> bool& { return State().Start.Unterbrechung; });
  BoolVar(*this, "Fullscreen", []() -> bool& { return State().Prog.Fullscreen; });
  BoolVar(*this, "UseExterneProgramme", []() -> bool& { return State().Prog.UseExterneProgramme; });
  AddVariable(
      "KXExterneProgramme", ResultKind::Object, [this](CallContext& c) { c.SetResult(ExterneProgramme()); },
      [this](CallContext& c) {
        const ObjectRef ref = c.ArgRef(0);
        if (ref.IsNil()) {
          // Nil sets only a flag. The list itself survives, so a script that saved the handle
          // earlier can assign it back and see the list again.
          externeDropped_ = true;
          return;
        }
        const script::ObjectEntry* e = c.Engine().Objects().Get(ref);
        // Without externe_ no list has been handed out, so nothing can match. Otherwise the handle
        // must be program-owned and point to this very list; a TStringList that the script created
        // itself is refused.
        if (!externe_ || e == nullptr || e->owner != script::ObjectOwner::Program || e->ptr != externe_.get()) {
          RefuseAssignment("KXExterneProgramme");
        }
        externeDropped_ = false;
      });
  AddVariable(
      "Today", V, [](CallContext& c) { c.SetResult(Value::Date(State().Start.Today)); },
      [](CallContext& c) { State().Start.Today = c.ArgFloat(0); });
  // The low 32 bits of the 64-bit tick rate; written values are sign-extended.
  AddVariable(
      "CTimeBase", ResultKind::Integer,
      [](CallContext& c) {
        // The cast to unsigned keeps the low half without relying on signed overflow. A rate of
        // 10000000 reads unchanged, while 3000000000 reads as -1294967296 because its bit 31 is
        // set.
        const auto low = static_cast<std::uint32_t>(static_cast<std::uint64_t>(State().Start.CTimeBase));
        c.SetResult(IntValue(static_cast<std::int32_t>(low)));
      },
      [](CallContext& c) { State().Start.CTimeBase = static_cast<std::int64_t>(c.ArgInt(0)); });
  AddVariable(
      "CTimebasemue", V, [](CallContext& c) { c.SetResult(Value(State().Start.CTimebasemue)); },
      [](CallContext& c) { State().Start.CTimebasemue = c.ArgFloat(0); });
  AddVariable(
      "Apphandle", ResultKind::Integer,
      [this](CallContext& c) {
        // A nonzero number written by a script takes precedence. Otherwise the answer is 1 while
        // the program's handle is held and 0 when it is not, and writing 0 returns to that derived
        // value. The program's own Apphandle is not changed.
        c.SetResult(IntValue(apphandle_ != 0 ? apphandle_ : (State().Start.Apphandle.Held() ? 1 : 0)));
      },
      [this](CallContext& c) { apphandle_ = c.ArgInt(0); });
  TextVar(*this, "IniVersion", []() -> std::string& { return State().Prog.IniVersion; });
  TextVar(*this, "ProgVersion", []() -> std::string& { return State().Prog.ProgVersion; });
  TextVar(*this, "ProduktInfo", []() -> std::string& { return State().Prog.ProduktInfo; });
  TextVar(*this, "Produktname", []() -> std::string& { return State().Prog.Produktname; });
  TextVar(*this, "Buildinfo", []() -> std::string& { return State().Prog.Buildinfo; });
  TextVar(*this, "ProjektInfo", []() -> std::string& { return State().Prog.ProjektInfo; });
  TextVar(*this, "KundenInfo", []() -> std::string& { return State().Prog.KundenInfo; });
  TextVar(*this, "oemlogofile", []() -> std::string& { return State().Prog.oemlogofile; });
  AddVariable(
      "cursortimer", ResultKind::Object, [this](CallContext& c) { c.SetResult(Value(cursortimer_)); },
      [this](CallContext& c) {
        const ObjectRef ref = c.ArgRef(0);
        // Nil is tested first because ArgObject gives a null pointer for it too, and nil is
        // allowed here. Only the reference is stored, and it is replaced only after the check has
        // passed.
        if (!ref.IsNil() && c.ArgObject<TTimer>(0) == nullptr) throw rtl::Exception("A TTimer is needed");
        cursortimer_ = ref;
      });
  // A new wrapper of the current user at each read; assigning one copies it back.
  AddVariable(
      "user", ResultKind::Object,
      [](CallContext& c) {
        // Editing the wrapper's fields alone leaves the current user as it is. A script reads user
        // into a variable, changes that object and assigns it back, since each further read of
        // user starts from the program's data again.
        c.SetResult(Value(c.NewObject(std::make_shared<TPersonalWrapper>(TPersonalWrapper::From(State().User)),
                                      "TPersonalWrapper")));
      },
      [](CallContext& c) {
        const TPersonalWrapper* w = c.ArgObject<TPersonalWrapper>(0);
        // Nil is refused here, unlike for cursortimer and KXExterneProgramme: the assignment
        // copies fields into the current user, and nil has none to copy.
        if (w == nullptr) throw rtl::Exception("A TPersonalWrapper is needed");
        w->CopyTo(State().User);
      });
}

// Adds the entry for a uses clause; the automatic entry for the same class is added separately by
// ap_ImportKXImport, after the platform's imports.
void RegisterKXLIB_INIByUses() {
  RegisterKXLibrary<TatKXLIB_INILibrary>("TatKXLIB_INILibrary", script::LibraryLoadMode::ByUses);
}

}  // namespace kx

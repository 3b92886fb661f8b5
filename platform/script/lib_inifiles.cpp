// IniFiles for scripts: TIniFile and TMemIniFile over the engine's
// IniFileProvider (kxlib installs one on kx::IniFile). Typed reads and
// writes are texts underneath, converted with the program's FormatSettings.
#include "rtl/exceptions.h"
#include "rtl/float_format.h"
#include "rtl/rtl_state.h"
#include "rtl/str_to_num.h"
#include "rtl/strutils.h"
#include "script/engine.h"
#include "script/imports.h"

namespace script {

namespace {

// Gives scripts ini-file objects whose storage comes from a provider installed in the engine.
// Create asks the provider for a file and wraps it in this struct, which owns it; the instance
// methods then reach it through Ini(c). Typed reads fetch text and parse it, falling back to the
// script's default, and typed writes format to text first. Section listings go into a string list
// that the script supplies.
struct ScriptIniFile {
  std::unique_ptr<IniFileAccess> file;
};

// The dereference relies on Create, which throws before making an object when the provider returns
// no file.
IniFileAccess& Ini(CallContext& c) { return *c.Self<ScriptIniFile>()->file; }

// Replaces the list's contents rather than adding to them, so an empty result leaves an empty
// list. The lines are already read and the list checked before Clear runs, so a failure in either
// leaves the old contents in place.
void Fill(CallContext& c, int listArg, const std::vector<std::string>& lines) {
  auto* list = c.ArgObject<ScriptStringList>(listArg);
  if (list == nullptr) throw rtl::Exception("A string list is needed");
  list->list.Clear();
  for (const std::string& l : lines) list->list.Add(l);
}

class IniFilesLibrary : public TatScripterLibrary {
 public:
  using TatScripterLibrary::TatScripterLibrary;
  std::string LibraryName() const override { return "IniFiles"; }

  void Init() override {
    // All methods go on the base class. The two derived classes add none, so both behave alike and
    // differ only in name.
    ClassDef& base = DefineClass("TCustomIniFile", "TObject");
    DefineClass("TIniFile", "TCustomIniFile");
    DefineClass("TMemIniFile", "TCustomIniFile");
    base.DefineClassMethod("Create", 1, ResultKind::Object, [](CallContext& c) {
      const IniFileProvider& provider = c.Engine().IniFiles();
      if (!provider) throw rtl::Exception("Ini files are not available");
      auto obj = std::make_shared<ScriptIniFile>();
      obj->file = provider(c.ArgText(0));
      // A provider may be installed and still return nothing for this name, so its result is
      // tested as well as the provider.
      if (!obj->file) throw rtl::Exception("Ini files are not available");
      // Create is defined once, on the base, so the object takes its class from the one the script
      // called: TMemIniFile.Create gives a TMemIniFile.
      c.SetResult(Value(c.NewObject(std::move(obj), c.CalledClass()->Name())));
    });
    base.DefineMethod("ReadString", 3, ResultKind::Text, [](CallContext& c) {
      c.SetResult(Value(Ini(c).ReadString(c.ArgText(0), c.ArgText(1), c.ArgText(2))));
    });
    base.DefineMethod("WriteString", 3, ResultKind::None,
                      [](CallContext& c) { Ini(c).WriteString(c.ArgText(0), c.ArgText(1), c.ArgText(2)); });
    base.DefineMethod("ReadInteger", 3, ResultKind::Integer, [](CallContext& c) {
      std::int32_t v = 0;
      // The script's default can't be handed to ReadString because it is an integer, so it is
      // applied after parsing: stored text "abc" with default 5 gives 5.
      const std::string s = Ini(c).ReadString(c.ArgText(0), c.ArgText(1), "");
      c.SetResult(rtl::TryStrToInt(s, v) ? Value(static_cast<std::int64_t>(v)) : Value(c.ArgInt64(2)));
    });
    base.DefineMethod("WriteInteger", 3, ResultKind::None, [](CallContext& c) {
      Ini(c).WriteString(c.ArgText(0), c.ArgText(1), rtl::IntToStr(c.ArgInt64(2)));
    });
    base.DefineMethod("ReadBool", 3, ResultKind::Boolean, [](CallContext& c) {
      std::int32_t v = 0;
      const std::string s = Ini(c).ReadString(c.ArgText(0), c.ArgText(1), "");
      // Any integer other than 0 counts as True, so "7" is True and "0" is False. Text that
      // doesn't parse as an integer gives the script's default. WriteBool stores "1" or "0" to
      // suit this.
      c.SetResult(Value(rtl::TryStrToInt(s, v) ? v != 0 : c.ArgBool(2)));
    });
    base.DefineMethod("WriteBool", 3, ResultKind::None,
                      [](CallContext& c) { Ini(c).WriteString(c.ArgText(0), c.ArgText(1), c.ArgBool(2) ? "1" : "0"); });
    base.DefineMethod("ReadFloat", 3, ResultKind::Float, [](CallContext& c) {
      double v = 0;
      const std::string s = Ini(c).ReadString(c.ArgText(0), c.ArgText(1), "");
      // Reading and writing must use the same settings. With a decimal comma, WriteFloat stores
      // 1.5 as "1,5", and only a parser expecting the comma reads it back.
      c.SetResult(Value(rtl::TryStrToFloat(s, v, rtl::GlobalFormatSettings()) ? v : c.ArgFloat(2)));
    });
    base.DefineMethod("WriteFloat", 3, ResultKind::None, [](CallContext& c) {
      Ini(c).WriteString(c.ArgText(0), c.ArgText(1), rtl::FloatToStr(c.ArgFloat(2), rtl::GlobalFormatSettings()));
    });
    base.DefineMethod("SectionExists", 1, ResultKind::Boolean,
                      [](CallContext& c) { c.SetResult(Value(Ini(c).SectionExists(c.ArgText(0)))); });
    base.DefineMethod("ValueExists", 2, ResultKind::Boolean,
                      [](CallContext& c) { c.SetResult(Value(Ini(c).ValueExists(c.ArgText(0), c.ArgText(1)))); });
    // The list is argument 1 here, after the section name, but argument 0 in ReadSections, which
    // takes no section.
    base.DefineMethod("ReadSection", 2, ResultKind::None,
                      [](CallContext& c) { Fill(c, 1, Ini(c).ReadSection(c.ArgText(0))); });
    base.DefineMethod("ReadSections", 1, ResultKind::None, [](CallContext& c) { Fill(c, 0, Ini(c).ReadSections()); });
    base.DefineMethod("EraseSection", 1, ResultKind::None, [](CallContext& c) { Ini(c).EraseSection(c.ArgText(0)); });
    base.DefineMethod("DeleteKey", 2, ResultKind::None,
                      [](CallContext& c) { Ini(c).DeleteKey(c.ArgText(0), c.ArgText(1)); });
    base.DefineMethod("UpdateFile", 0, ResultKind::None, [](CallContext& c) { Ini(c).UpdateFile(); });
  }
};

}  // namespace

std::unique_ptr<TatScripterLibrary> MakeIniFilesLibrary(PascalEngine& engine) {
  return std::make_unique<IniFilesLibrary>(engine);
}

}  // namespace script

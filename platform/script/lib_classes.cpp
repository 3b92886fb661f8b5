// Classes for scripts: TStringList over rtl::TStringList (ScriptStringList,
// imports.h). Objects stored in a list are script handles kept in boxes the
// list owns, as the rtl list holds TObject pointers.
#include <deque>

#include "rtl/exceptions.h"
#include "rtl/file_system.h"
#include "rtl/string_list.h"
#include "script/engine.h"
#include "script/imports.h"

namespace script {

namespace {

using RefBox = ObjectRefBox;

// Publishes the string list to scripts as a table of small wrappers. Each wrapper fetches the
// ScriptStringList behind the script object, reads its arguments by position, calls the rtl list
// and passes back a result through Ret.
class ClassesLibrary : public TatScripterLibrary {
 public:
  using TatScripterLibrary::TatScripterLibrary;
  std::string LibraryName() const override { return "Classes"; }

  // Each class names its parent by text; TPersistent and TStrings are defined before the classes
  // that name them. Methods are attached to TStringList only.
  void Init() override {
    DefineClass("TPersistent", "TObject");
    DefineClass("TStrings", "TPersistent");
    ClassDef& sl = DefineClass("TStringList", "TStrings");
    // Shortcut for wrappers that need just the rtl list. Those that store objects take the whole
    // ScriptStringList, because they also need its boxes.
    auto L = [](CallContext& c) -> rtl::TStringList& { return c.Self<ScriptStringList>()->list; };
    sl.DefineClassMethod("Create", 0, ResultKind::Object, [](CallContext& c) {
      // The object takes the name of the class Create was called on, not a fixed "TStringList".
      Ret(c, Value(c.NewObject(std::make_shared<ScriptStringList>(), c.CalledClass()->Name())));
    });
    sl.DefineMethod("Add", 1, ResultKind::Integer,
                    [L](CallContext& c) { Ret(c, Value(static_cast<std::int64_t>(L(c).Add(c.ArgText(0))))); });
    sl.DefineMethod("AddObject", 2, ResultKind::Integer, [](CallContext& c) {
      auto* s = c.Self<ScriptStringList>();
      // The rtl list keeps the address of this box, so boxes must never move. A deque leaves its
      // elements in place when one is appended at the end; a vector could reallocate and leave the
      // list with dangling pointers.
      RefBox& box = s->boxes.emplace_back(c.ArgRef(1));
      Ret(c, Value(static_cast<std::int64_t>(s->list.AddObject(c.ArgText(0), &box))));
    });
    sl.DefineMethod("Insert", 2, ResultKind::None, [L](CallContext& c) { L(c).Insert(c.ArgInt(0), c.ArgText(1)); });
    sl.DefineMethod("Delete", 1, ResultKind::None, [L](CallContext& c) { L(c).Delete(c.ArgInt(0)); });
    sl.DefineMethod("Clear", 0, ResultKind::None, [L](CallContext& c) { L(c).Clear(); });
    sl.DefineMethod("Sort", 0, ResultKind::None, [L](CallContext& c) { L(c).Sort(); });
    sl.DefineMethod("Exchange", 2, ResultKind::None,
                    [L](CallContext& c) { L(c).Exchange(c.ArgInt(0), c.ArgInt(1)); });
    sl.DefineMethod("IndexOf", 1, ResultKind::Integer,
                    [L](CallContext& c) { Ret(c, Value(static_cast<std::int64_t>(L(c).IndexOf(c.ArgText(0))))); });
    sl.DefineMethod("IndexOfName", 1, ResultKind::Integer, [L](CallContext& c) {
      Ret(c, Value(static_cast<std::int64_t>(L(c).IndexOfName(c.ArgText(0)))));
    });
    sl.DefineMethod("LoadFromFile", 1, ResultKind::None,
                    [L](CallContext& c) { L(c).LoadFromFile(rtl::ResolveTextPath(c.ArgText(0))); });
    sl.DefineMethod("SaveToFile", 1, ResultKind::None,
                    [L](CallContext& c) { L(c).SaveToFile(rtl::ResolveTextPath(c.ArgText(0))); });
    sl.DefineProperty("Count", ResultKind::Integer,
                      [L](CallContext& c) { Ret(c, Value(static_cast<std::int64_t>(L(c).Count()))); });
    // The 1 is the number of index arguments. They come first, so the setter finds the index in
    // argument 0 and the new value in argument 1; a property without an index, such as Text, has
    // its value in argument 0.
    sl.DefineProperty(
        "Strings", ResultKind::Text, [L](CallContext& c) { Ret(c, Value(L(c).Strings(c.ArgInt(0)))); },
        [L](CallContext& c) { L(c).SetString(c.ArgInt(0), c.ArgText(1)); }, 1, true);
    sl.DefineProperty(
        "Objects", ResultKind::Object,
        [L](CallContext& c) {
          // The cast relies on every object in the list being a RefBox, so never store another
          // kind of TObject there. An item added without an object has a null pointer, which
          // scripts see as an empty reference.
          auto* box = static_cast<RefBox*>(L(c).Objects(c.ArgInt(0)));
          Ret(c, Value(box ? box->ref : ObjectRef{}));
        },
        [](CallContext& c) {
          auto* s = c.Self<ScriptStringList>();
          const int i = c.ArgInt(0);
          // Assigning adds a new box and repoints the item, leaving the old box unchanged. Nothing
          // in this class removes boxes, so their handles are held until the ScriptStringList is
          // destroyed.
          RefBox& box = s->boxes.emplace_back(c.ArgRef(1));
          s->list.SetObject(i, &box);
        },
        1);
    sl.DefineProperty("Names", ResultKind::Text, [L](CallContext& c) { Ret(c, Value(L(c).Names(c.ArgInt(0)))); },
                      {}, 1);
    // Indexed by a name and not by a number, so argument 0 is read as text.
    sl.DefineProperty(
        "Values", ResultKind::Text, [L](CallContext& c) { Ret(c, Value(L(c).Values(c.ArgText(0)))); },
        [L](CallContext& c) { L(c).SetValue(c.ArgText(0), c.ArgText(1)); }, 1);
    sl.DefineProperty(
        "Text", ResultKind::Text, [L](CallContext& c) { Ret(c, Value(L(c).Text())); },
        [L](CallContext& c) { L(c).SetText(c.ArgText(0)); });
    sl.DefineProperty(
        "CommaText", ResultKind::Text, [L](CallContext& c) { Ret(c, Value(L(c).CommaText())); },
        [L](CallContext& c) { L(c).SetCommaText(c.ArgText(0)); });
    sl.DefineProperty(
        "Sorted", ResultKind::Boolean, [L](CallContext& c) { Ret(c, Value(L(c).Sorted())); },
        [L](CallContext& c) { L(c).SetSorted(c.ArgBool(0)); });
    sl.DefineProperty(
        "CaseSensitive", ResultKind::Boolean, [L](CallContext& c) { Ret(c, Value(L(c).CaseSensitive())); },
        [L](CallContext& c) { L(c).SetCaseSensitive(c.ArgBool(0)); });
  }
};

}  // namespace

std::unique_ptr<TatScripterLibrary> MakeClassesLibrary(PascalEngine& engine) {
  return std::make_unique<ClassesLibrary>(engine);
}

}  // namespace script

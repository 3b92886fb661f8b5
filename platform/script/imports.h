// Factories of the run-time import libraries (one file each). The system
// library is built into every engine; the others are registered by
// RegisterPlatformImports in the platform's order.
#pragma once

#include <deque>
#include <memory>

#include "rtl/string_list.h"
#include "script/library.h"

namespace script {

std::unique_ptr<TatScripterLibrary> MakeSystemLibrary(PascalEngine& engine);     // System: language routines, TObject, exceptions
std::unique_ptr<TatScripterLibrary> MakeSysUtilsLibrary(PascalEngine& engine);   // SysUtils, StrUtils: texts, numbers, Format
std::unique_ptr<TatScripterLibrary> MakeMathLibrary(PascalEngine& engine);       // Math
std::unique_ptr<TatScripterLibrary> MakeStrUtilsLibrary(PascalEngine& engine);   // StrUtils: DupeString, IfThen, Ansi* tests
std::unique_ptr<TatScripterLibrary> MakeDateUtilsLibrary(PascalEngine& engine);  // DateUtils and the date routines of SysUtils
std::unique_ptr<TatScripterLibrary> MakeVariantsLibrary(PascalEngine& engine);   // Variants
std::unique_ptr<TatScripterLibrary> MakeClassesLibrary(PascalEngine& engine);    // Classes: TStringList
std::unique_ptr<TatScripterLibrary> MakeDialogsLibrary(PascalEngine& engine);    // Dialogs through ScriptUi
std::unique_ptr<TatScripterLibrary> MakeFormsLibrary(PascalEngine& engine);      // Forms: Application.ProcessMessages
std::unique_ptr<TatScripterLibrary> MakeGraphicsLibrary(PascalEngine& engine);   // Graphics: colour constants
std::unique_ptr<TatScripterLibrary> MakeIniFilesLibrary(PascalEngine& engine);   // IniFiles over IniFileProvider
std::unique_ptr<TatScripterLibrary> MakeMasksLibrary(PascalEngine& engine);      // Masks: MatchesMask

// The object behind a script TStringList: the rtl list, and boxes holding
// the script handles stored as its objects (the rtl list holds TObject*).
struct ObjectRefBox : rtl::TObject {
  explicit ObjectRefBox(ObjectRef r) : ref(r) {}
  ObjectRef ref;
};
struct ScriptStringList {
  rtl::TStringList list;
  std::deque<ObjectRefBox> boxes;
};

// Shorthands for wrappers.
inline void Ret(CallContext& c, Value v) { c.SetResult(std::move(v)); }

}  // namespace script

// Import unit of the settings, folder, program-variable, user and system
// routines (KXLIB_INI) for scripts. The library keeps the few variables
// that belong to scripts alone (Savepath, Texteditor, cursortimer, ...).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "script/library.h"

namespace script {
struct ScriptStringList;
}

namespace kx {

class TatKXLIB_INILibrary : public script::TatScripterLibrary {
 public:
  explicit TatKXLIB_INILibrary(script::PascalEngine& engine);
  ~TatKXLIB_INILibrary() override;
  void Init() override;
  std::string LibraryName() const override { return "KXLIB_INI"; }

  // The routine Appdelay hands its milliseconds to (tests replace it).
  std::function<void(std::uint16_t)> AppdelayRoutine;

 private:
  void DefineRoutines();
  void DefineVariables();
  script::Value ExterneProgramme();

  std::string savepath_;
  std::string logFileName_;
  std::string texteditor_;
  std::int32_t apphandle_ = 0;
  script::ObjectRef cursortimer_;
  // KXExterneProgramme as the script sees it; dropped: a script set nil.
  std::shared_ptr<script::ScriptStringList> externe_;
  bool externeDropped_ = false;
};

// The unit's own entry: loaded by a uses clause.
void RegisterKXLIB_INIByUses();

}  // namespace kx

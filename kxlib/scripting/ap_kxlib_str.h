// Import unit of the string library (Parts of KXLIB_STR) for scripts.
#pragma once

#include "kxlib/scripting/script_control.h"
#include "script/library.h"

namespace kx {

class TatKXLIB_STRLibrary : public script::TatScripterLibrary {
 public:
  using TatScripterLibrary::TatScripterLibrary;
  void Init() override;
  std::string LibraryName() const override { return "KXLIB_STR"; }
};

// The unit's own entry: loaded by a uses clause.
void RegisterKXLIB_STRByUses();

}  // namespace kx

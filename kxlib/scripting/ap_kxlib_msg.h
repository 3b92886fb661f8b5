// Import unit of the message window (kxlib_msg) for scripts. The window is
// reached only through kx::Ui(), so the unit stays free of Qt; without
// window hooks FoMsg stays nil.
#pragma once

#include "script/library.h"

namespace kx {

class Tatkxlib_msgLibrary : public script::TatScripterLibrary {
 public:
  using TatScripterLibrary::TatScripterLibrary;
  void Init() override;
  std::string LibraryName() const override { return "kxlib_msg"; }
};

// The unit's own entry: loaded by a uses clause.
void Registerkxlib_msgByUses();

}  // namespace kx

// ap_kxlib_fr4: the import unit that offers the report routines of
// kxlib_fr4 to scripts by their bare names, and the class TKxFr4 with the
// module's two handlers.
#pragma once

#include <string>

#include "script/library.h"

namespace kx {

class Tatkxlib_fr4Library : public script::TatScripterLibrary {
 public:
  using TatScripterLibrary::TatScripterLibrary;
  void Init() override;
  std::string LibraryName() const override { return "kxlib_fr4"; }
};

// The unit's own entry: loaded by a uses clause.
void Registerkxlib_fr4ByUses();

}  // namespace kx

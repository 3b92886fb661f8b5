// Import unit of the number routines (kxlib_math.h) for scripts.
#pragma once

#include "script/library.h"

namespace kx {

class TatKXLIB_MATHLibrary : public script::TatScripterLibrary {
 public:
  using TatScripterLibrary::TatScripterLibrary;
  void Init() override;
  std::string LibraryName() const override { return "KXLIB_MATH"; }
};

// The unit's own entry: loaded by a uses clause.
void RegisterKXLIB_MATHByUses();

}  // namespace kx

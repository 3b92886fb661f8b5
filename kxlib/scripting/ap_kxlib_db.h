// ap_KXLIB_DB: the import unit that offers the dataset routines of KXLIB_DB
// to scripts by their bare names. Every dataset argument must be a live
// TDataSet handle and every form a form object; nil or another class stops
// the script before the routine is called.
#pragma once

#include <string>

#include "script/library.h"

namespace kx {

class TatKXLIB_DBLibrary : public script::TatScripterLibrary {
 public:
  using TatScripterLibrary::TatScripterLibrary;
  void Init() override;
  std::string LibraryName() const override { return "KXLIB_DB"; }
};

// The unit's own entry: loaded by a uses clause.
void RegisterKXLIB_DBByUses();

}  // namespace kx

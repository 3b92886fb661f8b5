// Import unit of the string library (Parts of KXLIB_STR) for scripts.
#pragma once

#include "script/library.h"

namespace kx {

// What bw needs of a visual control; the Qt target hosts its controls as one.
class ScriptControl {
 public:
  virtual ~ScriptControl() = default;
  virtual bool Visible() const = 0;
  virtual int Width() const = 0;
};

class TatKXLIB_STRLibrary : public script::TatScripterLibrary {
 public:
  using TatScripterLibrary::TatScripterLibrary;
  void Init() override;
  std::string LibraryName() const override { return "KXLIB_STR"; }
};

// The unit's own entry: loaded by a uses clause.
void RegisterKXLIB_STRByUses();

}  // namespace kx

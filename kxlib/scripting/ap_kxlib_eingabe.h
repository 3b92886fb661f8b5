// Import unit of the input dialogs (KXLIB_Eingabe) for scripts. The dialogs
// are reached only through kx::Ui(), so the unit stays free of Qt; without
// window hooks every dialog is cancelled and ModalerDialog stays nil.
#pragma once

#include "script/library.h"

namespace kx {

class TatKXLIB_EingabeLibrary : public script::TatScripterLibrary {
 public:
  using TatScripterLibrary::TatScripterLibrary;
  void Init() override;
  std::string LibraryName() const override { return "KXLIB_Eingabe"; }

 private:
  // The dialog last handed out; its handle is dropped once it is gone, so a
  // later dialog at the same address gets a fresh one.
  const void* handedOut_ = nullptr;
};

// The unit's own entry: loaded by a uses clause.
void RegisterKXLIB_EingabeByUses();

}  // namespace kx

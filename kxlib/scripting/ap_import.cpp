// The registry order: each import unit's by-uses entry, then the platform's
// run-time imports and the in-house libraries as automatic, so every engine
// loads them and a uses clause naming one finds its first entry.
#include "kxlib/scripting/ap_import.h"

#include "kxlib/scripting/ap_db_import.h"
#include "kxlib/scripting/ap_kxlib_db.h"
#include "kxlib/scripting/ap_kxlib_eingabe.h"
#include "kxlib/scripting/ap_kxlib_fr4.h"
#include "kxlib/scripting/ap_kxlib_ini.h"
#include "kxlib/scripting/ap_kxlib_math.h"
#include "kxlib/scripting/ap_kxlib_msg.h"
#include "kxlib/scripting/ap_kxlib_str.h"
#include "kxlib/scripting/script_support_registry.h"

namespace kx {

void ap_ImportKXImport() {
  using script::LibraryLoadMode;
  RegisterKXLIB_INIByUses();
  RegisterKXLIB_DBByUses();
  RegisterKXLIB_STRByUses();
  RegisterKXLIB_MATHByUses();
  Registerkxlib_msgByUses();
  RegisterKXLIB_EingabeByUses();
  Registerkxlib_fr4ByUses();

  script::RegisterPlatformImports();
  InstallDBImport();  // the DB import in place of the platform's placeholder
  RegisterKXLibrary<TatKXLIB_INILibrary>("TatKXLIB_INILibrary", LibraryLoadMode::Automatic);
  RegisterKXLibrary<TatKXLIB_DBLibrary>("TatKXLIB_DBLibrary", LibraryLoadMode::Automatic);
  RegisterKXLibrary<TatKXLIB_STRLibrary>("TatKXLIB_STRLibrary", LibraryLoadMode::Automatic);
  RegisterKXLibrary<TatKXLIB_MATHLibrary>("TatKXLIB_MATHLibrary", LibraryLoadMode::Automatic);
  RegisterKXLibrary<Tatkxlib_msgLibrary>("Tatkxlib_msgLibrary", LibraryLoadMode::Automatic);
  RegisterKXLibrary<TatKXLIB_EingabeLibrary>("TatKXLIB_EingabeLibrary", LibraryLoadMode::Automatic);
  RegisterKXLibrary<Tatkxlib_fr4Library>("Tatkxlib_fr4Library", LibraryLoadMode::Automatic);
}

}  // namespace kx

// The class Tkxdm as scripts see the data module (the named object KXDM):
// read-only members for the four tables and five queries, which are the
// same handles as the named datasets of those names, and the methods
// T_Test, F_Test and AnzeigeformateSetzen.
#pragma once

#include "app/core/kxdm.h"
#include "kxlib/scripting/script_host.h"
#include "script/engine.h"

namespace station {

// Appends the automatic library that defines the class Tkxdm; main() calls
// it after the in-house imports, before the script host is made.
void RegisterKxdmScriptClass();

// The data module as a program-owned object of class Tkxdm in engine, to
// be named KXDM (the same module always gives the same handle).
script::ObjectRef HostKxdm(script::PascalEngine& engine, Tkxdm& module);

// Makes the data module known to host's scripts: KXDM, then the seven
// datasets under their names (Messwerte, Auftraege, Zuendungen,
// KeineZuendung, Bewertung, Regelstufen, MWSortiert), whose pending insert or
// edit a failing routine cancels.
void HostKxdmAndDataSets(kx::KXLIB_ScriptHost& host, Tkxdm& module);

}  // namespace station

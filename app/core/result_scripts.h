// The results frame's calls into the installation's scripts: the order's
// evaluation script "Bewertung_<Berechnung>" with its routine "Bewerten" and
// the print script "Drucken" with "Ergebnis", and the reopening of the
// evaluation queries around them. The frame keeps the button, the timer and
// the axes; what runs and in which order is here.
//
//   Bewerten: script missing -> "Bewertungsscript nicht gefunden" (message
//     window), the queries reopened
//   else: queries reopened (the script reads the current grouped rows)
//     -> "Bewerten" run (a compile or run error is passed on)
//     -> in every case the queries reopened again (then the error passed on)
#pragma once

#include <string>

#include "app/core/kxdm.h"
#include "kxlib/scripting/script_host.h"

namespace station {

// Closes and opens, each in turn, Bewertung, Regelstufen, MWSortiert,
// Zuendungen and KeineZuendung.
void AbfragenNeuOeffnen(Tkxdm& dm);

// The evaluation script of the current order: Scriptspath + "/Bewertung_" +
// Berechnung + ".psc"; empty when missing or not a plain name.
std::string BewertungsScript(Tkxdm& dm);

// One evaluation as diagrammed above. True when the script ran to its end,
// false when it is missing; a compile or run error is passed on after the
// queries were reopened.
bool BewertungAusfuehren(Tkxdm& dm, kx::KXLIB_ScriptHost& host);

// Runs "Ergebnis" of "Drucken.psc"; nothing (false) without the file. A
// compile or run error is passed on.
bool DruckenAusfuehren(kx::KXLIB_ScriptHost& host);

}  // namespace station

// The evaluation and the print script of the results frame.
#include "app/core/result_scripts.h"

#include <exception>

#include "kxlib/base/ui_hooks.h"

namespace station {

void AbfragenNeuOeffnen(Tkxdm& dm) {
  for (ds::TDataSet* query : {static_cast<ds::TDataSet*>(&dm.Bewertung), static_cast<ds::TDataSet*>(&dm.Regelstufen),
                              static_cast<ds::TDataSet*>(&dm.MWSortiert), static_cast<ds::TDataSet*>(&dm.Zuendungen),
                              static_cast<ds::TDataSet*>(&dm.KeineZuendung)}) {
    query->Close();
    query->Open();
  }
}

std::string BewertungsScript(Tkxdm& dm) {
  return kx::ResolveScriptFile("Bewertung_" + dm.Auftraege.FieldByName("Berechnung").AsString());
}

bool BewertungAusfuehren(Tkxdm& dm, kx::KXLIB_ScriptHost& host) {
  const std::string path = BewertungsScript(dm);
  if (path.empty()) {
    kx::Ui().error("Bewertungsscript nicht gefunden");
    AbfragenNeuOeffnen(dm);
    return false;
  }
  // The script reads the grouped rows as the shots stand now.
  AbfragenNeuOeffnen(dm);
  try {
    host.CallScriptRoutine(path, "Bewerten");
  } catch (...) {
    try {
      AbfragenNeuOeffnen(dm);
    } catch (const std::exception&) {
      // The script's own error is the one reported.
    }
    throw;
  }
  AbfragenNeuOeffnen(dm);
  return true;
}

bool DruckenAusfuehren(kx::KXLIB_ScriptHost& host) {
  const std::string path = kx::ResolveScriptFile("Drucken");
  if (path.empty()) return false;
  host.CallScriptRoutine(path, "Ergebnis");
  return true;
}

}  // namespace station

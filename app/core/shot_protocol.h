// The control-script protocol of one shot, below the test frame: the
// order's control script "Steuerung_<Methode>" prepares the shot record,
// the operator measures it in a dialog the caller supplies, the result is
// stored into that record and the script decides whether the series has
// ended. The prepared record is always the one found by its Messunglfdnr,
// never "the last record".
//
//   start (F2/F3)
//     |-- newest shot of the order unfinished --> Info, that shot is the
//     |                                           prepared one (no script)
//     '-- else PREPARING: mark := highest Messunglfdnr of the order;
//           run "Messungvorbereiten"
//             false / error / no new record of the order
//               --> shots above mark deleted, message (error passed on)
//               --> NOT PREPARED (no dialog)
//             true with a new record --> prepared := newest shot above mark
//   MEASURING: the dialog on the prepared record (current in Messwerte)
//     Cancel --> prepared record deleted --> CANCELLED
//     OK     --> STORING: the record edited and posted (a failed post is
//                cancelled and shown), the five queries reopened,
//                "MessreiheBeenden" run --> STORED
//
// Messwerte is open throughout (a closed table raises the framework's
// error). Texts go to the message window (fehlermeldung); a failure while a routine
// runs is passed on after the clean-up (the script host has already
// cancelled the datasets' pending changes).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "app/core/kxdm.h"
#include "kxlib/scripting/script_host.h"

namespace station {

// The shot record the dialog's result goes into.
struct PreparedShot {
  std::int32_t Messunglfdnr = 0;  // the record's key
  std::int32_t Messwertnr = 0;    // its shot number
  bool Repeated = false;          // an unfinished shot measured again
};

// The values an OK of a measuring dialog gives.
struct ShotResult {
  std::int32_t Gezuendet = 0;  // 1 fired, 0 not
  double Zuendverzoegerung = 0;
  double Zuenderwiderstand = 0;         // before firing
  double Zuenderwiderstandnachher = 0;  // after firing
};

// Opens the automatic or the manual measuring dialog for the prepared shot
// (the current record of Messwerte) and returns its values on OK, none on
// any other end.
using ShotDialog = std::function<std::optional<ShotResult>(const PreparedShot&)>;

// How a shot ended.
enum class ShotOutcome {
  NotPrepared,  // no record prepared, no dialog opened
  Cancelled,    // the dialog did not end with OK; the prepared record is deleted
  Stored,       // the result is stored and the end routine has run
};

// The control script of the current order: Scriptspath + "/Steuerung_" +
// Methode + ".psc"; empty when missing or Methode is not a plain name.
std::string SteuerungScript(Tkxdm& dm);

// Runs "Messungvorbereiten" of the control script and returns the
// Messunglfdnr of the record it prepared: the newest new record of the
// current order. A missing script, a compile error, a false result or no
// new record shows its message and gives none; then, and when the routine
// raises (passed on), the records the call appended to the order are
// deleted. A pending insert or edit of Messwerte after true is posted.
std::optional<std::int32_t> MessungVorbereitenAufrufen(Tkxdm& dm, kx::KXLIB_ScriptHost& host);

// Stores the result into the shot with this Messunglfdnr (nothing at all
// when the order has no such shot): Zeit now and the four values, posted;
// a failed post is cancelled and shown. Then reopens Zuendungen,
// KeineZuendung, Bewertung, Regelstufen and MWSortiert (all closed, then
// opened in that order) and runs "MessreiheBeenden"; a missing script, a
// compile error or a false result shows its message, a failure while the
// routine runs is passed on.
void MesswertSpeichern(Tkxdm& dm, kx::KXLIB_ScriptHost& host, std::int32_t messunglfdnr, const ShotResult& result);

// One shot as F2 and F3 start it (see the diagram above). The prepared
// record is current in Messwerte while the dialog runs. A dialog that
// raises leaves the record as an unfinished shot (the device may have
// fired), so the next start measures it again.
ShotOutcome MessungDurchfuehren(Tkxdm& dm, kx::KXLIB_ScriptHost& host, const ShotDialog& dialog);

}  // namespace station

// The control-script protocol of one shot; see shot_protocol.h.
#include "app/core/shot_protocol.h"

#include <exception>
#include <string>

#include "app/core/order_close.h"
#include "app/core/order_evaluation.h"
#include "app/core/shot_records.h"
#include "app/core/station_layout.h"
#include "kxlib/base/ui_hooks.h"
#include "rtl/datetime.h"
#include "rtl/variant.h"
#include "script/errors.h"

namespace station {

namespace {

// Takes one shot of the current order from its start to the stored result. MessungDurchfuehren
// picks up the newest shot if it is unfinished, or else lets the control script append one, and
// hands it to the dialog; the record is then deleted or goes to MesswertSpeichern. The script
// works on the same tables and may move them, so the order key and the highest shot key are taken
// before it runs and records are found again by key afterwards. The evaluation queries are
// reopened between storing and the end routine.
constexpr const char* kProtocolPrepare = "Messungvorbereiten";
constexpr const char* kProtocolEnd = "MessreiheBeenden";
constexpr const char* kProtocolScriptMissing = "Pruefsteuerung-Script nicht gefunden";

// "(Steuerung_<Methode>> <routine>)", the tail of the protocol's messages.
std::string ProtocolTag(Tkxdm& dm, const char* routine) {
  return "(Steuerung_" + dm.Auftraege.FieldByName("Methode").AsString() + "> " + routine + ")";
}

// Runs a routine of the control script; its boolean result, or none after
// a compile error (shown). A failure while it runs is passed on.
std::optional<bool> RunProtocolRoutine(Tkxdm& dm, kx::KXLIB_ScriptHost& host, const std::string& path,
                                       const char* routine) {
  // Built before the run, while the order table still stands on this order: ProtocolTag reads
  // Methode from the current record, which the script may change.
  const std::string compileText = "Messungprogramm konnte nicht compiliert werden. " + ProtocolTag(dm, routine);
  try {
    const script::Value result = host.CallScriptRoutine(path, routine);
    if (!host.PascalScripter().Compiled()) {
      kx::Ui().error(compileText);
      return std::nullopt;
    }
    return result.ToBool();
  } catch (const script::EScriptCompileError& e) {
    kx::Ui().error(compileText + "<BR>" + e.what());
    return std::nullopt;
  }
}

// Puts the order table back on the order the shot belongs to (a script may
// have moved it).
void BackToOrder(Tkxdm& dm, const OrderKey& order) {
  if (CurrentOrderKey(dm.Auftraege) == order) return;
  dm.Auftraege.Locate(kOrderKeyFields, {rtl::Variant(order.Auftragsnr), rtl::Variant(order.AuftragSuffix)}, {});
}

// Drops what a failed preparation left: the order's records above mark.
void DropPreparation(Tkxdm& dm, const OrderKey& order, std::int32_t mark) {
  CancelPendingQuietly(dm.Messwerte);
  // The move back must precede the delete: DeleteShotsAbove sees only the current order's shots,
  // so on another order it would delete that order's records above mark.
  BackToOrder(dm, order);
  DeleteShotsAbove(dm.Messwerte, mark);
}

void ReopenEvaluationQueries(Tkxdm& dm) {
  ds::TDataSet* const queries[] = {&dm.Zuendungen, &dm.KeineZuendung, &dm.Bewertung, &dm.Regelstufen,
                                   &dm.MWSortiert};
  for (ds::TDataSet* q : queries) q->Close();
  for (ds::TDataSet* q : queries) q->Open();
}

}  // namespace

std::string SteuerungScript(Tkxdm& dm) {
  return kx::ResolveScriptFile("Steuerung_" + dm.Auftraege.FieldByName("Methode").AsString());
}

std::optional<std::int32_t> MessungVorbereitenAufrufen(Tkxdm& dm, kx::KXLIB_ScriptHost& host) {
  const std::string path = SteuerungScript(dm);
  if (path.empty()) {
    kx::Ui().error(kProtocolScriptMissing);
    return std::nullopt;
  }
  const OrderKey order = CurrentOrderKey(dm.Auftraege);
  // With keys 12 and 17 the mark is 17: a record the script adds as 18 is new, and a clean-up
  // leaves 12 and 17 alone. An order without shots gives 0.
  const std::int32_t mark = HighestShotKey(dm.Messwerte);
  std::optional<bool> prepared;
  try {
    prepared = RunProtocolRoutine(dm, host, path, kProtocolPrepare);
    if (prepared == std::optional<bool>(true)) {
      // Posts a record the script left pending while still inside the try, so a refused post also
      // leads to the clean-up.
      dm.Messwerte.CheckBrowseMode();
      BackToOrder(dm, order);
    }
  } catch (...) {
    try {
      DropPreparation(dm, order, mark);
    } catch (const std::exception&) {
      // The routine's own failure is the one reported.
    }
    // The inner handler has ended here, so this rethrows the routine's own exception even when the
    // clean-up failed too.
    throw;
  }
  if (!prepared) return std::nullopt;
  if (*prepared) {
    const std::optional<ShotInfo> newest = NewestShot(dm.Messwerte);
    // A true result alone is not enough: without the comparison, a script that appended nothing
    // would hand out an old shot, whose values the dialog's result would then overwrite.
    if (newest && newest->Messunglfdnr > mark && LocateShot(dm.Messwerte, newest->Messunglfdnr))
      return newest->Messunglfdnr;
  }
  DropPreparation(dm, order, mark);
  kx::Ui().error("Messung konnte nicht vorbereitet werden. " + ProtocolTag(dm, kProtocolPrepare));
  return std::nullopt;
}

void MesswertSpeichern(Tkxdm& dm, kx::KXLIB_ScriptHost& host, std::int32_t messunglfdnr, const ShotResult& result) {
  ds::TDataSet& shots = dm.Messwerte;
  if (!shots.Active() || !LocateShot(shots, messunglfdnr)) return;
  ds::TDataSet& order = dm.Auftraege;
  bool cleared = false;  // the order's evaluation goes with the shot's change
  try {
    cleared = EvaluationVerwerfen(order);
    shots.Edit();
    shots.FieldByName("Zeit").SetAsDateTime(rtl::Now());
    shots.FieldByName("Zuendergebnis").SetAsInteger(result.Gezuendet);
    shots.FieldByName("Zuenderwiderstand").SetAsFloat(result.Zuenderwiderstand);
    shots.FieldByName("Zuenderwiderstandnachher").SetAsFloat(result.Zuenderwiderstandnachher);
    shots.FieldByName("Zuendverzoegerung").SetAsFloat(result.Zuendverzoegerung);
    shots.Post();
    // The order follows only once the shot is posted; when the shot's post fails, the handler
    // cancels both changes.
    if (cleared) order.Post();
  } catch (const std::exception& e) {
    CancelPendingQuietly(shots);
    if (cleared) CancelPendingQuietly(order);
    kx::Ui().error(e.what());
  }
  ReopenEvaluationQueries(dm);
  const std::string path = SteuerungScript(dm);
  if (path.empty()) {
    kx::Ui().error(kProtocolScriptMissing);
    return;
  }
  // No value means the compile error was already shown, so only an explicit false gets this
  // message.
  if (RunProtocolRoutine(dm, host, path, kProtocolEnd) == std::optional<bool>(false))
    kx::Ui().error("Ende der Messreihe konnte nicht \xFC" "berpr\xFC" "ft werden. " + ProtocolTag(dm, kProtocolEnd));
}

ShotOutcome MessungDurchfuehren(Tkxdm& dm, kx::KXLIB_ScriptHost& host, const ShotDialog& dialog) {
  ds::TDataSet& shots = dm.Messwerte;
  PreparedShot shot;
  const std::optional<ShotInfo> newest = NewestShot(shots);
  if (newest && newest->Unfinished && LocateShot(shots, newest->Messunglfdnr)) {
    kx::Ui().info("Messung " + std::to_string(newest->Messwertnr) + " wurde nicht abgeschlossen und wird wiederholt.");
    shot = {newest->Messunglfdnr, newest->Messwertnr, true};
  } else {
    const std::optional<std::int32_t> prepared = MessungVorbereitenAufrufen(dm, host);
    if (!prepared) return ShotOutcome::NotPrepared;
    shot = {*prepared, shots.FieldByName("Messwertnr").AsInteger(), false};
  }
  const std::optional<ShotResult> result = dialog(shot);
  if (!result) {
    // The dialog may have moved the table, so the record is located again; otherwise the delete
    // would hit whichever shot is current.
    if (LocateShot(shots, shot.Messunglfdnr)) shots.Delete();
    return ShotOutcome::Cancelled;
  }
  MesswertSpeichern(dm, host, shot.Messunglfdnr, *result);
  return ShotOutcome::Stored;
}

}  // namespace station

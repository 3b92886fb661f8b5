// The shot chart's "switch" and "löschen"; see shot_chart_steps.h.
#include "app/core/shot_chart_steps.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <optional>
#include <vector>

#include "app/core/order_evaluation.h"
#include "app/core/order_units.h"
#include "app/core/shot_records.h"
#include "kxlib/start/rights.h"
#include "rtl/variant.h"

namespace station {

namespace {

constexpr const char* kChartRight = "Loeschen";

// Shots and firing queries shown again: Messwerte closed and opened on the
// shot numbered nr (else on the last), Zuendungen and KeineZuendung reopened.
void ReopenChartData(Tkxdm& dm, std::optional<std::int32_t> nr) {
  dm.Messwerte.Close();
  dm.Messwerte.Open();
  if (!nr || !dm.Messwerte.Locate("Messwertnr", {rtl::Variant(*nr)}, {})) dm.Messwerte.Last();
  dm.MesswerteAfterDelete(dm.Messwerte);
}

// Gives the shots numbered above n the numbers n, n+1, ... in the order of
// their numbers (equal numbers in append order).
void RenumberShotsAbove(ds::TDataSet& shots, std::int32_t n) {
  std::vector<ShotInfo> later = OrderShots(shots);
  std::erase_if(later, [n](const ShotInfo& s) { return s.Messwertnr <= n; });
  std::sort(later.begin(), later.end(), [](const ShotInfo& a, const ShotInfo& b) {
    return a.Messwertnr != b.Messwertnr ? a.Messwertnr < b.Messwertnr : a.Messunglfdnr < b.Messunglfdnr;
  });
  std::int32_t next = n;
  for (const ShotInfo& s : later) {
    if (!LocateShot(shots, s.Messunglfdnr)) continue;
    shots.Edit();
    shots.FieldByName("Messwertnr").SetAsInteger(next++);
    shots.Post();
  }
}

}  // namespace

bool ZuendergebnisUmschalten(Tkxdm& dm, bool& bewertungNoetig) {
  ds::TDataSet& shots = dm.Messwerte;
  if (!shots.Active() || shots.IsEmpty()) return false;
  if (!kx::RechteAnfordern(kChartRight)) return false;
  bewertungNoetig = true;
  ds::TDataSet& order = dm.Auftraege;
  bool cleared = false;  // the order's evaluation goes with the shot's change
  try {
    cleared = EvaluationVerwerfen(order);
    shots.Edit();
    ds::TField& fired = shots.FieldByName("Zuendergebnis");
    fired.SetAsInteger(fired.AsInteger() <= 0 ? 1 : 0);
    shots.Post();
    if (cleared) order.Post();
  } catch (...) {
    CancelPendingQuietly(shots);
    if (cleared) CancelPendingQuietly(order);
    throw;
  }
  dm.MesswerteAfterDelete(shots);
  return true;
}

bool MesswertLoeschen(Tkxdm& dm, bool& bewertungNoetig) {
  ds::TDataSet& shots = dm.Messwerte;
  ds::TDataSet& order = dm.Auftraege;
  if (!shots.Active() || shots.IsEmpty()) return false;
  if (!kx::RechteAnfordern(kChartRight)) return false;
  bewertungNoetig = true;
  if (!GeregelteGroesse(order)) {
    ReopenChartData(dm, std::nullopt);
    return true;
  }
  const std::int32_t n = shots.FieldByName("Messwertnr").AsInteger();
  try {
    order.Edit();
    EvaluationVerwerfen(order);
    shots.Delete();
    RenumberShotsAbove(shots, n);
    const std::int32_t count = shots.RecordCount();
    order.FieldByName("Abgeschlossen").SetAsInteger(count >= order.FieldByName("AnzahlPrueflinge").AsInteger() ? 1 : 0);
    order.Post();
  } catch (...) {
    CancelPendingQuietly(shots);
    CancelPendingQuietly(order);
    try {
      ReopenChartData(dm, n);
    } catch (const std::exception&) {
      // The step's own failure is the one reported.
    }
    throw;
  }
  ReopenChartData(dm, n);
  return true;
}

}  // namespace station

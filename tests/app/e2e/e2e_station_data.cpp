// The data module over a program folder; its shots follow the order through
// the module's master link, and a plain table without a master counts the
// working shot rows, orphans included.
#include "tests/app/e2e/e2e_station_data.h"

#include <algorithm>
#include <memory>

#include "app/core/kxdm.h"
#include "app/core/station_layout.h"
#include "db/access/access_state.h"
#include "db/access/ulvo_table.h"
#include "db/storage/engine_state.h"
#include "kxlib/base/kx_state.h"
#include "kxlib/start/kxinit.h"
#include "rtl/encoding.h"
#include "rtl/rtl_state.h"
#include "rtl/variant.h"
#include "script/script_state.h"

namespace e2etest {

namespace {

void E2eResetLibraryState() {
  db::ResetState();
  script::ResetState();
  kx::ResetState();
  rtl::ResetState();
}

// Keeps a null field apart from a stored 0, which AsFloat alone would not show.
std::optional<double> E2eNumber(ds::TDataSet& data, const char* field) {
  ds::TField& f = data.FieldByName(field);
  if (f.IsNull()) return std::nullopt;
  return f.AsFloat();
}

std::optional<E2eOrder> E2eReadOrder(ds::TDataSet& orders, ds::TDataSet& shots, const std::string& number) {
  // Opens only what is still closed, so it works whether or not the module has already opened its
  // tables.
  if (!orders.Active()) orders.Open();
  if (!shots.Active()) shots.Open();
  // Locate also places the orders' cursor on the match. It has to come before the loop over the
  // shots, which follow the current order through the master link.
  if (!orders.Locate(station::kOrderKeyFields, {rtl::Variant(number), rtl::Variant(std::string("1"))}, {}))
    return std::nullopt;
  E2eOrder order;
  order.Xq = E2eNumber(orders, "Xq");
  order.XMinTest = E2eNumber(orders, "XMin_Test");
  order.XMaxTest = E2eNumber(orders, "XMax_Test");
  order.Startwert = orders.FieldByName("Startwert").AsFloat();
  order.Schrittweite = orders.FieldByName("Schrittweite").AsFloat();
  // The field's text is converted from Windows-1252, so the tests can compare it with UTF-8
  // literals.
  order.BewertetNach = rtl::cp1252ToUtf8(orders.FieldByName("BewertetNach").AsString());
  order.Abgeschlossen = orders.FieldByName("Abgeschlossen").AsInteger();
  for (shots.First(); !shots.Eof(); shots.Next()) {
    E2eShot shot;
    shot.Messwertnr = shots.FieldByName("Messwertnr").AsInteger();
    shot.Regelstufe = shots.FieldByName("Regelstufe").AsInteger();
    shot.Regelparameter = shots.FieldByName("Regelparameter").AsFloat();
    // A null result leaves the optional empty: a shot fired but cut off before its result was
    // stored reads as none, not as 0, which stands for an igniter that did not fire.
    if (!shots.FieldByName("Zuendergebnis").IsNull()) shot.Zuendergebnis = shots.FieldByName("Zuendergebnis").AsInteger();
    shot.Zuenderwiderstand = shots.FieldByName("Zuenderwiderstand").AsFloat();
    order.Shots.push_back(shot);
  }
  // The tests index shots by position, Shots[12] being shot 13, so the order must not depend on
  // how the table delivers its rows.
  std::sort(order.Shots.begin(), order.Shots.end(),
            [](const E2eShot& a, const E2eShot& b) { return a.Messwertnr < b.Messwertnr; });
  return order;
}

// Scans the whole table and compares the order number alone, without the "1" suffix. After a move
// into the archive the count must be 0; shot rows left without their order would still be counted
// here.
int E2eCountShotRows(const std::string& number) {
  db::TUlvoTable table;
  table.SetDatabaseName("KTVDB");
  table.SetTableName(station::kShotTable);
  table.Open();
  int rows = 0;
  for (table.First(); !table.Eof(); table.Next())
    if (table.FieldByName("Auftragsnr").AsString() == number) ++rows;
  table.Close();
  return rows;
}

}  // namespace

E2eStationData ReadStation(const std::filesystem::path& folder, const std::string& number) {
  E2eResetLibraryState();
  db::dnInitEngine();
  E2eStationData data;
  try {
    kx::InitProgramFolder("/opt/station/STATION", folder.string());
    // Held by pointer so that it can be destroyed before the engine shuts down: by the reset
    // below, or by unwinding before the catch block runs.
    auto dm = std::make_unique<station::Tkxdm>();
    data.Working = E2eReadOrder(dm->Auftraege, dm->Messwerte, number);
    data.Archive = E2eReadOrder(dm->ArchivAuftraege, dm->Archivmesswerte, number);
    data.WorkingShotRows = E2eCountShotRows(number);
    dm.reset();
  } catch (...) {
    // Same clean-up as on the normal path, so a failed read leaves no engine or library state
    // behind for the next ReadStation in this process.
    db::dnDoneEngine();
    E2eResetLibraryState();
    throw;
  }
  db::dnDoneEngine();
  E2eResetLibraryState();
  return data;
}

}  // namespace e2etest

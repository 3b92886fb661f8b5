// Deleting and archiving an order; see order_removal.h.
#include "app/core/order_removal.h"

#include <exception>
#include <string>
#include <vector>

#include "app/core/order_close.h"
#include "app/core/order_units.h"
#include "app/core/station_layout.h"
#include "kxlib/base/ui_hooks.h"
#include "kxlib/db/kxlib_db.h"
#include "kxlib/start/rights.h"
#include "rtl/variant.h"

namespace station {

namespace {

constexpr const char* kRight = "Loeschen";

std::vector<rtl::Variant> KeyValues(const OrderKey& key) {
  return {rtl::Variant(key.Auftragsnr), rtl::Variant(key.AuftragSuffix)};
}

// Deletes every record of dataSet whose order key is `key`.
void DeleteShots(ds::TDataSet& shots, const OrderKey& key) {
  const std::vector<rtl::Variant> values = KeyValues(key);
  while (shots.Locate(kOrderKeyFields, values, {})) shots.Delete();
}

void CancelPending(ds::TDataSet& dataSet) {
  try {
    if (InEditOrInsert(dataSet)) dataSet.Cancel();
  } catch (const std::exception&) {
  }
}

// Steps before anything in the working database changes: an archived
// order of the same key replaced, the order and its shots copied.
void CopyIntoArchive(ds::TDataSet& auftraege, ds::TDataSet& messwerte, ds::TDataSet& archivAuftraege,
                     ds::TDataSet& archivMesswerte) {
  const OrderKey key = CurrentOrderKey(auftraege);
  archivAuftraege.Open();
  archivMesswerte.Open();
  // The archive's key index ignores case, so does the search for the old copy.
  if (archivAuftraege.Locate(kOrderKeyFields, KeyValues(key), ds::TLocateOptions{ds::loCaseInsensitive})) {
    DeleteShots(archivMesswerte, CurrentOrderKey(archivAuftraege));
    archivAuftraege.Delete();
    archivAuftraege.Close();
    archivAuftraege.Open();
  }
  kx::SatzVonNachKopieren(auftraege, archivAuftraege, true, true);
  messwerte.Open();
  messwerte.First();
  while (!messwerte.Eof()) {
    kx::SatzVonNachKopieren(messwerte, archivMesswerte, true, true);
    messwerte.Next();
  }
}

}  // namespace

bool AuftragLoeschen(ds::TDataSet& auftraege, ds::TDataSet& messwerte) {
  if (!kx::RechteAnfordern(kRight)) return false;
  if (!kx::Ui().deletePrompt("Auftrag l\xF6schen?")) return false;
  messwerte.Open();
  DeleteShots(messwerte, CurrentOrderKey(auftraege));
  auftraege.Delete();
  auftraege.Close();
  auftraege.Open();
  messwerte.Close();
  messwerte.Open();
  return true;
}

bool AuftragArchivieren(ds::TDataSet& auftraege, ds::TDataSet& messwerte, ds::TDataSet& archivAuftraege,
                        ds::TDataSet& archivMesswerte) {
  if (!kx::RechteAnfordern(kRight)) return false;
  if (!kx::Ui().deletePrompt("Auftrag in das Archiv verschieben?")) return false;
  try {
    CopyIntoArchive(auftraege, messwerte, archivAuftraege, archivMesswerte);
  } catch (const std::exception& e) {
    CancelPending(archivMesswerte);
    CancelPending(archivAuftraege);
    kx::Ui().error(std::string("Auftrag konnte nicht archiviert werden: ") + e.what());
    return false;
  }
  return AuftragLoeschen(auftraege, messwerte);
}

}  // namespace station

// The close rules of the order editor; see order_close.h.
#include "app/core/order_close.h"

#include <array>
#include <exception>
#include <string_view>

#include "app/core/order_units.h"
#include "kxlib/base/ui_hooks.h"
#include "rtl/strutils.h"

namespace station {

namespace {

// Decides whether the order editor may close and settles the record it leaves behind.
// AuftragCloseQuery runs the checks of PruefeAuftrag, posts the record and returns its key;
// AuftragEditorSchliessen later takes such a key, or the one EditedOrderKey gave at the opening,
// to recognise the editor's own order. All of them work on the current record of the dataset
// passed in, so its position and mode carry over from call to call.
bool EmptyAfterTrim(ds::TDataSet& auftraege, const char* name) {
  return rtl::Trim(auftraege.FieldByName(name).AsString()).empty();
}

// The engine's refusal of a post whose unique key another record holds.
bool IsKeyViolation(const std::exception& error) {
  // Recognised by its wording alone; an error phrased differently is shown as its plain text
  // instead.
  return std::string_view(error.what()).find(" - key violation.") != std::string_view::npos;
}

// A failed cancel is swallowed and may leave the record in its mode, so the caller has to check
// the state afterwards.
void CancelQuietly(ds::TDataSet& dataSet) {
  try {
    if (InEditOrInsert(dataSet)) dataSet.Cancel();
  } catch (const std::exception&) {
  }
}

}  // namespace

OrderKey CurrentOrderKey(ds::TDataSet& auftraege) {
  return {auftraege.FieldByName("Auftragsnr").AsString(), auftraege.FieldByName("AuftragSuffix").AsString()};
}

std::optional<OrderKey> EditedOrderKey(ds::TDataSet& auftraege) {
  const ds::TDataSetState state = auftraege.State();
  if (state != ds::dsBrowse && state != ds::dsEdit) return std::nullopt;
  if (auftraege.IsEmpty()) return std::nullopt;
  return CurrentOrderKey(auftraege);
}

std::optional<CloseCheck> PruefeAuftrag(ds::TDataSet& auftraege) {
  if (EmptyAfterTrim(auftraege, "Temperatur")) return CloseCheck{"Bitte eine Temperatur eingeben.", "EditTemperatur"};
  // The capacity is demanded only when voltage is regulated and RegelungKondensator is exactly 1.
  const bool capacitor = auftraege.FieldByName("RegelungSpannung").AsInteger() > 0 &&
                         auftraege.FieldByName("RegelungKondensator").AsInteger() == 1;
  if (capacitor && EmptyAfterTrim(auftraege, "Kapazitaet"))
    return CloseCheck{"Bitte eine Kapazitaet eingeben.", "EditKapazitaet"};
  // Also catches a step left empty or at the default 0, since a null field reads as 0. A step of
  // 0.0001 itself passes.
  if (auftraege.FieldByName("Schrittweite").AsFloat() < 0.0001)
    return CloseCheck{"Bitte \xFC" "berpr\xFC" "fen Sie die Einstellung f\xFCr die Schrittweite.", "editschrittweite"};
  if (EmptyAfterTrim(auftraege, "AuftragSuffix"))
    return CloseCheck{"Bitte einen Auftrags-Suffix eingeben.", "Editauftragsuffix"};
  if (EmptyAfterTrim(auftraege, "Auftragsnr"))
    return CloseCheck{"Bitte eine Auftragsbezeichnung eingeben.", "EditAuftragsnr"};
  return std::nullopt;
}

CloseQueryResult AuftragCloseQuery(ds::TDataSet& auftraege) {
  CloseQueryResult result;
  if (const std::optional<CloseCheck> failed = PruefeAuftrag(auftraege)) {
    kx::Ui().notice(failed->Message);
    result.Focus = failed->Focus;
    return result;
  }
  // In browse mode there is nothing to post; the checks have still run and the key is returned.
  if (InEditOrInsert(auftraege)) {
    try {
      auftraege.Post();
    } catch (const std::exception& e) {
      if (IsKeyViolation(e)) {
        // The failed post left the typed values in the record, so this is the key the user
        // entered, for example 4711 and 1 for the message about 4711/1.
        const OrderKey key = CurrentOrderKey(auftraege);
        kx::Ui().notice("Ein Auftrag " + key.Auftragsnr + "/" + key.AuftragSuffix + " existiert bereits.");
        result.Focus = "EditAuftragsnr";
      } else {
        kx::Ui().notice(e.what());
      }
      return result;
    }
  }
  result.CanClose = true;
  result.Posted = CurrentOrderKey(auftraege);
  return result;
}

void AuftragEditorSchliessen(ds::TDataSet& auftraege, ds::TDataSet& messwerte, const std::optional<OrderKey>& own) {
  CancelQuietly(auftraege);
  // Cancelling an insert makes another record current, and the key comparison keeps that one from
  // being changed. The state is tested before any field is read.
  if (!own || auftraege.State() != ds::dsBrowse || auftraege.IsEmpty() || CurrentOrderKey(auftraege) != *own) return;
  try {
    // With AnzahlPrueflinge 20, the 20th shot gives 1 and 19 shots give 0. The count is right only
    // while messwerte follows auftraege.
    const int done = messwerte.RecordCount() >= auftraege.FieldByName("AnzahlPrueflinge").AsInteger() ? 1 : 0;
    ds::TField& flag = auftraege.FieldByName("Abgeschlossen");
    // A null flag reads as 0 and would look equal to an unfinished order, so it is tested
    // separately. An unchanged flag causes no post.
    if (flag.IsNull() || flag.AsInteger() != done) {
      auftraege.Edit();
      auftraege.FieldByName("Abgeschlossen").SetAsInteger(done);
      auftraege.Post();
    }
  } catch (const std::exception&) {
    CancelQuietly(auftraege);
  }
}

}  // namespace station

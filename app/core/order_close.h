// The close rules of the order editor: the checks of a close with OK, the
// post that ends it, and the completion flag Abgeschlossen recomputed for
// the editor's own order. A failed post keeps the record in insert or edit
// so the typed order is not lost; only the order the editor posted or was
// opened on is recomputed, never whatever record became current after a
// cancelled insert.
#pragma once

#include <optional>
#include <string>

#include "dataset/dataset.h"

namespace station {

// The key of an order.
struct OrderKey {
  std::string Auftragsnr;
  std::string AuftragSuffix;
  bool operator==(const OrderKey&) const = default;
};
// The key fields of the current record of auftraege.
OrderKey CurrentOrderKey(ds::TDataSet& auftraege);
// The editor's own order when it opens: the current record's key when that
// record is posted (browse or edit mode), none in insert mode or on an
// empty or closed table.
std::optional<OrderKey> EditedOrderKey(ds::TDataSet& auftraege);

// A failed check of the close with OK: its message and the control to focus.
struct CloseCheck {
  const char* Message;
  const char* Focus;
};
// The first failing check of the current order, in this order: Temperatur,
// Kapazitaet (voltage regulated with the capacitor test), Schrittweite <
// 0.0001, AuftragSuffix, Auftragsnr; none when all pass.
std::optional<CloseCheck> PruefeAuftrag(ds::TDataSet& auftraege);

// The outcome of the close with OK.
struct CloseQueryResult {
  bool CanClose = false;           // the editor may close
  std::string Focus;               // control to focus when a check failed (empty otherwise)
  std::optional<OrderKey> Posted;  // the posted order's key when CanClose
};
// The close with OK: the first failing check is shown by Meldung and
// refuses; otherwise the record is posted when in edit or insert. A failed
// post shows its error text by Meldung, refuses, and leaves the record in
// its mode; a key another order holds is named as such ("Ein Auftrag
// <Auftragsnr>/<AuftragSuffix> existiert bereits.", focus on the number).
CloseQueryResult AuftragCloseQuery(ds::TDataSet& auftraege);

// Every close of the editor: cancels pending changes of auftraege; then,
// when the current record is the posted order `own`, Abgeschlossen := 1
// when messwerte (the shots following auftraege) holds at least
// AnzahlPrueflinge records, else 0, posted when it differs (null differs
// too). A failure there cancels that edit silently.
void AuftragEditorSchliessen(ds::TDataSet& auftraege, ds::TDataSet& messwerte, const std::optional<OrderKey>& own);

}  // namespace station

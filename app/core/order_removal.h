// Deleting an order with its shots, and moving it with its shots into the
// archive database: the data steps of the order list's two buttons. Both
// ask for the right "Loeschen" and a confirmation through the UI hooks.
// Archiving copies everything before it deletes anything, so a failure
// while copying leaves the working database as it was.
#pragma once

#include "dataset/dataset.h"

namespace station {

// Deletes the current order of auftraege and its shots (messwerte: the shot
// table following auftraege) after the right "Loeschen" and the question
// "Auftrag löschen?" (no by default); then closes and opens both tables.
// False when refused or not confirmed. Failures of the deletes propagate.
bool AuftragLoeschen(ds::TDataSet& auftraege, ds::TDataSet& messwerte);

// Moves the current order and its shots into the archive (archivMesswerte:
// the archive's shot table following archivAuftraege) after the right
// "Loeschen" and the question "Auftrag in das Archiv verschieben?": an
// archived order of the same key is replaced with its shots, the order and
// every shot are copied field by field, then the order is deleted as
// AuftragLoeschen does (asking its own question). A failure while opening,
// replacing or copying shows "Auftrag konnte nicht archiviert werden: " +
// its text in the message window and deletes nothing from the working
// database. True when the order was archived and deleted.
bool AuftragArchivieren(ds::TDataSet& auftraege, ds::TDataSet& messwerte, ds::TDataSet& archivAuftraege,
                        ds::TDataSet& archivMesswerte);

}  // namespace station

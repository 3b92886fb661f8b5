// The data steps of the shot chart's context menu: flipping a shot's
// result ("switch") and deleting a shot with the renumbering of the shots
// after it ("löschen"). Both need the right "Loeschen" and set the chart's
// flag BewertungNoetig once it is granted; the chart arms its refresh
// after either returns (for "löschen" also after it raised).
//
// Deleting, with n the deleted shot's Messwertnr:
//   order into edit -> shot deleted -> shots above n renumbered n, n+1, ...
//   (by Messwertnr, not by position) -> Abgeschlossen from the shot count
//   -> order posted; then in every case: pending edits of the order and
//   the shots cancelled, Messwerte reopened on shot n (else the last),
//   Zuendungen and KeineZuendung reopened; a failure is passed on.
// The order's default value of the regulated quantity is left as it is.
#pragma once

#include "app/core/kxdm.h"

namespace station {

// "switch": Zuendergebnis of the current shot := 1 when it is 0 or less
// (null too), else 0; posted; Zuendungen and KeineZuendung reopened. False,
// changing nothing, without a current shot or when the right is refused. A
// failing post is cancelled and passed on; the queries are then not reopened.
bool ZuendergebnisUmschalten(Tkxdm& dm, bool& bewertungNoetig);

// "löschen": deletes the current shot as drawn in the header. Without a
// regulated quantity nothing is deleted, the shots and queries are only
// reopened (on the last shot). False, changing nothing, without a current
// shot or when the right is refused.
bool MesswertLoeschen(Tkxdm& dm, bool& bewertungNoetig);

}  // namespace station

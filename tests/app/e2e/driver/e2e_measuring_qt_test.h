// One automatic shot as the operator makes it: F2 on the test frame, then in
// the measuring dialog F2 (resistance), F3 (firing, "fire <n>") and OK once
// the resistance after firing is in. A step that failed (a lost reply, a
// device error) arms the dialog's readiness poll; the same key is pressed
// again once the poll has found the device ready ("retry F<n>"). After a
// firing without a valid reply the dialog asks before it fires again: the
// first time the driver confirms ("confirm <n>"), the second time it ends
// the shot with "Messung abbrechen" ("abandon <n>").
#pragma once

#include <functional>

namespace station {
class TMainform;
}

namespace e2e {

// Shot number `expected` of the order shown in the test frame; says
// "stored <n>" when its result is stored, then runs next; says "abandoned
// <n>" when the driver ended it, then runs abandoned (a failure when empty).
// With holdAfterFiring it says "fired <n>" once the firing's reply is in and
// leaves the dialog open.
void AutoShot(station::TMainform& main, int expected, bool holdAfterFiring, std::function<void()> next,
              std::function<void()> abandoned = {});

}  // namespace e2e

// Forwarding of the measuring sequence's device calls to the Qt link.
#include "app/qt/measuring_device_qt.h"

#include "app/qt/fo_messgeraet_qt.h"

namespace station {

// The station:: prefix picks the free function. The bare name would find this member first and
// call itself without end; the other calls below that share their member's name need the prefix
// for the same reason.
bool QtMeasuringDevice::GeraetBereit() { return station::GeraetBereit(); }

bool QtMeasuringDevice::WiderstandMessen(std::int32_t& widerstand) { return station::WiderstandMessen(widerstand); }

bool QtMeasuringDevice::ZuendungAusloesen(const device::ZuendParameter& p, device::ZuendErgebnis& ergebnis) {
  // The results land in locals and reach ergebnis only after success, so a false return leaves the
  // caller's values as they were.
  std::int32_t verzoegerung = 0;
  std::int32_t nachher = 0;
  std::int32_t status = 0;
  if (!station::ZuendungAusloesen(p.Strom, p.Spannung, p.Modus, p.Impuls, p.MinWiderstand, p.MaxWiderstand,
                                  p.MaxImpuls, verzoegerung, nachher, status))
    return false;
  ergebnis.Verzoegerung = verzoegerung;
  ergebnis.WiderstandNachher = nachher;
  ergebnis.Status = status;
  return true;
}

bool QtMeasuringDevice::ZGesendet() const {
  const TFoMessgeraet* link = FoMessgeraet();
  return link != nullptr && link->Link().ZGesendet();
}

bool QtMeasuringDevice::ZOhneAntwort() const {
  const TFoMessgeraet* link = FoMessgeraet();
  return link != nullptr && link->Link().ZOhneAntwort();
}

void QtMeasuringDevice::SetLinkNotices(device::LinkNotices* notices) {
  // This runs before the pointer is fetched, so the next line finds the link just made. A nullptr
  // makes no link but still reaches an existing one.
  if (notices != nullptr) MessgeraetBereitstellen();
  if (TFoMessgeraet* link = FoMessgeraet()) link->SetLinkNotices(notices);
}

void QtMeasuringDevice::ReleaseLinkNotices(device::LinkNotices* notices) {
  if (TFoMessgeraet* link = FoMessgeraet()) link->ReleaseLinkNotices(notices);
}

void QtMeasuringDevice::MessgeraetAbbrechen() { station::MessgeraetAbbrechen(); }

}  // namespace station

// The measuring sequence's device port over the Qt device link: each call
// runs the dialog operation of that name (which makes the link when needed
// and waits in the link's nested event loop), so the sequence never sees
// the port, the timer or the loop.
#pragma once

#include <cstdint>

#include "app/device/measuring_ports.h"

namespace station {

// Each call does what device::MeasuringDevice says, through the run's link.
class QtMeasuringDevice : public device::MeasuringDevice {
 public:
  bool GeraetBereit() override;
  bool WiderstandMessen(std::int32_t& widerstand) override;
  bool ZuendungAusloesen(const device::ZuendParameter& parameter, device::ZuendErgebnis& ergebnis) override;
  // The link's flag; false while no link exists.
  bool ZGesendet() const override;
  // The link's flag; false while no link exists.
  bool ZOhneAntwort() const override;
  // Makes the link for a non-null notices (nothing for nullptr without a link).
  void SetLinkNotices(device::LinkNotices* notices) override;
  // Nothing without a link.
  void ReleaseLinkNotices(device::LinkNotices* notices) override;
  void MessgeraetAbbrechen() override;
};

}  // namespace station

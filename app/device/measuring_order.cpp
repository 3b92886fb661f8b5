// Reading the measuring settings and the regulated-quantity rules.
#include "app/device/measuring_order.h"

#include <algorithm>
#include <limits>

#include "kxlib/settings/settings.h"

namespace station::device {

namespace {
// Reads the measuring settings, with defaults for missing keys, and decides from an order which
// quantity is regulated.
constexpr const char* kMeasuringSection = "SYSTEMPARAMETER";
}  // namespace

MeasuringSettings ReadMeasuringSettings() {
  MeasuringSettings s;
  s.Zuendverzoegerung_Keine_Zuendung = kx::ReadKXSIniFloat(kMeasuringSection, "Zuendverzoegerung_Keine_Zuendung", 0, 0);
  s.ZuendwiderstandNachher_Nicht_Messbar =
      kx::ReadKXSIniFloat(kMeasuringSection, "ZuendwiderstandNachher_Nicht_Messbar", 0, 0);
  s.Zuendwiderstand_Nicht_Messbar = kx::ReadKXSIniFloat(kMeasuringSection, "Zuendwiderstand_Nicht_Messbar", 0, 0);
  const std::int32_t pause =
      kx::ReadKXSIniInteger(kMeasuringSection, "Zeitverzoegerung_widerstandmessennachher", 500, 0);
  // Clamped before narrowing: 70000 becomes 65535 and -5 becomes 0, where a bare cast would wrap
  // 70000 to 4464.
  s.WartezeitNachher = static_cast<std::uint16_t>(
      std::clamp<std::int32_t>(pause, 0, std::numeric_limits<std::uint16_t>::max()));
  return s;
}

bool StromGeregelt(const MeasuringOrder& order) {
  // With only RegelungZeit set, the flag picks exactly one of the two rules: this one when true,
  // SpannungGeregelt when false.
  return order.RegelungStrom > 0 || (order.RegelungZeit > 0 && order.StromSteuerung_Bei_ZeitParameter);
}

bool SpannungGeregelt(const MeasuringOrder& order) {
  return order.RegelungSpannung > 0 || (order.RegelungZeit > 0 && !order.StromSteuerung_Bei_ZeitParameter);
}

}  // namespace station::device

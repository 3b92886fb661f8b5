// Computing and checking the firing parameters.
#include "app/device/firing_parameters.h"

#include <cmath>
#include <limits>
#include <optional>
#include <string_view>

#include "rtl/float_format.h"

namespace station::device {

namespace {

// Turns an order's values into the integers of the firing command, or names the first one that
// does not fit. Factors are checked before any value is multiplied by them. Each value is then
// rounded and range-checked into a local copy, which reaches the caller only when all have passed.
bool FiringFactorValid(std::int32_t factor) { return factor == 1 || factor == 1000 || factor == 1000000; }

// factor × value to the nearest integer (halves to even), or nothing when
// that is not finite or outside 32 bits.
std::optional<std::int32_t> FiringToBase(double factor, double value) {
  // Halves go to even in the default rounding mode: 1000 × 0.0625 = 62.5 gives 62.
  const double rounded = std::nearbyint(factor * value);
  // Checked before the cast, which is undefined for a double outside the target's range. Both
  // 32-bit limits are exact as doubles.
  if (!std::isfinite(rounded) || rounded < static_cast<double>(std::numeric_limits<std::int32_t>::min()) ||
      rounded > static_cast<double>(std::numeric_limits<std::int32_t>::max())) {
    return std::nullopt;
  }
  return static_cast<std::int32_t>(rounded);
}

std::string FiringInvalid(std::string_view name, const std::string& value) {
  return "Z\xFCndparameter ung\xFCltig: " + std::string(name) + " = " + value;
}

}  // namespace

std::int32_t ZuendModus(const MeasuringOrder& order) {
  // Current regulation wins when both rules hold, and the capacitor then plays no part.
  if (StromGeregelt(order)) return 0;
  if (SpannungGeregelt(order)) return order.Kondensator ? 3 : 1;
  return 0;
}

bool ZuendParameterBerechnen(const MeasuringOrder& order, ZuendParameter& p, std::string& fehler) {
  struct FactorEntry {
    const char* name;
    std::int32_t factor;
  };
  for (const FactorEntry& f : {FactorEntry{"RegelungStromEinheit", order.RegelungStromEinheit},
                               FactorEntry{"RegelungSpannungEinheit", order.RegelungSpannungEinheit},
                               FactorEntry{"RegelungZeitEinheit", order.RegelungZeitEinheit}}) {
    if (!FiringFactorValid(f.factor)) {
      fehler = FiringInvalid(f.name, std::to_string(f.factor));
      return false;
    }
  }
  struct ValueEntry {
    const char* name;
    double factor;
    double value;
    std::int32_t ZuendParameter::*target;
  };
  // The order of the entries decides which invalid value is reported. Resistances have a fixed
  // factor, so 2.5 Ω becomes 2500 mΩ.
  const ValueEntry values[] = {
      {"Zuendstrom", static_cast<double>(order.RegelungStromEinheit), order.Zuendstrom, &ZuendParameter::Strom},
      {"Zuendspannung", static_cast<double>(order.RegelungSpannungEinheit), order.Zuendspannung,
       &ZuendParameter::Spannung},
      {"Impulsdauer", static_cast<double>(order.RegelungZeitEinheit), order.Impulsdauer, &ZuendParameter::Impuls},
      {"MinWiderstand", 1000.0, order.MinWiderstand, &ZuendParameter::MinWiderstand},
      {"MaxWiderstand", 1000.0, order.MaxWiderstand, &ZuendParameter::MaxWiderstand},
      {"MaxImpulsdauer", static_cast<double>(order.RegelungZeitEinheit), order.MaxImpulsdauer,
       &ZuendParameter::MaxImpuls},
  };
  ZuendParameter computed;
  for (const ValueEntry& v : values) {
    const std::optional<std::int32_t> base = FiringToBase(v.factor, v.value);
    if (!base) {
      // Shows the value as the order holds it, before the factor is applied.
      fehler = FiringInvalid(v.name, rtl::FloatToStr(v.value));
      return false;
    }
    computed.*v.target = *base;
  }
  computed.Modus = ZuendModus(order);
  // Assigned last, so a refusal leaves p as it was.
  p = computed;
  return true;
}

}  // namespace station::device

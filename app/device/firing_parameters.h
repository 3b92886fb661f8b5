// The firing command's parameters computed from the order and the shot, and
// what a firing reports back. Values are converted from the shown units to
// the device's integer base units (mA, mV, µs, mΩ), each to the nearest
// integer with halves to even. Nothing that would not fit is ever converted:
// a factor other than 1, 1000 or 1000000 (an old record holds 0 or null) or
// a parameter that is not finite or outside 32 bits is refused by name.
#pragma once

#include <cstdint>
#include <string>

#include "app/device/measuring_order.h"

namespace station::device {

// The seven parameters of the "P" command, in base units.
struct ZuendParameter {
  std::int32_t Strom = 0;          // firing current, mA
  std::int32_t Spannung = 0;       // firing voltage, mV
  std::int32_t Modus = 0;          // 0 current regulated, 1 voltage, 3 voltage with capacitor
  std::int32_t Impuls = 0;         // pulse duration, µs
  std::int32_t MinWiderstand = 0;  // lowest accepted resistance, mΩ
  std::int32_t MaxWiderstand = 0;  // highest accepted resistance, mΩ
  std::int32_t MaxImpuls = 0;      // longest allowed pulse, µs
};

// What a firing with a "Z;" reply reports.
struct ZuendErgebnis {
  std::int32_t Verzoegerung = 0;       // firing delay, µs
  std::int32_t WiderstandNachher = 0;  // resistance after firing, mΩ
  std::int32_t Status = 0;             // 0 fired, 1 not fired, 2 fired and R not measurable, 3, 4 no result
};

// The device's mode for the order: 0 when it sets the voltage by itself
// (StromGeregelt), else 3 with a capacitor or 1 when it sets the current
// (SpannungGeregelt), else 0.
std::int32_t ZuendModus(const MeasuringOrder& order);

// Computes the parameters into p; true when all are valid. Otherwise false,
// p unchanged, and fehler := "Zündparameter ungültig: " + name + " = " +
// value for the first invalid one (factors first, then current, voltage,
// pulse, lowest and highest resistance, longest pulse, by their field names
// with the field's value).
bool ZuendParameterBerechnen(const MeasuringOrder& order, ZuendParameter& p, std::string& fehler);

}  // namespace station::device

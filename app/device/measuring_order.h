// What the automatic measuring dialog reads of the order, the prepared shot
// and the settings, as plain values: the opener fills them from its datasets
// (null fields as the comments say), so the measuring sequence needs no
// database and tests fill them directly.
#pragma once

#include <cstdint>
#include <string>

namespace station::device {

// Order and shot fields the measuring sequence works with.
struct MeasuringOrder {
  double Zuendstrom = 0;      // the shot's firing current, in the order's shown current unit
  double Zuendspannung = 0;   // the shot's firing voltage, shown voltage unit
  double Impulsdauer = 0;     // the shot's pulse duration, shown time unit
  double MaxImpulsdauer = 0;  // the order's MaximaleImpulsdauer, shown time unit
  double MinWiderstand = 0;   // lower end of the resistance window, Ω (null as 0)
  double MaxWiderstand = 0;   // upper end of the resistance window, Ω (null as 0)
  bool Kondensator = false;   // the order's RegelungKondensator > 0
  std::int32_t Widerstanderfassen = 0;  // > 0: the resistance is measured before firing (null as 0)
  std::int32_t RegelungZeit = 0;        // > 0: the pulse duration is regulated (null as 0)
  std::int32_t RegelungStrom = 0;       // > 0: the current is regulated (null as 0)
  std::int32_t RegelungSpannung = 0;    // > 0: the voltage is regulated (null as 0)
  std::int32_t RegelungZeitEinheit = 0;      // factor of the shown time unit to µs (null as 0)
  std::int32_t RegelungStromEinheit = 0;     // factor of the shown current unit to mA (null as 0)
  std::int32_t RegelungSpannungEinheit = 0;  // factor of the shown voltage unit to mV (null as 0)
  bool StromSteuerung_Bei_ZeitParameter = true;  // the program setting of the data module
  std::string Auftragsnr;         // the order's number (for the message log)
  std::int32_t Messwertnr = 0;    // the shot's number (for the message log)
};

// The SYSTEMPARAMETER settings the sequence uses.
struct MeasuringSettings {
  double Zuendverzoegerung_Keine_Zuendung = 0;      // delay shown when the shot did not fire
  double ZuendwiderstandNachher_Nicht_Messbar = 0;  // resistance after firing when not measurable, Ω
  double Zuendwiderstand_Nicht_Messbar = 0;         // resistance before firing when not measurable, Ω
  std::uint16_t WartezeitNachher = 500;             // pause before the resistance after firing, ms
};

// Reads the four settings (floats default 0; the pause from
// "Zeitverzoegerung_widerstandmessennachher", default 500, held within
// 0..65535 as kx::Appdelay takes it).
MeasuringSettings ReadMeasuringSettings();

// Whether the device sets the voltage by itself: the current is regulated,
// or the pulse duration with StromSteuerung_Bei_ZeitParameter true.
bool StromGeregelt(const MeasuringOrder& order);
// Whether the device sets the current by itself: the voltage is regulated,
// or the pulse duration with StromSteuerung_Bei_ZeitParameter false.
bool SpannungGeregelt(const MeasuringOrder& order);

}  // namespace station::device

// The unit rules of the order editor: the three stimulus quantities (pulse
// duration, firing current, firing voltage), their shown units and factors
// to the base units (µs, mA, mV), the bounds of their edits, and the data
// steps of choosing the regulated quantity and of changing a unit. The
// routines work on the order dataset only and return the bounds the edits
// take, so the editor's widgets just arrange and forward. Values are
// converted through the base unit and never clamped to the bounds.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "dataset/dataset.h"

namespace station {

// A stimulus quantity the device can regulate.
enum class Quantity { Zeit, Strom, Spannung };

// The order fields and the check box caption of one quantity.
struct QuantityFields {
  const char* Regelung;     // 1 while the quantity is the regulated one
  const char* Faktor;       // integer factor from the shown unit to the base unit
  const char* EinheitText;  // the shown unit's text
  const char* Defaultwert;  // default value, in the shown unit
  const char* Caption;      // caption of the regulation check box (Windows-1252)
};
// The fields of q.
const QuantityFields& FieldsOf(Quantity q);

// The factor of a shown unit text to q's base unit, ASCII letters folded:
// time "µs" 1, "ms" 1000, anything else 1000000; current "mA" 1, voltage
// "mV" 1, anything else 1000.
std::int32_t UnitFactor(Quantity q, std::string_view unitText);
// q's stored factor; one other than 1, 1000 or 1000000 (null, 0) counts as
// the factor of q's stored unit text.
std::int32_t StoredFactor(ds::TDataSet& auftraege, Quantity q);

// v taken to three decimals: v × 1000 to the nearest integer (halves to
// even), divided by 1000.
double AufDreiStellen(double v);
// A value in a unit of factor oldFactor shown in one of factor newFactor:
// to three decimals in the base unit, then divided by newFactor.
double Umrechnen(double value, std::int32_t oldFactor, std::int32_t newFactor);

// Bounds and step of an edit.
struct EditBounds {
  double Min = 0;
  double Max = 0;
  double Step = 0;
};
// The limits of one quantity from the settings: bounds in the base unit;
// the step in the base unit (current, voltage) or in the shown unit (time).
struct QuantityLimits {
  double Min = 0;
  double Max = 0;
  double Increment = 0;
};
// The limits of the three quantities (defaults of the settings file).
struct EditorLimits {
  QuantityLimits Zeit{20, 500000000, 1};
  QuantityLimits Strom{0.001, 10, 0.001};
  QuantityLimits Spannung{0.001, 10000, 0.001};
};
// Reads the limits from section SYSTEMPARAMETER ("Min_Zeit_Wert_µs",
// "Max_Zeit_Wert_µs", "Increment_Zeit_Wert", the "_mA" and "_mV" keys),
// writing missing defaults back; a value that is no number keeps its default.
EditorLimits ReadEditorLimits();
// The bounds of q's edits in a unit of factor f: bounds divided by f; the
// step too, but for the time, whose step is taken as it stands.
EditBounds QuantityBounds(Quantity q, const EditorLimits& limits, std::int32_t f);

// The regulated quantity of the current order: time when RegelungZeit ≥ 1,
// else current when RegelungStrom ≥ 1, else voltage when RegelungSpannung >
// 0; none otherwise.
std::optional<Quantity> GeregelteGroesse(ds::TDataSet& auftraege);

// Makes q the only regulated quantity, shown in unitText (RegelungWaehlen).
// Puts the order into edit when it is not. A unit change (q already
// regulated) converts Startwert, Schrittweite, XMin_Test, XMax_Test (time:
// also MaximaleImpulsdauer) from the stored factor and sets q's default
// value to the new Startwert; a new selection sets Startwert and
// Schrittweite to the new lower bound. Writes q's unit text, factor and
// RegelungText; RegelungKondensator becomes 0 unless q is the voltage.
// Returns the bounds of the start value, step (and longest pulse) edits;
// the caller then refreshes the data module's display formats.
EditBounds RegelungWaehlen(ds::TDataSet& auftraege, Quantity q, std::string_view unitText,
                           const EditorLimits& limits);
// Shows a quantity that is not regulated in unitText: its unit text and
// factor written, its default value (time: also MaximaleImpulsdauer)
// converted from the stored factor. Puts the order into edit when it is
// not. Returns the bounds of q's default edit (time: also of the longest
// pulse); the caller then refreshes the data module's display formats.
EditBounds EinheitWechseln(ds::TDataSet& auftraege, Quantity q, std::string_view unitText,
                           const EditorLimits& limits);
// Leaving the start value or "Start Xmin"/"Start Xmax": puts the order into
// edit and copies Startwert into the regulated quantity's default value
// (tested: RegelungZeit ≥ 1, RegelungStrom ≥ 1, RegelungSpannung ≥ 1).
void StartwertUebernehmen(ds::TDataSet& auftraege);

// True while the dataset is in edit or insert mode.
bool InEditOrInsert(const ds::TDataSet& dataSet);

}  // namespace station

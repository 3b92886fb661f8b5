// The unit rules of the order editor; see order_units.h.
#include "app/core/order_units.h"

#include <array>
#include <cmath>

#include "kxlib/settings/settings.h"
#include "rtl/strutils.h"

namespace station {

namespace {

// FieldsOf indexes this table with the enum value, so the rows must keep the order of Quantity's
// enumerators: Zeit, Strom, Spannung.
constexpr std::array<QuantityFields, 3> kQuantityFields = {{
    {"RegelungZeit", "RegelungZeitEinheit", "RegelungZeitEinheitT", "DefaultwertZeit", "Impulsdauer"},
    {"RegelungStrom", "RegelungStromEinheit", "RegelungStromEinheitT", "DefaultwertStrom", "Z\xFCndstrom"},
    {"RegelungSpannung", "RegelungSpannungEinheit", "RegelungSpannungEinheitT", "DefaultwertSpannung",
     "Z\xFCndspannung"},
}};

constexpr const char* kSection = "SYSTEMPARAMETER";

// Umrechnen multiplies by the old factor, so a stored 0 accepted here would turn each converted
// value into 0.
bool IsKnownFactor(std::int32_t f) { return f == 1 || f == 1000 || f == 1000000; }

const QuantityLimits& LimitsOf(const EditorLimits& limits, Quantity q) {
  switch (q) {
    case Quantity::Zeit: return limits.Zeit;
    case Quantity::Strom: return limits.Strom;
    case Quantity::Spannung: return limits.Spannung;
  }
  // Reached only by a value outside the enumerators; each case above returns.
  return limits.Zeit;
}

// An order being inserted stays in insert mode; Edit is called only from the other states.
void EnsureEditing(ds::TDataSet& auftraege) {
  if (!InEditOrInsert(auftraege)) auftraege.Edit();
}

// Converts a field's value between factors; null stays null.
void ConvertField(ds::TDataSet& auftraege, const char* name, std::int32_t oldFactor, std::int32_t newFactor) {
  ds::TField& field = auftraege.FieldByName(name);
  // Without the null test an empty field would be given a number on a change of unit.
  if (!field.IsNull()) field.SetAsFloat(Umrechnen(field.AsFloat(), oldFactor, newFactor));
}

}  // namespace

const QuantityFields& FieldsOf(Quantity q) { return kQuantityFields[static_cast<std::size_t>(q)]; }

std::int32_t UnitFactor(Quantity q, std::string_view unitText) {
  const std::string folded = rtl::LowerCase(unitText);
  switch (q) {
    case Quantity::Zeit:
      // The micro sign is the single Windows-1252 byte B5. The same text in UTF-8 has two bytes
      // there, would not match and would count as 1000000.
      if (folded == "\xB5s") return 1;
      return folded == "ms" ? 1000 : 1000000;
    case Quantity::Strom: return folded == "ma" ? 1 : 1000;
    case Quantity::Spannung: return folded == "mv" ? 1 : 1000;
  }
  return 1000;
}

// A usable stored number wins over the unit text; with a null factor and the text "ms" the result
// for the time is 1000. Callers that rewrite the unit text must call this first, as the fallback
// reads that text.
std::int32_t StoredFactor(ds::TDataSet& auftraege, Quantity q) {
  const QuantityFields& f = FieldsOf(q);
  const ds::TField& factor = auftraege.FieldByName(f.Faktor);
  if (!factor.IsNull() && IsKnownFactor(factor.AsInteger())) return factor.AsInteger();
  return UnitFactor(q, auftraege.FieldByName(f.EinheitText).AsString());
}

// std::nearbyint follows the current rounding mode, by default halves to even: 0.0625 gives 62.5,
// then 62, then 0.062.
double AufDreiStellen(double v) { return std::nearbyint(v * 1000.0) / 1000.0; }

// Rounding happens before the division, so small values survive in a large unit: 20 µs shown in
// seconds becomes 20 / 1000000 = 0.00002, where three decimals of the shown unit would leave 0.
double Umrechnen(double value, std::int32_t oldFactor, std::int32_t newFactor) {
  return AufDreiStellen(value * oldFactor) / newFactor;
}

EditorLimits ReadEditorLimits() {
  EditorLimits l;
  // The member's initial value goes in as the default and the result overwrites it, so the
  // defaults are those of EditorLimits.
  const auto read = [](const char* key, double& value) { value = kx::ReadKXSIniFloat(kSection, key, value, 0); };
  read("Min_Zeit_Wert_\xB5s", l.Zeit.Min);
  read("Max_Zeit_Wert_\xB5s", l.Zeit.Max);
  read("Increment_Zeit_Wert", l.Zeit.Increment);
  read("Min_Strom_Wert_mA", l.Strom.Min);
  read("Max_Strom_Wert_mA", l.Strom.Max);
  read("Increment_Strom_Wert_mA", l.Strom.Increment);
  read("Min_Spannung_Wert_mV", l.Spannung.Min);
  read("Max_Spannung_Wert_mV", l.Spannung.Max);
  read("Increment_Spannung_Wert_mV", l.Spannung.Increment);
  return l;
}

EditBounds QuantityBounds(Quantity q, const EditorLimits& limits, std::int32_t f) {
  const QuantityLimits& l = LimitsOf(limits, q);
  // With the default limits the time in ms runs from 0.02 to 500000 in steps of 1, while the
  // current at factor 1000 runs from 0.000001 to 0.01 in steps of 0.000001.
  const double step = q == Quantity::Zeit ? l.Increment : l.Increment / f;
  return {l.Min / f, l.Max / f, step};
}

// The tests run in a fixed order, so with several flags set the time wins over the current and the
// current over the voltage. StartwertUebernehmen tests in the same order.
std::optional<Quantity> GeregelteGroesse(ds::TDataSet& auftraege) {
  if (auftraege.FieldByName("RegelungZeit").AsInteger() >= 1) return Quantity::Zeit;
  if (auftraege.FieldByName("RegelungStrom").AsInteger() >= 1) return Quantity::Strom;
  if (auftraege.FieldByName("RegelungSpannung").AsInteger() > 0) return Quantity::Spannung;
  return std::nullopt;
}

EditBounds RegelungWaehlen(ds::TDataSet& auftraege, Quantity q, std::string_view unitText,
                           const EditorLimits& limits) {
  const QuantityFields& fields = FieldsOf(q);
  // Must be read before the loop below sets all three flags to 0, q's own included; afterwards
  // each call would look like a new selection.
  const bool unitChange = auftraege.FieldByName(fields.Regelung).AsInteger() == 1;
  const std::int32_t g = StoredFactor(auftraege, q);  // before the unit text changes
  EnsureEditing(auftraege);
  for (const QuantityFields& other : kQuantityFields) auftraege.FieldByName(other.Regelung).SetAsInteger(0);
  auftraege.FieldByName(fields.EinheitText).SetAsString(unitText);
  auftraege.FieldByName("RegelungText").SetAsString(std::string(fields.Caption) + " (" + std::string(unitText) + ")");
  const std::int32_t f = UnitFactor(q, unitText);
  const EditBounds bounds = QuantityBounds(q, limits, f);
  auftraege.FieldByName(fields.Regelung).SetAsInteger(1);
  // With equal factors the values stay untouched, not even rounded. From ms to µs a Startwert of
  // 1.5 becomes 1500.
  if (unitChange && f != g) {
    for (const char* name : {"Startwert", "Schrittweite", "XMin_Test", "XMax_Test"}) ConvertField(auftraege, name, g, f);
    if (q == Quantity::Zeit) ConvertField(auftraege, "MaximaleImpulsdauer", g, f);
    // Taken from the Startwert just converted, so this copy has to follow the loop; the old
    // default value is overwritten, not converted.
    auftraege.FieldByName(fields.Defaultwert).SetAsVariant(auftraege.FieldByName("Startwert").AsVariant());
  }
  // Written even when f equals g, so a null or unknown stored factor is replaced by the one
  // matching the text.
  auftraege.FieldByName(fields.Faktor).SetAsInteger(f);
  // The old numbers belonged to another quantity, so they are replaced, not converted; for the
  // time in ms both become 0.02 with the default limits.
  if (!unitChange) {
    auftraege.FieldByName("Startwert").SetAsFloat(bounds.Min);
    auftraege.FieldByName("Schrittweite").SetAsFloat(bounds.Min);
  }
  if (q != Quantity::Spannung) auftraege.FieldByName("RegelungKondensator").SetAsInteger(0);
  return bounds;
}

// Leaves the regulation flags, RegelungText, Startwert and Schrittweite alone, unlike
// RegelungWaehlen.
EditBounds EinheitWechseln(ds::TDataSet& auftraege, Quantity q, std::string_view unitText,
                           const EditorLimits& limits) {
  const QuantityFields& fields = FieldsOf(q);
  const std::int32_t g = StoredFactor(auftraege, q);
  EnsureEditing(auftraege);
  auftraege.FieldByName(fields.EinheitText).SetAsString(unitText);
  const std::int32_t f = UnitFactor(q, unitText);
  if (f != g) {
    ConvertField(auftraege, fields.Defaultwert, g, f);
    if (q == Quantity::Zeit) ConvertField(auftraege, "MaximaleImpulsdauer", g, f);
  }
  auftraege.FieldByName(fields.Faktor).SetAsInteger(f);
  return QuantityBounds(q, limits, f);
}

// The order enters edit even when no quantity is regulated and nothing is copied, so the caller
// may be left with an edit that holds no change.
void StartwertUebernehmen(ds::TDataSet& auftraege) {
  EnsureEditing(auftraege);
  const char* target = nullptr;
  if (auftraege.FieldByName("RegelungZeit").AsInteger() >= 1)
    target = FieldsOf(Quantity::Zeit).Defaultwert;
  else if (auftraege.FieldByName("RegelungStrom").AsInteger() >= 1)
    target = FieldsOf(Quantity::Strom).Defaultwert;
  else if (auftraege.FieldByName("RegelungSpannung").AsInteger() >= 1)
    target = FieldsOf(Quantity::Spannung).Defaultwert;
  if (target != nullptr) auftraege.FieldByName(target).SetAsVariant(auftraege.FieldByName("Startwert").AsVariant());
}

bool InEditOrInsert(const ds::TDataSet& dataSet) {
  return dataSet.State() == ds::dsEdit || dataSet.State() == ds::dsInsert;
}

}  // namespace station

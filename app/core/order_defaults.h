// The defaults a new order starts with: one setting of section
// SYSTEMPARAMETER per field, kept as a table so the keys, their types and
// their defaults stand in one place, in the order they are written.
#pragma once

#include <array>

#include "dataset/dataset.h"

namespace station {

// The type a default is read as.
enum class DefaultKind { Text, Integer, Float };

// One new-order default: settings key, type, default (Text for a text,
// Number otherwise) and the order field it goes into.
struct NeuerAuftragDefault {
  const char* Key;
  DefaultKind Kind;
  const char* Text;
  double Number;
  const char* Field;
};

// The new-order defaults in the order they are written (texts Windows-1252).
inline constexpr std::array<NeuerAuftragDefault, 37> kNeuerAuftragDefaults = {{
    {"Defaultwert_Auftragsnr", DefaultKind::Text, "", 0, "Auftragsnr"},
    {"DefaultwertObject", DefaultKind::Text, "", 0, "Object"},
    {"Defaultwert_Los", DefaultKind::Text, "", 0, "Los"},
    {"Defaultwert_Bemerkung", DefaultKind::Text, "", 0, "Bemerkung"},
    {"Defaultwert_Suffix", DefaultKind::Text, "1", 0, "AuftragSuffix"},
    {"Defaultwert_Methode", DefaultKind::Text, "Bruceton", 0, "Methode"},
    {"Defaultwert_AnzahlPrueflinge", DefaultKind::Integer, "", 20, "AnzahlPrueflinge"},
    {"Defaultwert_Handeingabe", DefaultKind::Integer, "", 1, "Handeingabe"},
    {"Defaultwert_Widerstanderfassen", DefaultKind::Integer, "", 1, "Widerstanderfassen"},
    {"Defaultwert_Spannung", DefaultKind::Float, "", 1, "DefaultwertSpannung"},
    {"Defaultwert_Zeit", DefaultKind::Float, "", 1, "DefaultwertZeit"},
    {"Defaultwert_Strom", DefaultKind::Float, "", 1, "DefaultwertStrom"},
    {"Defaultwert_MaximaleImpulsdauer", DefaultKind::Float, "", 10, "MaximaleImpulsdauer"},
    {"Defaultwert_Verantwortlich", DefaultKind::Text, "", 0, "Verantwortlich"},
    {"Defaultwert_Aufbauplan", DefaultKind::Text, "", 0, "Aufbauplan"},
    {"Defaultwert_Teilenr", DefaultKind::Text, "", 0, "Teilenr"},
    {"Defaultwert_Testgrundlage", DefaultKind::Text, "", 0, "Testgrundlage"},
    {"Defaultwert_PruefParameter", DefaultKind::Text, "", 0, "Pruefparameter"},
    {"Defaultwert_Berechnung", DefaultKind::Text, "Bruceton", 0, "Berechnung"},
    {"Defaultwert_Report", DefaultKind::Text, "Pr\xFC" "fdokumentation1", 0, "Report"},
    {"Defaultwert_Temperatur", DefaultKind::Text, "", 0, "Temperatur"},
    {"Defaultwert_RegelungKondensator", DefaultKind::Integer, "", 0, "RegelungKondensator"},
    {"Defaultwert_RegelungStrom", DefaultKind::Integer, "", 0, "RegelungStrom"},
    {"Defaultwert_RegelungZeit", DefaultKind::Integer, "", 0, "RegelungZeit"},
    {"Defaultwert_RegelungSpannung", DefaultKind::Integer, "", 1, "RegelungSpannung"},
    {"Defaultwert_RegelungStromEinheit", DefaultKind::Integer, "", 1000, "RegelungStromEinheit"},
    {"Defaultwert_RegelungZeitEinheit", DefaultKind::Integer, "", 1000, "RegelungZeitEinheit"},
    {"Defaultwert_RegelungSpannungEinheit", DefaultKind::Integer, "", 1000, "RegelungSpannungEinheit"},
    {"Defaultwert_startwert", DefaultKind::Float, "", 0, "Startwert"},
    {"Defaultwert_schrittweite", DefaultKind::Float, "", 0, "Schrittweite"},
    {"Defaultwert_Kapazitaet", DefaultKind::Float, "", 0, "Kapazitaet"},
    {"Defaultwert_MinWiderstand", DefaultKind::Float, "", 0, "MinWiderstand"},
    {"Defaultwert_MaxWiderstand", DefaultKind::Float, "", 0, "MaxWiderstand"},
    {"Defaultwert_RegelungText", DefaultKind::Text, "Z\xFCndspannung (V)", 0, "RegelungText"},
    {"Defaultwert_SpannungEinheitText", DefaultKind::Text, "V", 0, "RegelungSpannungEinheitT"},
    {"Defaultwert_StromEinheitText", DefaultKind::Text, "A", 0, "RegelungStromEinheitT"},
    {"Defaultwert_ZeitEinheitText", DefaultKind::Text, "ms", 0, "RegelungZeitEinheitT"},
}};

// Writes the new-order defaults into the current record of auftraege, which
// must be in insert or edit mode (texts longer than their field are cut).
// The settings file gains the keys it lacks. The caller then refreshes the
// data module's display formats (Tkxdm::AnzeigeformateSetzen).
void NeuerAuftragVorbelegen(ds::TDataSet& auftraege);

}  // namespace station

// The layout of the station's two tables, the same in the working and the
// archive database: the fields of the orders and of the shots in table
// order, and the two indexes beyond the automatic ones. The data module's
// persistent fields and CreateStationDatabase both read these lists, so a
// field can never differ between the file and the program.
#pragma once

#include <array>

#include "dataset/db_common.h"

namespace station {

// One stored field: name, type, size (characters of a String; 0 otherwise)
// and whether Post refuses a record without it.
struct StationField {
  const char* Name;
  ds::TFieldType Type;
  int Size = 0;
  bool Required = false;
};

// Table names as the databases hold them.
inline constexpr const char* kOrderTable = "Auftraege";
inline constexpr const char* kShotTable = "Messwerte";
// The order key: the fields that link a shot to its order.
inline constexpr const char* kOrderKeyFields = "Auftragsnr;AuftragSuffix";
// The unique, case-insensitive index on the order key of Auftraege.
inline constexpr const char* kOrderKeyIndex = "Auftragsschluessel";
// The index of Messwerte on the order key (shots of an order then stand in
// record-id order, the order they were appended in).
inline constexpr const char* kShotOrderIndex = "Auftrag";

// The 63 fields of an order.
inline constexpr std::array<StationField, 63> kOrderFields = {{
    {"Auftragsnr", ds::ftString, 40, true},
    {"AuftragSuffix", ds::ftString, 5, true},
    {"Startzeit", ds::ftDateTime},
    {"Object", ds::ftString, 40},
    {"Los", ds::ftString, 40},
    {"Bemerkung", ds::ftMemo},
    {"Verantwortlich", ds::ftString, 40},
    {"Aufbauplan", ds::ftString, 80},
    {"Teilenr", ds::ftString, 40},
    {"Testgrundlage", ds::ftString, 80},
    {"Methode", ds::ftString, 40},
    {"Berechnung", ds::ftString, 40},
    {"Verfahren", ds::ftString, 40},
    {"Report", ds::ftString, 40},
    {"Temperatur", ds::ftString, 40},
    {"Pruefparameter", ds::ftString, 250},
    {"RegelungZeit", ds::ftInteger},
    {"DefaultwertZeit", ds::ftFloat},
    {"RegelungZeitEinheit", ds::ftInteger},
    {"RegelungZeitEinheitT", ds::ftString, 10},
    {"RegelungStrom", ds::ftInteger},
    {"RegelungStromEinheit", ds::ftInteger},
    {"RegelungStromEinheitT", ds::ftString, 10},
    {"DefaultwertStrom", ds::ftFloat},
    {"RegelungSpannung", ds::ftInteger},
    {"RegelungSpannungEinheit", ds::ftInteger},
    {"RegelungSpannungEinheitT", ds::ftString, 10},
    {"DefaultwertSpannung", ds::ftFloat},
    {"RegelungKondensator", ds::ftInteger},
    {"Kapazitaet", ds::ftFloat},
    {"MaximaleImpulsdauer", ds::ftFloat},
    {"RegelungText", ds::ftString, 40},
    {"Startwert", ds::ftFloat},
    {"Schrittweite", ds::ftFloat},
    {"Handeingabe", ds::ftInteger},
    {"Widerstanderfassen", ds::ftInteger},
    {"MinWiderstand", ds::ftFloat},
    {"MaxWiderstand", ds::ftFloat},
    {"AnzahlPrueflinge", ds::ftInteger},
    {"Xmax", ds::ftFloat},
    {"Xmin", ds::ftFloat},
    {"Xq", ds::ftFloat},
    {"S", ds::ftFloat},
    {"DeltaXq", ds::ftFloat},
    {"Deltas", ds::ftFloat},
    {"Mue", ds::ftFloat},
    {"Sigma", ds::ftFloat},
    {"TTest", ds::ftFloat},
    {"FTest", ds::ftFloat},
    {"H_SQRT", ds::ftFloat},
    {"K1", ds::ftFloat},
    {"K2", ds::ftFloat},
    {"K3", ds::ftFloat},
    {"Bewertungzulaessig", ds::ftInteger},
    {"BewertungzulaessigText", ds::ftString, 40},
    {"Bewertung", ds::ftInteger},
    {"BewertungText", ds::ftMemo},
    {"Abgeschlossen", ds::ftInteger},
    {"XMin_Test", ds::ftFloat},
    {"XMax_Test", ds::ftFloat},
    {"Rundown_Gruppengroesse", ds::ftInteger},
    {"Nygaard_AnzErfolgeFehler", ds::ftInteger},
    {"BewertetNach", ds::ftString, 40},
}};

// The 16 fields of a shot.
inline constexpr std::array<StationField, 16> kShotFields = {{
    {"Auftragsnr", ds::ftString, 40},
    {"AuftragSuffix", ds::ftString, 5},
    {"Messunglfdnr", ds::ftAutoInc},
    {"Messwertnr", ds::ftInteger},
    {"Regelparameter", ds::ftFloat},
    {"Zuendstrom", ds::ftFloat},
    {"Zuendspannung", ds::ftFloat},
    {"Impulsdauer", ds::ftFloat},
    {"Zuenderwiderstand", ds::ftFloat},
    {"Zuenderwiderstandnachher", ds::ftFloat},
    {"Zuendergebnis", ds::ftInteger},
    {"Zuendverzoegerung", ds::ftFloat},
    {"Zeit", ds::ftDateTime},
    {"Regelstufe", ds::ftInteger},
    {"Pruefschritt", ds::ftInteger},
    {"Pruefschritt_txt", ds::ftString, 40},
}};

}  // namespace station

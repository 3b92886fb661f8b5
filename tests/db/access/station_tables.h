// The test station's order and shot tables (field lists as the station
// creates them) and a working database with both set up as the station's
// data module sets them up; shared by the tests that run the station's
// statements against them.
#pragma once

#include <string>
#include <vector>

#include "dataset/data_link.h"
#include "dataset/field_defs.h"
#include "db/access/database.h"
#include "db/access/ulvo_table.h"

namespace db::testing {

// Name is a bare pointer, so the text must outlive the entry; the lists below use string literals.
// Size and Required may be left out of an entry: {"Startzeit", ds::ftDateTime} has Size 0 and is
// not required.
struct TFieldSpec {
  const char* Name;
  ds::TFieldType Type;
  int Size = 0;
  bool Required = false;
};

// The list is built once, on the first call, and the reference stays valid until the program ends.
// Entry order matters, because CreateStationTable adds the columns in just this sequence. The
// lambda lets the const list be put together in three steps: 39 entries, then 14 Float columns
// from the loop, then 10 more, 63 in all.
inline const std::vector<TFieldSpec>& OrderFields() {
  static const std::vector<TFieldSpec> fields = [] {
    std::vector<TFieldSpec> f = {
        {"Auftragsnr", ds::ftString, 40, true},   {"AuftragSuffix", ds::ftString, 5, true},
        {"Startzeit", ds::ftDateTime},            {"Object", ds::ftString, 40},
        {"Los", ds::ftString, 40},                {"Bemerkung", ds::ftMemo},
        {"Verantwortlich", ds::ftString, 40},     {"Aufbauplan", ds::ftString, 80},
        {"Teilenr", ds::ftString, 40},            {"Testgrundlage", ds::ftString, 80},
        {"Methode", ds::ftString, 40},            {"Berechnung", ds::ftString, 40},
        {"Verfahren", ds::ftString, 40},          {"Report", ds::ftString, 40},
        {"Temperatur", ds::ftString, 40},         {"Pruefparameter", ds::ftString, 250},
        {"RegelungZeit", ds::ftInteger},          {"DefaultwertZeit", ds::ftFloat},
        {"RegelungZeitEinheit", ds::ftInteger},   {"RegelungZeitEinheitT", ds::ftString, 10},
        {"RegelungStrom", ds::ftInteger},         {"RegelungStromEinheit", ds::ftInteger},
        {"RegelungStromEinheitT", ds::ftString, 10}, {"DefaultwertStrom", ds::ftFloat},
        {"RegelungSpannung", ds::ftInteger},      {"RegelungSpannungEinheit", ds::ftInteger},
        {"RegelungSpannungEinheitT", ds::ftString, 10}, {"DefaultwertSpannung", ds::ftFloat},
        {"RegelungKondensator", ds::ftInteger},   {"Kapazitaet", ds::ftFloat},
        {"MaximaleImpulsdauer", ds::ftFloat},     {"RegelungText", ds::ftString, 40},
        {"Startwert", ds::ftFloat},               {"Schrittweite", ds::ftFloat},
        {"Handeingabe", ds::ftInteger},           {"Widerstanderfassen", ds::ftInteger},
        {"MinWiderstand", ds::ftFloat},           {"MaxWiderstand", ds::ftFloat},
        {"AnzahlPrueflinge", ds::ftInteger}};
    for (const char* name : {"Xmax", "Xmin", "Xq", "S", "DeltaXq", "Deltas", "Mue", "Sigma", "TTest", "FTest",
                             "H_SQRT", "K1", "K2", "K3"}) {
      f.push_back({name, ds::ftFloat});
    }
    f.insert(f.end(), {{"Bewertungzulaessig", ds::ftInteger},
                       {"BewertungzulaessigText", ds::ftString, 40},
                       {"Bewertung", ds::ftInteger},
                       {"BewertungText", ds::ftMemo},
                       {"Abgeschlossen", ds::ftInteger},
                       {"XMin_Test", ds::ftFloat},
                       {"XMax_Test", ds::ftFloat},
                       {"Rundown_Gruppengroesse", ds::ftInteger},
                       {"Nygaard_AnzErfolgeFehler", ds::ftInteger},
                       {"BewertetNach", ds::ftString, 40}});
    return f;
  }();
  return fields;
}

// Auftragsnr and AuftragSuffix repeat the names, types and sizes of the order table, since the two
// tables are linked through them. Unlike there, they are not marked as required here.
inline const std::vector<TFieldSpec>& ShotFields() {
  static const std::vector<TFieldSpec> fields = {
      {"Auftragsnr", ds::ftString, 40},    {"AuftragSuffix", ds::ftString, 5},  {"Messunglfdnr", ds::ftAutoInc},
      {"Messwertnr", ds::ftInteger},       {"Regelparameter", ds::ftFloat},     {"Zuendstrom", ds::ftFloat},
      {"Zuendspannung", ds::ftFloat},      {"Impulsdauer", ds::ftFloat},        {"Zuenderwiderstand", ds::ftFloat},
      {"Zuenderwiderstandnachher", ds::ftFloat}, {"Zuendergebnis", ds::ftInteger}, {"Zuendverzoegerung", ds::ftFloat},
      {"Zeit", ds::ftDateTime},            {"Regelstufe", ds::ftInteger},       {"Pruefschritt", ds::ftInteger},
      {"Pruefschritt_txt", ds::ftString, 40}};
  return fields;
}

// Both tables use these column names, so one constant serves as index fields and master fields of
// the shot table and as the search key of GotoOrder. The order of the two names fixes the order of
// the values passed to Locate.
inline constexpr const char* kOrderKey = "Auftragsnr;AuftragSuffix";

// Creates a table of the station in the named database.
inline void CreateStationTable(const std::string& database, const std::string& name, const std::vector<TFieldSpec>& fields,
                        const std::string& keyFields, bool autoIndexes) {
  // This component is never opened; it only carries the definitions to CreateTable and goes away
  // on return.
  TUlvoTable maker;
  maker.SetDatabaseName(database);
  maker.SetTableName(name);
  for (const TFieldSpec& f : fields) maker.FieldDefs().Add(f.Name, f.Type, f.Size, f.Required);
  // A unique key refuses a second row with the same values, so keyFields must tell all rows apart.
  // For the shot table kOrderKey alone would admit just one shot per order.
  ds::TIndexOptions unique;
  unique.Include(ds::ixUnique);
  maker.IndexDefs().Add("Key", keyFields, unique);
  maker.SetAutoIndexes(autoIndexes);
  maker.CreateTable();
}

// The working database with the order and shot tables, set up as the
// station's data module sets them up.
struct TStation {
  // Only properties are set here and nothing is opened, so the tables can still be created between
  // construction and Open.
  explicit TStation(const std::string& file) {
    database.SetDatabaseName("KTVDB");
    database.SetDatabaseFileName(file);
    database.SetKeepConnection(false);
    auftraege.SetDatabaseName("KTVDB");
    auftraege.SetTableName("Auftraege");
    auftraege.SetExclusive(true);
    auftraege.SetAutoIndexes(true);
    dsAuftraege.SetDataSet(&auftraege);
    messwerte.SetDatabaseName("KTVDB");
    messwerte.SetTableName("Messwerte");
    messwerte.SetAutoIndexes(true);
    // The detail index and the master fields pair up by position, column for column. Once both
    // tables are open, messwerte follows the current record of auftraege through dsAuftraege and
    // shows only the shots of that order.
    messwerte.SetIndexFieldNames(kOrderKey);
    messwerte.SetMasterFields(kOrderKey);
    messwerte.SetMasterSource(&dsAuftraege);
  }
  // The database comes first, then the master, so that the detail table finds a current order when
  // it opens.
  void Open() {
    database.Open();
    auftraege.Open();
    messwerte.Open();
  }
  // Reverse of Open: the detail goes before its master, and the database last.
  void Close() {
    messwerte.Close();
    auftraege.Close();
    database.Close();
  }
  // Moves the order table to an order; false when there is none.
  bool GotoOrder(const std::string& nr, const std::string& suffix) {
    // The empty option set asks for whole, case-sensitive matches. A hit also moves messwerte to
    // the shots of the order found, through the master link.
    return auftraege.Locate(kOrderKey, {nr, suffix}, {});
  }

  // Members are destroyed in reverse order of declaration: messwerte, the data source, auftraege,
  // then the database. Keep this order, so that none of them outlives an object it refers to.
  TUlvoDatabase database{nullptr};
  TUlvoTable auftraege{nullptr};
  ds::TDataSource dsAuftraege{nullptr};
  TUlvoTable messwerte{nullptr};
};

}  // namespace db::testing

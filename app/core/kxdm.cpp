// The data module: the components as the form resource sets them up, the
// open sequence and the display formats from the order's units.
#include "app/core/kxdm.h"

#include <array>
#include <exception>
#include <span>
#include <string_view>

#include "app/core/kxdm_sql.h"
#include "app/core/statistic_tables.h"
#include "app/core/station_files.h"
#include "app/core/station_layout.h"
#include "kxlib/base/ui_hooks.h"
#include "kxlib/settings/settings.h"
#include "rtl/string_list.h"
#include "rtl/strutils.h"

namespace station {

namespace {

// The box of a dataset that failed to open; the step code follows the two blanks.
constexpr std::string_view kOpenFailed = "Datenbanken k\xF6nnen nicht ge\xF6" "ffnet werden.  ";
// The refusal of an open while the database's file is missing.
constexpr std::string_view kFileMissing = "Datenbankdatei nicht gefunden: ";

// Display widths of persistent fields: a String its size, a date-time 18,
// everything else 10.
int DisplayWidthOf(ds::TFieldType type, int size) {
  if (type == ds::ftString) return size;
  if (type == ds::ftDateTime) return 18;
  return 10;
}

// Copies the lines one for one, so trailing blanks and the empty last lines reach the query
// unchanged. N comes from the array itself, and a text may grow or shrink without a change here.
template <std::size_t N>
rtl::TStringList Lines(const std::array<const char*, N>& text) {
  rtl::TStringList lines;
  for (const char* line : text) lines.Add(line);
  return lines;
}

// A result column of a grouping query: name and type.
struct ColumnSpec {
  const char* Name;
  ds::TFieldType Type;
};

// The names have to match the column names and aliases that kBewertungSql selects, because the
// persistent fields built from them find their column by FieldName. A renamed alias in the SQL
// needs the same change here.
constexpr std::array<ColumnSpec, 10> kBewertungColumns = {{
    {"Regelparameter", ds::ftFloat},
    {"NX", ds::ftLargeint},
    {"N0", ds::ftLargeint},
    {"Anzahl", ds::ftInteger},
    {"Xq_Widerstand", ds::ftFloat},
    {"Xq_Verzoegerung", ds::ftFloat},
    {"Min_Widerstand", ds::ftFloat},
    {"Min_Verzoegerung", ds::ftFloat},
    {"Max_Widerstand", ds::ftFloat},
    {"Max_Verzoegerung", ds::ftFloat},
}};

// Matches the select list of kRegelstufenSql in the same way. Regelparameter is here the average
// over a level, not a single shot's value.
constexpr std::array<ColumnSpec, 5> kRegelstufenColumns = {{
    {"Regelstufe", ds::ftInteger},
    {"NX", ds::ftLargeint},
    {"N0", ds::ftLargeint},
    {"Anzahl", ds::ftInteger},
    {"Regelparameter", ds::ftFloat},
}};

bool Is(const ds::TField& field, std::string_view name) { return rtl::SameText(field.FieldName(), name); }

// "0" when the factor is 1 (whole numbers of the base unit), else "0.000".
std::string FormatForFactor(std::int32_t factor) { return factor == 1 ? "0" : "0.000"; }

}  // namespace

// The set-up has to come first: FormCreate opens the datasets and relies on their table names,
// SQL, master links and BeforeOpen guards being in place.
Tkxdm::Tkxdm(ds::TComponent* owner) : kx::TDataModule(owner) {
  SetName("kxdm");
  SetUpComponents();
  FormCreate();
}

Tkxdm::~Tkxdm() {
  // Detached before anything closes, so that no scroll during the teardown runs
  // AnzeigeformateSetzen on datasets that are already going away.
  Auftraege.AfterScroll = nullptr;
  // Details and queries come before the order table they follow, so Archivmesswerte closes before
  // ArchivAuftraege, and Auftraege goes last. Each close has its own try: one failure must not
  // keep the others open, and an exception leaving a destructor would end the program.
  for (ds::TDataSet* dataSet : std::initializer_list<ds::TDataSet*>{
           &MWSortiert, &Regelstufen, &Bewertung, &KeineZuendung, &Zuendungen, &Archivmesswerte, &ArchivAuftraege,
           &Messwerte, &Auftraege}) {
    try {
      dataSet->Close();
    } catch (const std::exception&) {
      // Going away regardless.
    }
  }
  for (db::TUlvoDatabase* database : {&KTVArchiv, &KTVDB}) {
    try {
      database->Close();
    } catch (const std::exception&) {
    }
  }
}

void Tkxdm::SetUpComponents() {
  KTVDB.SetDatabaseName("KTVDB");
  KTVDB.SetKeepConnection(false);
  KTVArchiv.SetDatabaseName("KTVARCHIV");
  KTVArchiv.SetKeepConnection(true);

  dsAuftraege.SetDataSet(&Auftraege);
  dsMesswerte.SetDataSet(&Messwerte);
  // With AutoEdit off, typing in a bound control does not put the shots into edit mode; an edit
  // has to be started explicitly. The two archive sources are set the same way.
  dsMesswerte.AutoEdit = false;
  dsZuendungen.SetDataSet(&Zuendungen);
  dsKeineZuendung.SetDataSet(&KeineZuendung);
  dsbewertung.SetDataSet(&Bewertung);
  dsRegelstufen.SetDataSet(&Regelstufen);
  dsMWSortiert.SetDataSet(&MWSortiert);
  dsArchivAuftraege.SetDataSet(&ArchivAuftraege);
  dsArchivAuftraege.AutoEdit = false;
  dsArchivMesswerte.SetDataSet(&Archivmesswerte);
  dsArchivMesswerte.AutoEdit = false;

  struct TableSetup {
    db::TUlvoTable& Table;
    const char* TableName;
    const char* DatabaseName;
    ds::TDataSource* Master;
    bool AutoIndexes;
  };
  for (const TableSetup& t : {TableSetup{Auftraege, kOrderTable, "KTVDB", nullptr, true},
                              TableSetup{Messwerte, kShotTable, "KTVDB", &dsAuftraege, true},
                              TableSetup{ArchivAuftraege, kOrderTable, "KTVArchiv", nullptr, false},
                              TableSetup{Archivmesswerte, kShotTable, "KTVARCHIV", &dsArchivAuftraege, true}}) {
    t.Table.SetTableName(t.TableName);
    t.Table.SetDatabaseName(t.DatabaseName);
    t.Table.SetCacheEnabled(true);
    t.Table.SetBDELikeFilter(false);
    t.Table.SetAutoIndexes(t.AutoIndexes);
    // Makes the table a detail: the index fields are matched with the same key fields of the
    // master's current record, so Messwerte holds just the shots of the current order and
    // Archivmesswerte those of the current archive order.
    if (t.Master != nullptr) {
      t.Table.SetIndexFieldNames(kOrderKeyFields);
      t.Table.SetMasterFields(kOrderKeyFields);
      t.Table.SetMasterSource(t.Master);
    }
  }
  Auftraege.SetExclusive(true);

  // The SQL has to be set before the loop below, since the parameters it types exist only once the
  // text has been given.
  Zuendungen.SetSQL(Lines(kZuendungenSql));
  KeineZuendung.SetSQL(Lines(kKeineZuendungSql));
  Bewertung.SetSQL(Lines(kBewertungSql));
  Regelstufen.SetSQL(Lines(kRegelstufenSql));
  MWSortiert.SetSQL(Lines(kMWSortiertSql));
  for (db::TUlvoQuery* query : {&Zuendungen, &KeineZuendung, &Bewertung, &Regelstufen, &MWSortiert}) {
    query->SetDatabaseName("KTVDB");
    query->SetRequestLive(false);
    query->SetInMemory(false);
    query->SetBDELikeFilter(false);
    query->AutoCalcFields = false;
    for (int i = 0; i < query->Params().Count(); ++i) query->Params()[i].DataType = ds::ftString;
    // The queries get no explicit parameter values. They come from the fields of the same name in
    // the current record of Auftraege, which is why the SQL parameters are named after the key
    // fields.
    query->SetDataSource(&dsAuftraege);
  }

  // A dataset whose database is disconnected and whose file is missing
  // refuses to open: connecting would create the file.
  auto refuseWithoutFile = [](db::TUlvoDatabase& database) {
    // Checked at each open and not once, so a file that appears later is accepted. The exception
    // leaves BeforeOpen and thereby stops the open before any connection is attempted. The
    // captured database belongs to the module, as do the datasets holding the handler.
    return [&database](ds::TDataSet&) {
      if (database.Connected() || !ExistingFile(database.DatabaseFileName()).empty()) return;
      throw ds::EDatabaseError(std::string(kFileMissing) + database.DatabaseFileName());
    };
  };
  for (ds::TDataSet* dataSet : std::initializer_list<ds::TDataSet*>{
           &Auftraege, &Messwerte, &Zuendungen, &KeineZuendung, &Bewertung, &Regelstufen, &MWSortiert}) {
    dataSet->BeforeOpen = refuseWithoutFile(KTVDB);
  }
  ArchivAuftraege.BeforeOpen = refuseWithoutFile(KTVArchiv);
  Archivmesswerte.BeforeOpen = refuseWithoutFile(KTVArchiv);

  // Persistent fields, named after their dataset and column.
  auto addField = [this](ds::TDataSet& dataSet, const char* name, ds::TFieldType type, int size, bool required,
                         const char* format) {
    // An auto-increment column gets a plain integer field.
    auto field = std::make_unique<ds::TField>(nullptr, type == ds::ftAutoInc ? ds::ftInteger : type, size);
    // Joins both names, so column NX of Bewertung becomes the component BewertungNX. The prefix
    // keeps apart columns such as NX that occur in more than one dataset.
    field->SetName(dataSet.Name() + name);
    field->SetFieldName(name);
    field->Required = required;
    field->DisplayWidth = DisplayWidthOf(type, size);
    field->DisplayFormat = format;
    // The field is attached to its dataset while this function still holds it; Adopt then hands
    // the ownership to the module.
    field->SetDataSet(&dataSet);
    Adopt(std::move(field));
  };
  for (const StationField& f : kOrderFields) addField(Auftraege, f.Name, f.Type, f.Size, f.Required, "");
  for (const StationField& f : kShotFields) addField(Messwerte, f.Name, f.Type, f.Size, f.Required, "");
  // These three select whole rows of messwerte and therefore share the shot layout. Their results
  // are not edited, so no field is required, and floats are fixed at three decimals because
  // AnzeigeformateSetzen does not touch the queries.
  for (db::TUlvoQuery* query : {&Zuendungen, &KeineZuendung, &MWSortiert}) {
    for (const StationField& f : kShotFields) {
      addField(*query, f.Name, f.Type, f.Size, false, f.Type == ds::ftFloat ? "0.000" : "");
    }
  }
  for (const ColumnSpec& c : kBewertungColumns) addField(Bewertung, c.Name, c.Type, 0, false, "");
  for (const ColumnSpec& c : kRegelstufenColumns) addField(Regelstufen, c.Name, c.Type, 0, false, "");
}

void Tkxdm::ConnectWhenPresent(db::TUlvoDatabase& database, std::string (*fileName)()) {
  try {
    database.SetConnected(false);
    const std::string name = fileName();
    const std::string found = ExistingFile(name);
    // The name is stored even when no file was found: the BeforeOpen guard checks this name again
    // and shows it in its refusal.
    database.SetDatabaseFileName(found.empty() ? name : found);
    if (!found.empty()) database.SetConnected(true);
  } catch (const std::exception&) {
    // A damaged or unreadable file leaves the database disconnected.
  }
}

void Tkxdm::FormCreate() {
  ConnectWhenPresent(KTVDB, WorkingDatabaseFileName);
  if (KTVDB.Connected()) {
    struct Step {
      const char* Code;
      ds::TDataSet& DataSet;
    };
    // Auftraege comes first because the other five take their order key from it. MWSortiert is not
    // part of the sequence and stays closed here.
    const std::array<Step, 6> steps = {{{"AU", Auftraege},
                                        {"MW", Messwerte},
                                        {"Z\xDC", Zuendungen},
                                        {"KZ", KeineZuendung},
                                        {"BW", Bewertung},
                                        {"RS", Regelstufen}}};
    const char* code = "";
    try {
      for (const Step& step : steps) {
        // Noted before the open, so that the handler can name the step that failed. The first
        // failure ends the loop: if Bewertung fails, the box ends in BW and Regelstufen is not
        // tried.
        code = step.Code;
        if (!step.DataSet.Active()) step.DataSet.Open();
      }
    } catch (const std::exception&) {
      kx::Ui().messageBox(kx::BoxKind::Information, std::string(kOpenFailed) + code);
    }
  }

  ConnectWhenPresent(KTVArchiv, ArchiveDatabaseFileName);
  // Independent of the working database: the archive is tried even when the steps above failed. A
  // database that could not be connected is passed over without a box.
  if (KTVArchiv.Connected()) {
    try {
      ArchivAuftraege.Open();
      Archivmesswerte.Open();
    } catch (const std::exception&) {
      kx::Ui().messageBox(kx::BoxKind::Information, std::string(kOpenFailed) + "Archiv");
    }
  }

  try {
    StromSteuerung_Bei_ZeitParameter =
        kx::ReadKXSIniBoolean("Programm", "StromSteuerung_Bei_ZeitParameter", true, 0);
  } catch (const std::exception&) {
    StromSteuerung_Bei_ZeitParameter = true;
  }

  // Attached after the opens, so they do not run the handler. The formats are first set by a later
  // scroll or by a direct call of AnzeigeformateSetzen.
  Auftraege.AfterScroll = [this](ds::TDataSet& dataSet) { AuftraegeAfterScroll(dataSet); };
}

void Tkxdm::AuftraegeAfterScroll(ds::TDataSet& /*dataSet*/) { AnzeigeformateSetzen(); }

void Tkxdm::AnzeigeformateSetzen() {
  if (!Auftraege.Active()) return;
  auto flag = [this](const char* name) { return Auftraege.FieldByName(name).AsInteger(); };
  const bool zeit = flag("RegelungZeit") > 0;
  const bool spannung = flag("RegelungSpannung") > 0;
  const bool strom = flag("RegelungStrom") > 0;
  // A factor of 1 gives whole numbers, so 250 is shown as 250; with a factor of 1000 the same
  // field shows 250.000. Only the display changes, not the stored value.
  const std::string zeitFormat = FormatForFactor(flag("RegelungZeitEinheit"));
  const std::string spannungFormat = FormatForFactor(flag("RegelungSpannungEinheit"));
  const std::string stromFormat = FormatForFactor(flag("RegelungStromEinheit"));

  for (int i = 0; i < Auftraege.Fields().Count(); ++i) {
    ds::TField& f = Auftraege.Fields()[i];
    if (f.DataType() != ds::ftFloat) continue;
    // Startwert and Schrittweite have no unit of their own; they are values of whichever quantity
    // the order regulates. Should several flags be set, time wins over voltage and voltage over
    // current. With no flag set they keep the format they had.
    const bool regelwert = Is(f, "Startwert") || Is(f, "Schrittweite");
    if (Is(f, "DefaultwertZeit") || Is(f, "MaximaleImpulsdauer") || (regelwert && zeit)) {
      f.DisplayFormat = zeitFormat;
    } else if (Is(f, "DefaultwertSpannung") || (regelwert && spannung)) {
      f.DisplayFormat = spannungFormat;
    } else if (Is(f, "DefaultwertStrom") || (regelwert && strom)) {
      f.DisplayFormat = stromFormat;
    }
  }
  // Messwerte can be closed while Auftraege is open, for instance when its step failed in
  // FormCreate.
  if (!Messwerte.Active()) return;
  for (int i = 0; i < Messwerte.Fields().Count(); ++i) {
    ds::TField& f = Messwerte.Fields()[i];
    if (f.DataType() != ds::ftFloat) continue;
    // Regelparameter is the shot's counterpart of Startwert and follows the same order of
    // precedence.
    const bool regelwert = Is(f, "Regelparameter");
    if (Is(f, "Impulsdauer") || Is(f, "Zuendverzoegerung") || (regelwert && zeit)) {
      f.DisplayFormat = zeitFormat;
    } else if (Is(f, "Zuendspannung") || (regelwert && spannung)) {
      f.DisplayFormat = spannungFormat;
    } else if (Is(f, "Zuendstrom") || (regelwert && strom)) {
      f.DisplayFormat = stromFormat;
    }
  }
}

void Tkxdm::MesswerteAfterDelete(ds::TDataSet& /*dataSet*/) {
  // Running both queries again drops the deleted shot from their results. Both are open
  // afterwards, even if they were closed before, and a failing open reaches the caller.
  Zuendungen.Close();
  KeineZuendung.Close();
  Zuendungen.Open();
  KeineZuendung.Open();
}

double Tkxdm::T_Test(std::int32_t n, double p) { return TableLookup(kTTable, n, p); }

double Tkxdm::F_Test(std::int32_t n, double p) { return TableLookup(kFTable, n, p); }

Tkxdm* kxdm() {
  for (kx::TDataModule* module : kx::Screen().DataModules()) {
    // Found by type and not by component name. The caller gets a borrowed pointer and has to
    // expect nullptr while no module exists.
    if (auto* found = dynamic_cast<Tkxdm*>(module)) return found;
  }
  return nullptr;
}

bool StromSteuerung_Bei_ZeitParameter() {
  const Tkxdm* module = kxdm();
  return module == nullptr || module->StromSteuerung_Bei_ZeitParameter;
}

}  // namespace station

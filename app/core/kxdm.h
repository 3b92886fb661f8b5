// Tkxdm: the data module that holds everything the station stores — the
// working and the archive database, the order and shot tables, the five
// evaluation queries of the current order and the two archive tables —
// under the component names screens and scripts use. The current record
// of Auftraege is the current order of the whole program: through the
// master links Messwerte and the queries follow it.
//
// The program never creates a database: a missing file leaves its
// database disconnected, and every dataset of it refuses to open (its
// BeforeOpen), so no later open makes an empty file either.
#pragma once

#include <memory>
#include <string>
#include <utility>

#include "dataset/data_link.h"
#include "db/access/database.h"
#include "db/access/ulvo_table.h"
#include "db/sql/query.h"
#include "kxlib/base/screen.h"

namespace station {

class Tkxdm : public kx::TDataModule {
 public:
  // Makes the components as the form holds them, then runs FormCreate.
  explicit Tkxdm(ds::TComponent* owner = nullptr);
  // Closes every dataset and both databases before the components go.
  ~Tkxdm() override;
  std::string ClassName() const override { return "Tkxdm"; }

  // The open sequence: both databases connected where their files exist,
  // their datasets opened (a failure shows the box with the step code),
  // the setting StromSteuerung_Bei_ZeitParameter read, AuftraegeAfterScroll attached.
  void FormCreate();
  // Auftraege's after-scroll handler: AnzeigeformateSetzen.
  void AuftraegeAfterScroll(ds::TDataSet& dataSet);
  // Display formats of the float fields of Auftraege and (while open)
  // Messwerte from the current order's unit factors: "0" for factor 1,
  // "0.000" otherwise. Nothing while Auftraege is closed.
  void AnzeigeformateSetzen();
  // Closes Zuendungen and KeineZuendung and opens them again.
  void MesswerteAfterDelete(ds::TDataSet& dataSet);
  // Student's t quantile for sample size n at level p percent (table look-up).
  static double T_Test(std::int32_t n, double p);
  // The F quantile for sample size n at level p percent (table look-up).
  static double F_Test(std::int32_t n, double p);

  // Current- (true) or voltage-controlled (false) device while the pulse
  // duration is regulated; read once by FormCreate.
  bool StromSteuerung_Bei_ZeitParameter = true;

  // The components, owned by the module. Databases:
  db::TUlvoDatabase& KTVDB = Make<db::TUlvoDatabase>("KTVDB");
  db::TUlvoDatabase& KTVArchiv = Make<db::TUlvoDatabase>("KTVArchiv");
  // Data sources (each on the dataset of its name).
  ds::TDataSource& dsAuftraege = Make<ds::TDataSource>("dsAuftraege");
  ds::TDataSource& dsMesswerte = Make<ds::TDataSource>("dsMesswerte");
  ds::TDataSource& dsZuendungen = Make<ds::TDataSource>("dsZuendungen");
  ds::TDataSource& dsKeineZuendung = Make<ds::TDataSource>("dsKeineZuendung");
  ds::TDataSource& dsbewertung = Make<ds::TDataSource>("dsbewertung");
  ds::TDataSource& dsRegelstufen = Make<ds::TDataSource>("dsRegelstufen");
  ds::TDataSource& dsMWSortiert = Make<ds::TDataSource>("dsMWSortiert");
  ds::TDataSource& dsArchivAuftraege = Make<ds::TDataSource>("dsArchivAuftraege");
  ds::TDataSource& dsArchivMesswerte = Make<ds::TDataSource>("dsArchivMesswerte");
  // Tables: orders and shots of the working database, then of the archive.
  db::TUlvoTable& Auftraege = Make<db::TUlvoTable>("Auftraege");
  db::TUlvoTable& Messwerte = Make<db::TUlvoTable>("Messwerte");
  db::TUlvoTable& ArchivAuftraege = Make<db::TUlvoTable>("ArchivAuftraege");
  db::TUlvoTable& Archivmesswerte = Make<db::TUlvoTable>("Archivmesswerte");
  // The evaluation queries of the current order.
  db::TUlvoQuery& Zuendungen = Make<db::TUlvoQuery>("Zuendungen");
  db::TUlvoQuery& KeineZuendung = Make<db::TUlvoQuery>("KeineZuendung");
  db::TUlvoQuery& Bewertung = Make<db::TUlvoQuery>("Bewertung");
  db::TUlvoQuery& Regelstufen = Make<db::TUlvoQuery>("Regelstufen");
  db::TUlvoQuery& MWSortiert = Make<db::TUlvoQuery>("MWSortiert");

 private:
  template <class T>
  T& Make(std::string name) {
    auto component = std::make_unique<T>(nullptr);
    component->SetName(std::move(name));
    return static_cast<T&>(Adopt(std::move(component)));
  }
  // Sets the properties the form resource gives and the persistent fields.
  void SetUpComponents();
  // Steps 1 and 3 of the open sequence: the file name read, connected when the file exists.
  void ConnectWhenPresent(db::TUlvoDatabase& database, std::string (*fileName)());
};

// The live data module (the first Tkxdm of the screen), nullptr when none.
Tkxdm* kxdm();

// The setting of the live data module; true (the default) when there is none.
bool StromSteuerung_Bei_ZeitParameter();

}  // namespace station

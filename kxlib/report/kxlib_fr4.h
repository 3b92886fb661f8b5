// kxlib_fr4: the report module. Before every use it hands the report every
// named dataset of the running program (the forms' and data modules' in
// kx::Screen()) and every program variable, so a template reaches orders,
// shots and settings without further code. The module TKxFr4 is made by the
// first routine that needs it and lives in kx::State().KxFr4 until the state
// is reset. The report routines catch every error and answer false; the
// reason, "Druckvorlage <file>: <reason>", goes into State().LastReportError
// and the log (source "Report", in debug mode or not); windows come from
// report::State().Ui().
#pragma once

#include <string>

#include "kxlib/base/screen.h"
#include "kxlib/report/report_file.h"

namespace report {
class Report;
}

namespace kx {

// The report data module: the report frxRep and the report datasets made
// for data modules.
class TKxFr4 : public TDataModule {
 public:
  explicit TKxFr4(ds::TComponent* owner = nullptr);
  // Runs DataModuleDestroy, then frees the rest.
  ~TKxFr4() override;
  std::string ClassName() const override { return "TKxFr4"; }

  // The report every routine uses.
  report::Report& frxRep() { return *frxRep_; }
  // Has no further effect.
  void DataModuleCreate(ds::TComponent* Sender);
  // Frees every report dataset the module owns, last to first, ignoring errors.
  void DataModuleDestroy(ds::TComponent* Sender);

 private:
  report::Report* frxRep_;  // owned as a component of this module
};

// Makes kx::State().KxFr4 when it does not exist yet.
void EnsureKxFr4();
// The module (made when missing).
TKxFr4& KxFr4();

// Links a report dataset to every named dataset of the forms with an owner
// and of the data modules (KxFr4 apart); one that cannot be set up is skipped.
void PrepareDatasets();
// Copies every program variable into the report's variables, by category;
// text values quoted, variables of secret settings keys left out.
void PrepareVariables();

// Previews the template Name with live data; false when it is missing or fails.
bool previewreport(std::string Name);
// Shows the prepared report file Name (extension ".fr3"); false when missing or failing.
bool previewpreparedreport(std::string Name);
// Opens the template Name in the designer; a missing one is made after asking
// when Create is true.
bool EditReport(std::string Name, bool Create);
// Opens the designer on an empty template that saves as Name (aliases replaced).
bool Newreport(std::string Name);
// Prepares datasets and variables for the template Name; writes nothing.
bool exportReport(std::string Name, std::string FilterName);

}  // namespace kx

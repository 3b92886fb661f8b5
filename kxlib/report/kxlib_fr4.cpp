// The report module over the report layer: the module object, the two
// preparations and the five routines. Every routine runs its work in one
// trap (Trapped) that records the reason and answers false, so no error of the
// report layer reaches a script or a window.
#include "kxlib/report/kxlib_fr4.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <memory>
#include <vector>

#include "dataset/dataset.h"
#include "kxlib/base/delays.h"
#include "kxlib/base/kx_state.h"
#include "kxlib/log/kxlib_logging.h"
#include "kxlib/scripting/script_support_ini.h"
#include "kxlib/settings/kxlib_fil.h"
#include "kxlib/settings/program_vars.h"
#include "report/report.h"
#include "report/report_dataset.h"
#include "rtl/date_format.h"
#include "rtl/exceptions.h"
#include "rtl/file_system.h"
#include "rtl/float_format.h"
#include "rtl/strutils.h"

namespace kx {

namespace {

// The reason of a report failure for the reader: a leading "<path>:L:C: "
// of the template's XML becomes "Zeile L, Spalte C: ".
std::string ReportReason(const std::string& name, const std::string& reason) {
  const std::string prefix = NativePath(name) + ":";
  if (!reason.starts_with(prefix)) return reason;
  const std::size_t lineEnd = reason.find(':', prefix.size());
  const std::size_t colEnd = lineEnd == std::string::npos ? lineEnd : reason.find(':', lineEnd + 1);
  if (colEnd == std::string::npos) return reason.substr(prefix.size());
  std::string rest = reason.substr(colEnd + 1);
  if (rest.starts_with(" ")) rest.erase(0, 1);
  return "Zeile " + reason.substr(prefix.size(), lineEnd - prefix.size()) + ", Spalte " +
         reason.substr(lineEnd + 1, colEnd - lineEnd - 1) + ": " + rest;
}

// Records why a report routine answers false: LastReportError, the log
// (in debug mode or not) and the OnReportError hook.
void ReportFailed(const std::string& name, const std::string& reason) {
  KxState& state = State();
  state.LastReportError = "Druckvorlage " + name + ": " + ReportReason(name, reason);
  LogEintragen("Report", state.LastReportError);
  if (state.OnReportError) state.OnReportError(state.LastReportError);
}

// Runs work for the template name; an error gives false and its reason.
template <class Work>
bool Trapped(const std::string& name, Work&& work) {
  try {
    work();
    return true;
  } catch (const std::bad_alloc&) {
    ReportFailed(name, "Speicher nicht ausreichend");
  } catch (const std::exception& e) {
    ReportFailed(name, e.what());
  } catch (...) {
    ReportFailed(name, "unbekannter Fehler");
  }
  return false;
}

// A template that CheckReportFile did not find.
bool Missing(const std::string& name) {
  ReportFailed(name, "Datei nicht gefunden");
  return false;
}

// A file name as scripts and templates write it: aliases replaced, "/".
std::string SlashPath(std::string_view name) { return rtl::ToSlashes(Alias2Pfad(name)); }

// A picture's file name as a path to read: SlashPath, the last name part
// found ignoring case; as completed when it is not found.
std::string ResolvePictureName(const std::string& name) {
  const std::string path = SlashPath(name);
  const std::size_t slash = path.rfind('/');
  const std::string found = slash == std::string::npos
                                ? FindFileIgnoringCase("", path)
                                : FindFileIgnoringCase(path.substr(0, slash == 0 ? 1 : slash), path.substr(slash + 1));
  return NativePath(found.empty() ? path : found);
}

// The settings every use hands the report: settings file and provider,
// start folders of the windows, picture names.
void SetSettingsFile(report::Report& rep) {
  const Folders& path = State().Path;
  rep.SetIniFile(path.Configpath + "/frxrep.ini");
  rep.IniFileProvider = KXIniFileProvider();
  rep.PreviewFolder = path.Exportpath;
  rep.DesignerFolder = path.Reportspath;
  rep.PictureNameResolver = ResolvePictureName;
}

// The component of owner named name when it is a report dataset; a
// component of another kind under that name is an error.
report::ReportDataSet* OwnedReportDataSet(ds::TComponent& owner, const std::string& name) {
  ds::TComponent* c = owner.FindComponent(name);
  if (c == nullptr) return nullptr;
  auto* found = dynamic_cast<report::ReportDataSet*>(c);
  if (found == nullptr) throw rtl::Exception("Eine Komponente mit der Bezeichnung " + name + " existiert bereits");
  return found;
}

// The report dataset of dataset name: the report's of that user name, else
// owner's named name + "ds", else a new one owned by owner.
report::ReportDataSet& TakeReportDataSet(report::Report& rep, ds::TComponent& owner, const std::string& name) {
  if (report::ReportDataSet* listed = rep.FindDataSet(name)) return *listed;
  if (report::ReportDataSet* named = OwnedReportDataSet(owner, name + "ds")) return *named;
  return static_cast<report::ReportDataSet&>(owner.Adopt(std::make_unique<report::ReportDataSet>()));
}

// Names and links a report dataset; a name taken by another component of
// its owner is an error.
void Link(report::Report& rep, report::ReportDataSet& link, ds::TDataSet& dataSet, const std::string& name) {
  if (link.Owner() != nullptr) {
    ds::TComponent* other = link.Owner()->FindComponent(name + "ds");
    if (other != nullptr && other != &link)
      throw rtl::Exception("Eine Komponente mit der Bezeichnung " + name + "ds existiert bereits");
  }
  link.SetDataSet(&dataSet);
  link.SetName(name + "ds");
  link.UserName = name;
  link.CloseDataSource = !dataSet.Active();
  rep.AddDataSet(&link);
}

// The named datasets among owner's components, in order.
std::vector<ds::TDataSet*> NamedDataSets(const ds::TComponent& owner) {
  std::vector<ds::TDataSet*> result;
  for (int i = 0; i < owner.ComponentCount(); ++i) {
    auto* d = dynamic_cast<ds::TDataSet*>(owner.Components(i));
    if (d != nullptr && !d->Name().empty()) result.push_back(d);
  }
  return result;
}

// A working copy of one program variable.
struct TVarItem {
  std::string Name;
  rtl::Variant Value;
};

void AddVarItem(std::vector<TVarItem>& items, std::string name, const rtl::Variant& value) {
  for (TVarItem& item : items) {
    if (rtl::SameText(item.Name, name)) {
      item.Value = value;
      return;
    }
  }
  items.push_back(TVarItem{std::move(name), value});
}

std::string Quoted(const std::string& text) {
  std::string result = "'";
  for (const char ch : text) {
    result += ch;
    if (ch == '\'') result += '\'';
  }
  return result + "'";
}

// A value as the expression text of a report variable: texts (and dates, as
// the program shows them) quoted, numbers with "." as decimal point.
std::string ExpressionText(const rtl::Variant& value) {
  switch (value.Type()) {
    case rtl::VarType::Integer:
    case rtl::VarType::Int64:
      return value.AsString();
    case rtl::VarType::Double: {
      const double d = value.AsDouble();
      if (!std::isfinite(d)) return Quoted(rtl::FloatToStr(d));
      rtl::FormatSettings fs;
      fs.DecimalSeparator = '.';
      fs.ThousandSeparator = '\0';
      return rtl::FloatToStr(d, fs);
    }
    case rtl::VarType::Boolean:
      return value.AsBoolean() ? "True" : "False";
    case rtl::VarType::DateTime:
      return Quoted(rtl::DateTimeToStr(value.AsDateTime()));
    case rtl::VarType::String:
      return Quoted(value.AsString());
    default:
      return "''";
  }
}

// Shows a design session and leaves the report empty afterwards.
void DesignAndClear(report::Report& rep) {
  struct ClearAfter {
    report::Report& r;
    ~ClearAfter() { r.Clear(); }
  } clear{rep};
  rep.DesignReport();
}

}  // namespace

TKxFr4::TKxFr4(ds::TComponent* owner) : TDataModule(owner) {
  SetName("KxFr4");
  auto rep = std::make_unique<report::Report>();
  rep->SetName("frxRep");
  frxRep_ = &static_cast<report::Report&>(Adopt(std::move(rep)));
  DataModuleCreate(this);
}

TKxFr4::~TKxFr4() { DataModuleDestroy(this); }

void TKxFr4::DataModuleCreate(ds::TComponent* /*Sender*/) {}

void TKxFr4::DataModuleDestroy(ds::TComponent* /*Sender*/) {
  for (int i = ComponentCount() - 1; i >= 0; --i) {
    try {
      if (i >= ComponentCount()) continue;
      if (auto* link = dynamic_cast<report::ReportDataSet*>(Components(i))) FreeComponent(link);
    } catch (...) {
      // Freeing goes on with the next one.
    }
  }
}

void EnsureKxFr4() {
  if (!State().KxFr4) State().KxFr4 = std::make_shared<TKxFr4>();
}

TKxFr4& KxFr4() {
  EnsureKxFr4();
  return *State().KxFr4;
}

void PrepareDatasets() {
  TKxFr4& module = KxFr4();
  report::Report& rep = module.frxRep();
  try {
    const std::vector<TForm*> forms = Screen().Forms();
    for (TForm* form : forms) {
      if (form->Owner() == nullptr) continue;
      for (ds::TDataSet* dataSet : NamedDataSets(*form)) {
        report::ReportDataSet* link = nullptr;
        try {
          link = &TakeReportDataSet(rep, *form, dataSet->Name());
          Link(rep, *link, *dataSet, dataSet->Name());
        } catch (const std::exception& e) {
          LogSchreiben("Report", e.what());
          if (link != nullptr && link->Owner() != nullptr) link->Owner()->FreeComponent(link);
        }
      }
    }
    const std::vector<TDataModule*> modules = Screen().DataModules();
    for (TDataModule* dm : modules) {
      if (dm == &module) continue;
      for (ds::TDataSet* dataSet : NamedDataSets(*dm)) {
        try {
          report::ReportDataSet& link = TakeReportDataSet(rep, module, dataSet->Name());
          link.OpenDataSource = true;
          link.Enabled = true;
          Link(rep, link, *dataSet, dataSet->Name());
        } catch (const std::exception& e) {
          LogSchreiben("Report", e.what());
        }
      }
    }
  } catch (const std::exception& e) {
    LogSchreiben("Report", e.what());  // the datasets set up so far serve
  }
}

void PrepareVariables() {
  report::Report& rep = KxFr4().frxRep();
  const KxState& state = State();
  std::vector<TVarItem> items;
  for (int i = state.Vars.Count() - 1; i >= 0; --i) {
    const std::string& name = state.Vars.Name(i);
    const std::size_t dot = name.find('.');
    if (dot != std::string::npos && IsSecret(name.substr(0, dot), name.substr(dot + 1))) continue;
    AddVarItem(items, dot != std::string::npos ? name : state.Path.KXAppName + "." + name, state.Vars.Entry(i).Value);
  }
  std::stable_sort(items.begin(), items.end(),
                   [](const TVarItem& a, const TVarItem& b) { return rtl::CompareText(a.Name, b.Name) < 0; });
  report::ReportVariables& vars = rep.Variables();
  std::string previous;
  for (const TVarItem& item : items) {
    const std::string category = item.Name.substr(0, item.Name.find('.'));
    if (category != previous) vars.SetVariable(" " + category, "");
    previous = category;
    const int index = vars.IndexOf(item.Name);
    if (index >= 0) {
      vars.Replace(index, item.Name, ExpressionText(item.Value));
    } else {
      vars.AddVariable(category, item.Name, ExpressionText(item.Value));
    }
  }
}

namespace {

// The template `name` loaded into `rep` with the program's datasets and
// variables, as preview and designer show it.
void LoadWithData(report::Report& rep, const std::string& name) {
  SetSettingsFile(rep);
  PrepareDatasets();
  rep.LoadFromFile(NativePath(name));
  PrepareVariables();
}

}  // namespace

bool previewreport(std::string Name) {
  State().LastReportError.clear();
  if (!CheckReportFile(Name)) return Missing(Name);
  EnsureKxFr4();
  return Trapped(Name, [&] {
    report::Report& rep = KxFr4().frxRep();
    LoadWithData(rep, Name);
    rep.ShowReport();
  });
}

bool previewpreparedreport(std::string Name) {
  State().LastReportError.clear();
  if (!CheckReportFile(Name)) return Missing(Name);
  EnsureKxFr4();
  return Trapped(Name, [&] {
    report::Report& rep = KxFr4().frxRep();
    SetSettingsFile(rep);
    rep.ClearPrepared();
    rep.LoadPreparedReport(NativePath(Name));
    rep.SetFileName(NativePath(Name));  // names what the preview shows
    rep.ShowPreparedReport();
  });
}

bool EditReport(std::string Name, bool Create) {
  State().LastReportError.clear();
  if (CheckReportFile(Name)) {
    EnsureKxFr4();
    return Trapped(Name, [&] {
      report::Report& rep = KxFr4().frxRep();
      LoadWithData(rep, Name);
      DesignAndClear(rep);
    });
  }
  if (!Create) return Missing(Name);
  if (!Ui().prompt(translate("Report") + " " + Name + " " + translate("existiert nicht.<BR>Anlegen ?"))) return false;
  return Newreport(Name);
}

bool Newreport(std::string Name) {
  State().LastReportError.clear();
  EnsureKxFr4();
  return Trapped(Name, [&] {
    report::Report& rep = KxFr4().frxRep();
    SetSettingsFile(rep);
    rep.Clear();
    rep.SetFileName(NativePath(SlashPath(Name)));
    rep.ConfirmReplace = true;
    PrepareDatasets();
    PrepareVariables();
    DesignAndClear(rep);
  });
}

bool exportReport(std::string Name, std::string /*FilterName*/) {
  State().LastReportError.clear();
  if (!CheckReportFile(Name)) return Missing(Name);
  EnsureKxFr4();
  return Trapped(Name, [&] {
    SetSettingsFile(KxFr4().frxRep());
    PrepareDatasets();
    PrepareVariables();
  });
}

}  // namespace kx

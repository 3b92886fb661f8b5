// Report: template and prepared-file handling, the dataset list and the
// hand-over to the layout and the windows.
#include "report/report.h"

#include <algorithm>
#include <system_error>

#include "report/layout.h"
#include "report/prepared_xml.h"
#include "report/report_dataset.h"
#include "report/report_state.h"
#include "report/template_xml.h"
#include "report/xml_dom.h"
#include "rtl/exceptions.h"
#include "rtl/strutils.h"

namespace report {

// Ties a template to its datasets and its prepared pages. PrepareReport runs the layout over the
// report itself and keeps the result in prepared_, which the windows and SavePreparedReport then
// use; LoadPreparedReport fills the same pages from a file instead, and preparedFromFile_ tells
// the two apart. Dataset pointers are not owned, so the list depends on free notifications. Each
// report creates its own script engine here.
Report::Report(ds::TComponent* owner) : ds::TComponent(owner), engine_(std::make_unique<script::PascalEngine>()) {}

Report::~Report() = default;

bool Report::LoadFromFile(const std::filesystem::path& path) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return false;
  // May throw, so it comes before the name changes and a failed load leaves both as they were.
  template_ = LoadTemplate(path);
  fileName_ = path.string();
  ConfirmReplace = false;
  return true;
}

void Report::SaveToFile(const std::filesystem::path& path) const { SaveTemplate(template_, path); }

void Report::Clear() {
  template_ = ReportTemplate{};
  fileName_.clear();
  ConfirmReplace = false;
  ClearPrepared();
}

void Report::AddDataSet(ReportDataSet* dataSet) {
  if (dataSet == nullptr || std::find(dataSets_.begin(), dataSets_.end(), dataSet) != dataSets_.end()) return;
  dataSets_.push_back(dataSet);
  // Asks the dataset to announce its end to Notification; without this the list would keep a
  // dangling pointer.
  FreeNotification(dataSet);
}

void Report::RemoveDataSet(ReportDataSet* dataSet) {
  dataSets_.erase(std::remove(dataSets_.begin(), dataSets_.end(), dataSet), dataSets_.end());
}

ReportDataSet* Report::FindDataSet(std::string_view userName) const {
  for (ReportDataSet* d : dataSets_)
    if (rtl::SameText(d->UserName, userName)) return d;
  return nullptr;
}

void Report::Notification(ds::TComponent* component, ds::TOperation operation) {
  ds::TComponent::Notification(component, operation);
  if (operation != ds::opRemove) return;
  std::erase_if(dataSets_, [component](ReportDataSet* d) { return static_cast<ds::TComponent*>(d) == component; });
}

void Report::PrepareReport() {
  // Clears first, so a layout that throws leaves no old pages and no from-file flag behind.
  ClearPrepared();
  prepared_ = LayoutReport(*this);
}

void Report::ClearPrepared() {
  prepared_ = PreparedReport{};
  preparedFromFile_ = false;
}

void Report::ShowReport() {
  PrepareReport();
  ShowPreparedReport();
}

void Report::ShowPreparedReport() { State().Ui().Preview(*this); }

void Report::DesignReport() { State().Ui().Design(*this); }

bool Report::LoadPreparedReport(const std::filesystem::path& path) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return false;
  // The qualifier is needed: plain LoadPreparedReport would mean this member. The flag is set
  // afterwards, since the load may throw.
  prepared_ = report::LoadPreparedReport(path);
  preparedFromFile_ = true;
  return true;
}

void Report::SavePreparedReport(const std::filesystem::path& path) const {
  std::error_code ec;
  if (std::filesystem::exists(path, ec)) {
    bool isTemplate = false;
    // Only a file whose root is KxReport is protected; one that cannot be read as XML is
    // overwritten. The refusal is thrown outside this try, so the catch cannot swallow it.
    try {
      isTemplate = ReadXmlFile(path).Name == "KxReport";
    } catch (const std::exception&) {
      // Not a readable template: replacing it is fine.
    }
    if (isTemplate) {
      throw rtl::Exception("File '" + path.string() + "' is a report template and is not replaced");
    }
  }
  report::SavePreparedReport(prepared_, path);
}

void Report::ExportPdf(const std::string& fileName) { State().Ui().ExportPdf(*this, fileName); }

TextMeasurer& Report::Measurer() const { return measurer_ != nullptr ? *measurer_ : State().Measurer(); }

}  // namespace report

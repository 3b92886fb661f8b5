// The Qt report windows behind report::ReportUi: the preview and the
// designer as modal windows, the PDF export through the painter. Installed
// with the Qt measurer by InstallQtReportUi (kx::InstallQtUi calls it).
#pragma once

#include "report/report_ui.h"

namespace report {

// Opens the windows over the active window.
class QtReportUi : public ReportUi {
 public:
  void Preview(Report& report) override;
  void Design(Report& report) override;
  void ExportPdf(Report& report, const std::string& fileName) override;
};

// Installs QtReportUi and the Qt text measurer in report::State().
void InstallQtReportUi();

}  // namespace report

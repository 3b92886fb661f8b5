// The report windows of a psrun run: a preview writes "preview: <file> (<n>
// pages)", a designer "design: <file>" on standard error, and nothing
// shows. With --prepared-out the previewed pages are also saved to a file.
#pragma once

#include <filesystem>
#include <string>

#include "report/report_ui.h"

namespace psrun {

class ConsoleReportUi : public report::ReportUi {
 public:
  // preparedOut: where a preview saves its pages ("" = nowhere).
  explicit ConsoleReportUi(std::filesystem::path preparedOut) : preparedOut_(std::move(preparedOut)) {}
  void Preview(report::Report& report) override;
  void Design(report::Report& report) override;
  // Raises as the headless windows do: there is no PDF writer without Qt.
  void ExportPdf(report::Report& report, const std::string& fileName) override;

 private:
  std::filesystem::path preparedOut_;
};

}  // namespace psrun

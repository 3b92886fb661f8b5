// Console report windows: one line per window on standard error. File names
// of the report are native paths (UTF-8) and are written as they are.
#include "console_report_ui.h"

#include <cstdio>

#include "report/report.h"

namespace psrun {

namespace {

void WriteUtf8Line(const std::string& utf8) {
  std::fflush(stdout);
  std::fwrite(utf8.data(), 1, utf8.size(), stderr);
  std::fputc('\n', stderr);
  std::fflush(stderr);
}

}  // namespace

void ConsoleReportUi::Preview(report::Report& report) {
  WriteUtf8Line("preview: " + report.FileName() + " (" + std::to_string(report.Prepared().Pages.size()) + " pages)");
  if (!preparedOut_.empty()) report.SavePreparedReport(preparedOut_);
}

void ConsoleReportUi::Design(report::Report& report) { WriteUtf8Line("design: " + report.FileName()); }

void ConsoleReportUi::ExportPdf(report::Report& report, const std::string& fileName) {
  report::HeadlessReportUi().ExportPdf(report, fileName);
}

}  // namespace psrun

// ReportUi: the windows of the report layer, reached through report::State()
// so plain-C++ callers show a preview or a designer without knowing Qt. The
// default is headless: nothing shows and every call returns at once.
#pragma once

#include <string>

namespace report {

class Report;

class ReportUi {
 public:
  virtual ~ReportUi() = default;
  // Shows the report's prepared pages modally; returns when the window closes.
  virtual void Preview(Report& report) = 0;
  // Opens the designer modally on the report's template; returns when it closes.
  virtual void Design(Report& report) = 0;
  // Writes the report's prepared pages as a PDF file; raises on failure.
  virtual void ExportPdf(Report& report, const std::string& fileName) = 0;
};

// Shows nothing; ExportPdf raises "PDF export needs the report windows".
class HeadlessReportUi : public ReportUi {
 public:
  void Preview(Report& report) override;
  void Design(Report& report) override;
  void ExportPdf(Report& report, const std::string& fileName) override;
};

}  // namespace report

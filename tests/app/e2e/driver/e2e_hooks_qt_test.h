// What the driver puts in place of the operator's windows where a window
// would stand in its way: the password prompt answers with the deletion
// password, the message window's texts are also written as lines, and the
// report preview paints the prepared pages into a PDF file instead.
#pragma once

#include <optional>
#include <string>

#include "kxlib/ui/ui_hooks_qt.h"
#include "report/report_ui.h"

namespace e2e {

// The deletion password the test sets before the first start.
inline constexpr const char* kDeletionPassword = "weg";
// The file the preview writes, in the program folder.
inline constexpr const char* kReportPdf = "e2e-report.pdf";

// The program's hooks, with the prompt answered and the messages reported:
// "password <caption>", "info <text>", "error <text>", "notice <text>".
class DriverUi : public kx::QtUi {
 public:
  std::optional<std::string> askPassword(const std::string& caption) override;
  void info(const std::string& text) override;
  void error(const std::string& text) override;
  void notice(const std::string& text) override;
};

// Preview writes the prepared report to kReportPdf ("printed <file>");
// the designer shows nothing; export writes the named file.
class PdfReportUi : public report::ReportUi {
 public:
  void Preview(report::Report& report) override;
  void Design(report::Report& report) override;
  void ExportPdf(report::Report& report, const std::string& fileName) override;
};

}  // namespace e2e

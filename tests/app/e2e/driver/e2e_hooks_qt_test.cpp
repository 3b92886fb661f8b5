// The driver's hooks; texts of the program are Windows-1252, lines UTF-8.
#include "tests/app/e2e/driver/e2e_hooks_qt_test.h"

#include <QDir>

#include "kxlib/ui/qt_text_qt.h"
#include "report/report.h"
#include "report/ui/report_painter_qt.h"
#include "tests/app/e2e/driver/e2e_steps_qt_test.h"

namespace e2e {

// Gives the same password for any caption and opens no prompt. The message hooks below write their
// line first and then call QtUi, so the line is out before a window can hold up the program.
std::optional<std::string> DriverUi::askPassword(const std::string& caption) {
  Say(QStringLiteral("password ") + kx::ToQ(caption));
  return std::string(kDeletionPassword);
}

void DriverUi::info(const std::string& text) {
  Say(QStringLiteral("info ") + kx::ToQ(text));
  QtUi::info(text);
}

void DriverUi::error(const std::string& text) {
  Say(QStringLiteral("error ") + kx::ToQ(text));
  QtUi::error(text);
}

void DriverUi::notice(const std::string& text) {
  Say(QStringLiteral("notice ") + kx::ToQ(text));
  QtUi::notice(text);
}

void PdfReportUi::Preview(report::Report& report) {
  // An absolute path, so that the "printed" line names the file whatever folder its reader runs
  // in. The line follows WritePdf, so it is not written while the file is still being made.
  const QString file = QDir::current().absoluteFilePath(QLatin1String(kReportPdf));
  report::WritePdf(report.Prepared(), kx::FromQ(file));
  Say(QStringLiteral("printed ") + file);
}

void PdfReportUi::Design(report::Report&) { Say(QStringLiteral("design")); }

void PdfReportUi::ExportPdf(report::Report& report, const std::string& fileName) {
  report::WritePdf(report.Prepared(), fileName);
}

}  // namespace e2e

// The Qt report windows behind the layer's hook.
#include "report/ui/report_ui_qt.h"

#include <QApplication>

#include "report/report.h"
#include "report/report_state.h"
#include "report/ui/report_designer_qt.h"
#include "report/ui/report_painter_qt.h"
#include "report/ui/report_preview_qt.h"
#include "report/ui/text_measurer_qt.h"

namespace report {

// Connects the report layer to its Qt windows. InstallQtReportUi hands State() the interface
// object and the text measurer; Preview and Design then each run a dialog over the active window
// until it closes, while ExportPdf writes the prepared pages without one.
void QtReportUi::Preview(Report& report) {
  ReportPreview preview(report, QApplication::activeWindow());
  preview.exec();
}

void QtReportUi::Design(Report& report) {
  ReportDesigner designer(report, QApplication::activeWindow());
  designer.exec();
}

void QtReportUi::ExportPdf(Report& report, const std::string& fileName) { WritePdf(report.Prepared(), fileName); }

void InstallQtReportUi() {
  State().SetUi(std::make_unique<QtReportUi>());
  State().SetMeasurer(std::make_unique<QtTextMeasurer>());
}

}  // namespace report

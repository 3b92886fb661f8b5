// The report layer's state object and the headless windows.
#include "report/report_state.h"

#include "rtl/exceptions.h"

namespace report {

// Provides stand-by windows that show nothing and throw on PDF export, and the one state object,
// created on first use. The setters turn null into a default, so Ui and Measurer can dereference
// without a check.
void HeadlessReportUi::Preview(Report&) {}
void HeadlessReportUi::Design(Report&) {}
void HeadlessReportUi::ExportPdf(Report&, const std::string&) {
  throw rtl::Exception("PDF export needs the report windows");
}

ReportState::ReportState()
    : ui_(std::make_unique<HeadlessReportUi>()), measurer_(std::make_unique<FixedPitchMeasurer>()) {}

void ReportState::SetUi(std::unique_ptr<ReportUi> ui) {
  ui_ = ui ? std::move(ui) : std::make_unique<HeadlessReportUi>();
}

void ReportState::SetMeasurer(std::unique_ptr<TextMeasurer> measurer) {
  measurer_ = measurer ? std::move(measurer) : std::make_unique<FixedPitchMeasurer>();
}

namespace {
std::unique_ptr<ReportState>& StateSlot() {
  static std::unique_ptr<ReportState> state = std::make_unique<ReportState>();
  return state;
}
}  // namespace

ReportState& State() { return *StateSlot(); }

// Destroys the old state with its windows and measurer, so references obtained earlier from State,
// Ui or Measurer are no longer valid.
void ResetState() { StateSlot() = std::make_unique<ReportState>(); }

}  // namespace report

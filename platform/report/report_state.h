// The report layer's process-wide state: the installed windows and the text
// measurer new reports use. Headless with a fixed-pitch measurer after
// ResetState; the Qt program installs its own at start.
#pragma once

#include <memory>

#include "report/report_ui.h"
#include "report/text_measurer.h"

namespace report {

class ReportState {
 public:
  ReportState();
  // The installed windows (never null).
  ReportUi& Ui() { return *ui_; }
  // Installs ui; nullptr installs the headless one again.
  void SetUi(std::unique_ptr<ReportUi> ui);
  // The measurer reports use unless they were given their own (never null).
  TextMeasurer& Measurer() { return *measurer_; }
  // Installs measurer; nullptr installs the fixed-pitch one again.
  void SetMeasurer(std::unique_ptr<TextMeasurer> measurer);

 private:
  std::unique_ptr<ReportUi> ui_;
  std::unique_ptr<TextMeasurer> measurer_;
};

// The one state object.
ReportState& State();
// Back to headless and fixed-pitch (for tests).
void ResetState();

}  // namespace report

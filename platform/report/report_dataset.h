// ReportDataSet: makes one dataset of the program known to reports under a
// user name. It watches its dataset, so a freed dataset leaves it empty, and
// a report watches it, so a freed report dataset leaves the report's list.
#pragma once

#include <string>

#include "dataset/component.h"

namespace ds {
class TDataSet;
}

namespace report {

class ReportDataSet : public ds::TComponent {
 public:
  explicit ReportDataSet(ds::TComponent* owner = nullptr);
  ~ReportDataSet() override;
  std::string ClassName() const override { return "ReportDataSet"; }

  // The dataset reached through this one; nullptr when none or freed.
  ds::TDataSet* DataSet() const { return dataSet_; }
  void SetDataSet(ds::TDataSet* dataSet);
  // The name templates use ("Messwerte" in [Messwerte."Wert"]).
  std::string UserName;
  // Open the dataset before a preparation when it is closed.
  bool OpenDataSource = true;
  // Close the dataset after a preparation (also after an error).
  bool CloseDataSource = false;
  // A disabled report dataset is not found by templates.
  bool Enabled = true;

  // Forgets the dataset when it is freed.
  void Notification(ds::TComponent* component, ds::TOperation operation) override;

 private:
  ds::TDataSet* dataSet_ = nullptr;
};

}  // namespace report

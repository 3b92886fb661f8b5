// ReportDataSet: the dataset link and its free notification.
#include "report/report_dataset.h"

#include "dataset/dataset.h"

namespace report {

// Holds a pointer to a dataset it does not own and clears it when that dataset is freed.
ReportDataSet::ReportDataSet(ds::TComponent* owner) : ds::TComponent(owner) {}

ReportDataSet::~ReportDataSet() = default;

void ReportDataSet::SetDataSet(ds::TDataSet* dataSet) {
  if (dataSet == dataSet_) return;
  dataSet_ = dataSet;
  if (dataSet_ != nullptr) FreeNotification(dataSet_);
}

void ReportDataSet::Notification(ds::TComponent* component, ds::TOperation operation) {
  ds::TComponent::Notification(component, operation);
  // A dataset replaced earlier may still notify, so only the current one clears the link.
  if (operation == ds::opRemove && component == dataSet_) dataSet_ = nullptr;
}

}  // namespace report

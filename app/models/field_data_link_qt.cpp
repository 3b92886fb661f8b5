// FieldDataLink: the data-aware rule shared by every control.
#include "app/models/field_data_link_qt.h"

#include "dataset/dataset.h"
#include "dataset/field.h"

namespace station {

// Ties a control to a field that is looked up by name on each use, so no field pointer is kept
// across a reopened dataset. A user change takes two calls: BeginUserChange sets changing_, which
// silences Refresh, and Write clears it again. After BeginUserChange returns true, Write must
// follow, or the control stops refreshing.
ds::TField* FieldDataLink::Field() const {
  ds::TDataSet* dataSet = DataSet();
  if (!Active() || dataSet == nullptr || FieldName.empty()) return nullptr;
  return dataSet->FindField(FieldName);
}

std::string FieldDataLink::ShownText() const {
  const ds::TField* field = Field();
  if (field == nullptr || field->IsNull()) return {};
  return Editing() ? field->Text() : field->DisplayText();
}

bool FieldDataLink::CanWrite() const {
  const ds::TField* field = Field();
  if (field == nullptr || !field->CanModify() || ReadOnly) return false;
  return Editing() || (DataSource() != nullptr && DataSource()->AutoEdit);
}

bool FieldDataLink::BeginUserChange() {
  const ds::TField* field = Field();
  if (field == nullptr || !field->CanModify()) return false;
  // Set before Edit, because the state change it causes would otherwise refresh the control and
  // overwrite what was just typed.
  changing_ = true;
  try {
    const bool editing = Editing() || Edit();
    if (!editing) changing_ = false;
    return editing;
  } catch (...) {
    changing_ = false;
    throw;
  }
}

void FieldDataLink::Write(const std::function<void(ds::TField&)>& write) {
  pending_ = write;
  try {
    // UpdateRecord comes back through UpdateData, which runs pending_; the function is kept only
    // for this call.
    UpdateRecord();
  } catch (...) {
    pending_ = nullptr;
    changing_ = false;
    throw;
  }
  pending_ = nullptr;
  changing_ = false;
}

void FieldDataLink::UpdateData() {
  ds::TField* field = Field();
  if (pending_ && field != nullptr) pending_(*field);
}

void FieldDataLink::RecordChanged(ds::TField* field) {
  // Null stands for the whole record; changes to other fields are ignored.
  if (field == nullptr || field == Field()) Refresh();
}

void FieldDataLink::Refresh() {
  if (!changing_ && OnRefresh) OnRefresh();
}

}  // namespace station

// FieldDataLink: how one data-aware control follows one field of its data
// source. The control hears record and state changes through callbacks and
// writes only after a user change: BeginUserChange puts the dataset into
// edit (when AutoEdit allows), Write stores the value through UpdateRecord,
// so the field's own change event does not echo back into the control.
#pragma once

#include <functional>
#include <string>

#include "dataset/data_link.h"

namespace station {

class FieldDataLink : public ds::TDataLink {
 public:
  // The field followed, by name (ignoring case).
  std::string FieldName;
  // The field in the open dataset; nullptr when closed, unknown or unnamed.
  ds::TField* Field() const;
  // The text the control shows: DisplayText while browsing, Text while
  // editing, empty for null or without a field.
  std::string ShownText() const;
  // The field is set, editable, and the dataset is editing or may start to.
  bool CanWrite() const;
  // A user change starts: true when the dataset is (or was put) in edit or
  // insert; false refuses the change. Refreshes are held back meanwhile.
  bool BeginUserChange();
  // Stores a user change through `write(field)` (UpdateRecord), then ends it.
  void Write(const std::function<void(ds::TField&)>& write);
  // Inside a user change: the control must not refresh its display.
  bool Changing() const { return changing_; }

  // The control's display is due: the record, the field or the state changed.
  std::function<void()> OnRefresh;

 protected:
  void ActiveChanged() override { Refresh(); }
  void EditingChanged() override { Refresh(); }
  void LayoutChanged() override { Refresh(); }
  void DataSetChanged() override { Refresh(); }
  void RecordChanged(ds::TField* field) override;
  void UpdateData() override;

 private:
  void Refresh();

  bool changing_ = false;
  std::function<void(ds::TField&)> pending_;
};

}  // namespace station

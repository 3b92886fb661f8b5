// TDataSource and TDataLink: relaying data events and keeping both sides
// of every connection in step.
#include "dataset/data_link.h"

#include <algorithm>

#include "dataset/dataset.h"

namespace ds {

// Passes a dataset's events down two levels, from TDataSource to its TDataLinks and from there to
// the links' virtual hooks. Both levels cache state: deUpdateState makes each re-read the level
// above, and the other events pass only while that cached state is active. Connecting and
// disconnecting therefore end in UpdateState, which reports a change only when the cached value
// really differs.
TDataSource::TDataSource(TComponent* owner) : TComponent(owner) {}

TDataSource::~TDataSource() {
  if (dataSet_ != nullptr) dataSet_->RemoveDataSource(this);
  dataSet_ = nullptr;
  std::vector<TDataLink*> links;
  // The links are moved out first, so a call to RemoveLink during the loop cannot disturb it.
  links.swap(links_);
  for (TDataLink* l : links) l->SourceDestroyed();
}

void TDataSource::SetDataSet(TDataSet* dataSet) {
  if (dataSet == dataSet_) return;
  // Checked before anything changes, so a refused dataset leaves the present connection in place.
  if (dataSet != nullptr && IsLinkedTo(dataSet)) DatabaseError(msg::SCircularDataLink, this);
  if (dataSet_ != nullptr) dataSet_->RemoveDataSource(this);
  dataSet_ = dataSet;
  if (dataSet_ != nullptr) dataSet_->AddDataSource(this);
  UpdateState();
}

bool TDataSource::IsLinkedTo(const TDataSet* dataSet) const {
  // Walks from dataSet up through its master sources; bounded against loops.
  const TDataSet* ds = dataSet;
  for (int depth = 0; ds != nullptr && depth < 1000; ++depth) {
    // Example: this source shows dataset A, and detail B has this source as its master. Asking
    // about B finds this source in the first step, so B cannot become the dataset of this source.
    TDataSource* master = const_cast<TDataSet*>(ds)->GetMasterSource();
    if (master == nullptr) return false;
    if (master == this) return true;
    ds = master->DataSet();
  }
  return ds != nullptr;
}

void TDataSource::SetEnabled(bool value) {
  enabled_ = value;
  UpdateState();
}

void TDataSource::DataSetDestroyed() {
  dataSet_ = nullptr;
  UpdateState();
}

void TDataSource::Edit() {
  if (AutoEdit && dataSet_ != nullptr && state_ == dsBrowse) dataSet_->Edit();
}

void TDataSource::AddLink(TDataLink* link) {
  if (std::find(links_.begin(), links_.end(), link) == links_.end()) links_.push_back(link);
}

void TDataSource::RemoveLink(TDataLink* link) {
  links_.erase(std::remove(links_.begin(), links_.end(), link), links_.end());
}

void TDataSource::UpdateState() {
  TDataSetState state = enabled_ && dataSet_ != nullptr ? dataSet_->State() : dsInactive;
  if (state == state_) return;
  bool wasActive = state_ != dsInactive;
  // Stored before anyone is told, so links and handlers that read State() already see the new
  // value.
  state_ = state;
  NotifyLinks(deUpdateState, nullptr, 0);
  if (OnStateChange) OnStateChange(*this);
  // Going from dsInactive to dsBrowse also raises OnDataChange, since there is now a record to
  // show. Going from dsBrowse to dsEdit raises only OnStateChange.
  if (wasActive != (state_ != dsInactive) && state_ != dsInactive && OnDataChange)
    OnDataChange(*this, nullptr);
}

void TDataSource::NotifyLinks(TDataEvent event, TField* field, int info) {
  // A hook may add or remove links, so the loop runs over a copy. The lookup in links_ skips a
  // link that an earlier hook removed and perhaps destroyed; links added meanwhile miss this
  // event.
  std::vector<TDataLink*> links = links_;
  for (TDataLink* l : links)
    if (std::find(links_.begin(), links_.end(), l) != links_.end()) l->DataEvent(event, field, info);
}

void TDataSource::DataEvent(TDataEvent event, TField* field, int info) {
  if (event == deUpdateState) {
    UpdateState();
    return;
  }
  if (state_ == dsInactive) return;
  NotifyLinks(event, field, info);
  switch (event) {
    case deFieldChange:
    case deRecordChange:
    case deDataSetChange:
    case deDataSetScroll:
    case deLayoutChange:
      if (OnDataChange) OnDataChange(*this, event == deFieldChange ? field : nullptr);
      break;
    case deUpdateRecord:
      if (OnUpdateData) OnUpdateData(*this);
      break;
    default:
      break;
  }
}

TDataLink::~TDataLink() {
  if (dataSource_ != nullptr) dataSource_->RemoveLink(this);
}

void TDataLink::SetDataSource(TDataSource* source) {
  if (source == dataSource_) return;
  // Only a detail link can close a circle, because its own dataset follows the source. The check
  // comes before the old source is left, so a refusal changes nothing.
  if (auto* detail = dynamic_cast<TDetailDataLink*>(this)) {
    TDataSet* d = detail->GetDetailDataSet();
    if (d != nullptr && source != nullptr && d->IsLinkedTo(source))
      DatabaseError(msg::SCircularDataLink, d);
  }
  if (dataSource_ != nullptr) dataSource_->RemoveLink(this);
  dataSource_ = source;
  if (dataSource_ != nullptr) dataSource_->AddLink(this);
  UpdateState();
}

TDataSet* TDataLink::DataSet() const { return dataSource_ != nullptr ? dataSource_->DataSet() : nullptr; }

bool TDataLink::Edit() {
  if (!ReadOnly && dataSource_ != nullptr) dataSource_->Edit();
  // The source's Edit sends deUpdateState back through DataEvent before it returns, which is how
  // editing_ gets its new value.
  return editing_;
}

void TDataLink::UpdateRecord() {
  updating_ = true;
  try {
    UpdateData();
  } catch (...) {
    // Without this reset an UpdateData that throws would leave the link deaf to later field
    // changes.
    updating_ = false;
    throw;
  }
  updating_ = false;
}

void TDataLink::UpdateState() {
  TDataSetState state = dataSource_ != nullptr ? dataSource_->State() : dsInactive;
  bool active = state != dsInactive;
  if (active != active_) {
    active_ = active;
    ActiveChanged();
  }
  TDataSet* ds = DataSet();
  bool editing = (state == dsEdit || state == dsInsert) && !ReadOnly && ds != nullptr && ds->CanModify();
  if (editing != editing_) {
    editing_ = editing;
    EditingChanged();
  }
}

void TDataLink::DataEvent(TDataEvent event, TField* field, int info) {
  if (event == deUpdateState) {
    UpdateState();
    return;
  }
  if (!active_) return;
  switch (event) {
    case deFieldChange:
    case deRecordChange:
      // While the link writes its own value, the resulting deFieldChange must not make the control
      // reload from the field.
      if (!updating_) RecordChanged(field);
      break;
    case deDataSetChange:
      DataSetChanged();
      break;
    case deDataSetScroll:
      DataSetScrolled(info);
      break;
    case deLayoutChange:
      LayoutChanged();
      break;
    case deUpdateRecord:
      UpdateRecord();
      break;
    case deCheckBrowseMode:
      CheckBrowseMode();
      break;
    case deFocusControl:
      FocusControl(field);
      break;
    default:
      break;
  }
}

}  // namespace ds

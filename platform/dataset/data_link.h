// TDataSource, TDataLink and TDetailDataLink: how data-aware controls and
// detail datasets follow a dataset. A data source relays the dataset's data
// events to its links; each side detaches the other when destroyed, so
// datasets, sources and links may be destroyed in any order.
#pragma once
#include <functional>
#include <vector>

#include "dataset/component.h"
#include "dataset/db_common.h"

namespace ds {

class TDataSet;
class TDataLink;
class TField;

// The relay between one dataset and the links that follow it.
class TDataSource : public TComponent {
 public:
  explicit TDataSource(TComponent* owner = nullptr);
  // Leaves the dataset; the links lose their source without hearing of it.
  ~TDataSource() override;
  std::string ClassName() const override { return "TDataSource"; }

  // The dataset relayed; nullptr if none.
  TDataSet* DataSet() const { return dataSet_; }
  // "Zirkuläre Datenverknüpfungen ..." when `dataSet` leads back to this source.
  void SetDataSet(TDataSet* dataSet);
  // A disabled source shows dsInactive, so its links see no data events.
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool value);
  // Whether Edit may put the dataset into edit mode.
  bool AutoEdit = true;
  // The dataset's state as last relayed; dsInactive while disabled or without dataset.
  TDataSetState State() const { return state_; }
  // Puts the dataset into edit mode when AutoEdit allows it.
  // Only from dsBrowse; in any other state it does nothing.
  void Edit();
  // True when `dataSet`'s chain of master sources reaches this source
  // (a chain of 1000 or more steps counts as reaching it).
  bool IsLinkedTo(const TDataSet* dataSet) const;

  // After State changed.
  std::function<void(TDataSource&)> OnStateChange;
  // After a field (passed), the record, the position or the layout changed
  // (nullptr), and when the source becomes active.
  std::function<void(TDataSource&, TField*)> OnDataChange;
  // When the dataset asks for pending values to be written (UpdateRecord).
  std::function<void(TDataSource&)> OnUpdateData;

  // Framework internals.
  // Takes an event of the dataset: deUpdateState re-reads State; other
  // events go to the links and the events above, only while active.
  void DataEvent(TDataEvent event, TField* field, int info);
  // Adds a link to the relay list (once); RemoveLink takes it off.
  void AddLink(TDataLink* link);
  void RemoveLink(TDataLink* link);
  // The dataset is being destroyed: forget it and become inactive.
  void DataSetDestroyed();

 private:
  void UpdateState();
  void NotifyLinks(TDataEvent event, TField* field, int info);

  TDataSet* dataSet_ = nullptr;
  bool enabled_ = true;
  TDataSetState state_ = dsInactive;
  std::vector<TDataLink*> links_;
};

// What a data-aware control or a detail dataset holds to follow a data
// source; a subclass overrides the protected hooks to hear the events.
class TDataLink {
 public:
  TDataLink() = default;
  // Leaves its source.
  virtual ~TDataLink();
  TDataLink(const TDataLink&) = delete;
  TDataLink& operator=(const TDataLink&) = delete;

  // The source followed; nullptr if none.
  TDataSource* DataSource() const { return dataSource_; }
  // Follows `source` and re-reads Active and Editing; for a detail link a
  // source that leads back to the detail dataset raises "Zirkuläre ...".
  void SetDataSource(TDataSource* source);
  // The source's dataset; nullptr without source or dataset.
  TDataSet* DataSet() const;
  // The source is in a state other than dsInactive.
  bool Active() const { return active_; }
  // The dataset is in dsEdit or dsInsert, can be modified and the link is not
  // ReadOnly (as of the last state event).
  bool Editing() const { return editing_; }
  // A read-only link never starts editing and never counts as Editing
  // (taking effect with the next state event).
  bool ReadOnly = false;
  // Puts the dataset into edit mode; true when it is editing afterwards.
  // Goes through the source, so AutoEdit and ReadOnly can refuse it.
  bool Edit();
  // Asks the link to write its pending value to the field (UpdateData).
  // Field changes made meanwhile do not call RecordChanged back.
  void UpdateRecord();

  // Framework internals.
  // Takes an event of the source: deUpdateState re-reads Active and Editing;
  // other events reach the hooks below only while Active.
  void DataEvent(TDataEvent event, TField* field, int info);
  // The source is being destroyed: forget it; ActiveChanged is not called.
  void SourceDestroyed() { dataSource_ = nullptr; active_ = editing_ = false; }

 protected:
  // Active() changed.
  virtual void ActiveChanged() {}
  // The dataset is about to post, cancel, delete or move (deCheckBrowseMode).
  virtual void CheckBrowseMode() {}
  // The whole dataset changed; by default RecordChanged(nullptr).
  virtual void DataSetChanged() { RecordChanged(nullptr); }
  // The dataset moved by the given number of records; by default DataSetChanged.
  virtual void DataSetScrolled(int) { DataSetChanged(); }
  // Editing() changed.
  virtual void EditingChanged() {}
  // The control showing the field is asked to take the focus.
  virtual void FocusControl(TField*) {}
  // The field list or its layout changed; by default DataSetChanged.
  virtual void LayoutChanged() { DataSetChanged(); }
  // A field's value (the field) or the whole record (nullptr) changed.
  virtual void RecordChanged(TField*) {}
  // Write the control's pending value to its field.
  virtual void UpdateData() {}

 private:
  void UpdateState();

  TDataSource* dataSource_ = nullptr;
  bool active_ = false;
  bool editing_ = false;
  bool updating_ = false;
};

// A link by which a detail dataset follows its master.
class TDetailDataLink : public TDataLink {
 public:
  // The detail dataset, so SetDataSource can refuse a circular link; nullptr here.
  virtual TDataSet* GetDetailDataSet() { return nullptr; }
};

}  // namespace ds

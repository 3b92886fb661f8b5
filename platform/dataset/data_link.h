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

class TDataSource : public TComponent {
 public:
  explicit TDataSource(TComponent* owner = nullptr);
  ~TDataSource() override;
  std::string ClassName() const override { return "TDataSource"; }

  TDataSet* DataSet() const { return dataSet_; }
  // "Zirkuläre Datenverknüpfungen ..." when `dataSet` leads back to this source.
  void SetDataSet(TDataSet* dataSet);
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool value);
  bool AutoEdit = true;
  TDataSetState State() const { return state_; }
  // Puts the dataset into edit mode when AutoEdit allows it.
  void Edit();
  bool IsLinkedTo(const TDataSet* dataSet) const;

  std::function<void(TDataSource&)> OnStateChange;
  std::function<void(TDataSource&, TField*)> OnDataChange;
  std::function<void(TDataSource&)> OnUpdateData;

  // Framework internals.
  void DataEvent(TDataEvent event, TField* field, int info);
  void AddLink(TDataLink* link);
  void RemoveLink(TDataLink* link);
  void DataSetDestroyed();

 private:
  void UpdateState();
  void NotifyLinks(TDataEvent event, TField* field, int info);

  TDataSet* dataSet_ = nullptr;
  bool enabled_ = true;
  TDataSetState state_ = dsInactive;
  std::vector<TDataLink*> links_;
};

class TDataLink {
 public:
  TDataLink() = default;
  virtual ~TDataLink();
  TDataLink(const TDataLink&) = delete;
  TDataLink& operator=(const TDataLink&) = delete;

  TDataSource* DataSource() const { return dataSource_; }
  void SetDataSource(TDataSource* source);
  TDataSet* DataSet() const;
  bool Active() const { return active_; }
  bool Editing() const { return editing_; }
  bool ReadOnly = false;
  // Puts the dataset into edit mode; true when it is editing afterwards.
  bool Edit();
  // Asks the link to write its pending value to the field (UpdateData).
  void UpdateRecord();

  // Framework internals.
  void DataEvent(TDataEvent event, TField* field, int info);
  void SourceDestroyed() { dataSource_ = nullptr; active_ = editing_ = false; }

 protected:
  virtual void ActiveChanged() {}
  virtual void CheckBrowseMode() {}
  virtual void DataSetChanged() { RecordChanged(nullptr); }
  virtual void DataSetScrolled(int) { DataSetChanged(); }
  virtual void EditingChanged() {}
  virtual void FocusControl(TField*) {}
  virtual void LayoutChanged() { DataSetChanged(); }
  virtual void RecordChanged(TField*) {}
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
  virtual TDataSet* GetDetailDataSet() { return nullptr; }
};

}  // namespace ds

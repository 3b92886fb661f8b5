// TUlvoMasterDataLink: the link by which a detail TUlvoDataset follows the
// current record of a master dataset. It is an ordinary data link on the
// master's data source: the framework tells it when the master opens,
// closes, scrolls or changes a field, and the link turns that into one of
// two events of the detail — OnMasterChange (restrict the detail to the
// master's current key values) or OnMasterDisable (the restriction ends).
// The master fields are looked up by name whenever the link becomes active
// or its field names change; the detail's current index decides which
// detail field each of them is compared with (TUlvoDataset::PrepareMasterRange).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "dataset/data_link.h"
#include "dataset/field.h"

namespace db {

class TUlvoDataset;

class TUlvoMasterDataLink : public ds::TDataLink {
 public:
  using TMasterEvent = std::function<void(TUlvoMasterDataLink&)>;

  explicit TUlvoMasterDataLink(TUlvoDataset& detail) : detail_(detail) {}

  // The detail dataset that follows the master.
  TUlvoDataset& DetailDataSet() const { return detail_; }
  // The master field names, separated by ";".
  const std::string& FieldNames() const { return fieldNames_; }
  // Stores a changed text and looks the fields up again (ActiveChanged).
  void SetFieldNames(const std::string& value);
  // The master dataset's fields named by FieldNames; empty while the link is
  // inactive or a name is no field of the master.
  const std::vector<ds::TField*>& Fields() const { return fields_; }

  TMasterEvent OnMasterChange;   // the master's key values changed
  TMasterEvent OnMasterDisable;  // the link no longer restricts the detail

 protected:
  // Looks the master fields up; then, on an active detail, OnMasterChange
  // (active with fields) or OnMasterDisable.
  void ActiveChanged() override;
  // Posts a pending edit of the detail before the master moves.
  void CheckBrowseMode() override;
  void LayoutChanged() override { ActiveChanged(); }
  // OnMasterChange when the master scrolled (field nullptr) or one of the
  // master fields changed, unless the master is in the set-key state.
  void RecordChanged(ds::TField* field) override;

 private:
  TUlvoDataset& detail_;
  std::string fieldNames_;
  std::vector<ds::TField*> fields_;  // the list is the link's, the fields the master's
};

}  // namespace db

// Index changes of TUlvoDataset on its open table (adding a stored index,
// a temporary "$_IDX_" index for the SQL engine, deleting an index), saving
// an in-memory table into its database, and the test of which field types
// the engine can create. The storage does the work under its table lock;
// the dataset keeps its index definitions and current index in step.
#include <cstdint>
#include <string>

#include "db/access/session.h"
#include "db/access/table_maintenance_support.h"
#include "db/access/ulvo_dataset.h"
#include "db/storage/table/data_manager.h"
#include "db/storage/values/typed_value.h"
#include "rtl/exceptions.h"

namespace db {

void TUlvoDataset::InternalSaveTable() {
  TSessionLock lock(GetSession());
  if (!Active()) throw rtl::Exception("TUlvoDataset.InternalSaveTable - table is not opened.");
  if (!inMemory_) throw rtl::Exception("TUlvoDataset.InternalSaveTable - table is not in in-memory mode.");
  dataManager_->SaveInMemoryTable();
}

void TUlvoDataset::InternalAddIndex(const std::string& name, const std::string& fields,
                                    const std::string& caseInsFields, const std::string& descFields,
                                    const ds::TIndexOptions& options) {
  TSessionLock lock(GetSession());
  if (!tableOpen_ || dataManager_ == nullptr) {
    throw rtl::Exception("Error in TUlvoDataset.InternalAddIndex - table is not opened.");
  }
  dataManager_->AddIndex(name, fields, false, caseInsFields, descFields, IndexOptionBits(options));
  FillIndexDefs();
  changeStamp_ = dataManager_->TableHeader().ChangeCounter;
}

void TUlvoDataset::CreateTemporaryIndex(const std::string& fields, const std::string& descFields, std::string& name,
                                        const std::string& caseInsFields) {
  TSessionLock lock(GetSession());
  if (!tableOpen_ || dataManager_ == nullptr) {
    throw rtl::Exception("Error in TUlvoDataset.CreateTemporaryIndex - table is not opened.");
  }
  name = dataManager_->CreateAutoIndex(fields, descFields, caseInsFields);
}

void TUlvoDataset::InternalDeleteIndex(const std::string& name) {
  TSessionLock lock(GetSession());
  if (!tableOpen_ || dataManager_ == nullptr) {
    throw rtl::Exception("Error in TUlvoDataset.InternalDeleteIndex - table is not opened.");
  }
  // Positions in the index list shift: other datasets on the table would
  // lose their current index.
  if (dataManager_->GetDatasetCount() > 1) {
    throw rtl::Exception("TUlvoDataSet.InternalDeleteIndex - Table is busy, table " + tableName_);
  }
  Visible();  // a deferred list is the order of an index whose number may shift
  const std::int32_t position = dataManager_->DeleteIndex(name);
  if (position == currentIndex_) {
    // A key range belongs to the index it was set on.
    currentIndex_ = 0;
    rangeActive_ = false;
  } else if (position < currentIndex_) {
    --currentIndex_;
  }
  FillIndexDefs();
  RebuildRecordList();
  if (Active() && !IsRecordListUpdating()) {
    RefreshActiveRecord();
    Resync({});
  }
}

bool TUlvoDataset::IsSupportedFieldType(std::uint8_t fieldType) {
  for (const TFieldTypeInfo& row : FieldTypeTable()) {
    if (row.Code == fieldType) return true;
  }
  return false;
}

}  // namespace db

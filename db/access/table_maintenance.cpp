// Table maintenance of TUlvoDataset: creating a table from the dataset's
// definitions, deleting and renaming its files, and the temporary in-memory
// "@TABLE" tables of query results. The storage (TUlvoDataManager) writes
// and removes the files; these operations hold the session lock and the
// dataset's database (a database flag) around it, and never keep the data
// manager they used: it goes with the operation, on every path.
//
// A table name becomes a file name, so a name that is not plain ("..",
// "/", "\", control characters) is refused before any file is touched:
// creating by the storage itself, deleting and renaming here with the
// storage's texts, since the storage would take such a table for one whose
// files are missing.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "db/access/database.h"
#include "db/access/database_manager.h"
#include "db/access/engine_routines.h"
#include "db/access/registries.h"
#include "db/access/session.h"
#include "db/access/table_maintenance_support.h"
#include "db/access/ulvo_dataset.h"
#include "db/storage/table/blob_storage.h"
#include "db/storage/table/data_manager.h"
#include "db/storage/engine_state.h"
#include "db/storage/files/plain_file.h"
#include "db/storage/format/table_format.h"
#include "db/storage/values/typed_value.h"
#include "rtl/exceptions.h"

namespace db {

namespace {

constexpr std::size_t kMaxTablePasswordLength = 255;

}  // namespace

void TUlvoDataset::SetTableName(const std::string& value) {
  if (value == tableName_) return;
  CheckInactive();
  tableName_ = value;
  DataEvent(ds::dePropertyChange);
}

void TUlvoDataset::SetBLOBCompression(TCompressionLevel value) {
  if (!tableOpen_) blobCompression_ = value;
}

void TUlvoDataset::SetBLOBBlockSize(std::int32_t value) {
  if (!tableOpen_) blobBlockSize_ = value;
}

TCompressionLevel TUlvoDataset::GetBLOBCompression() const {
  if (!tableOpen_ || dataManager_ == nullptr) return blobCompression_;
  return static_cast<TCompressionLevel>(dataManager_->TableHeader().BLOBCompression);
}

std::int32_t TUlvoDataset::GetBLOBBlockSize() const {
  if (!tableOpen_ || dataManager_ == nullptr) return blobBlockSize_;
  if (!dataManager_->HasBLOBs()) return dataManager_->blobBlockSizeSetting;
  return dataManager_->Blobs().FileHeader().BlockSize;
}

void TUlvoDataset::InternalCreateTable() {
  TSessionLock lock(GetSession());
  if (Active()) {
    throw rtl::Exception("TUlvoDataSet.InternalCreateTable - Cannot perform this operation on an open DataSet.");
  }
  dataManager_.reset();
  if (inMemory_ && databaseName_.empty() && databaseFileName_.empty()) databaseName_ = "MEMORY";
  TDBFlagHold flag(*this, kDBFlagMaintenance);
  {
    TDataManagerRelease release(dataManager_);
    if (!databaseFileName_.empty() && !databaseManager_->DatabaseExists()) {
      if (!(inMemory_ && !database_->InMemory())) databaseManager_->CreateDatabase();
    }
    dataManager_ = dnGetDataManager(tableName_, databaseManager_);
    if (dataManager_->GetDatasetCount() > 0) {
      throw rtl::Exception("TUlvoDataSet.InternalCreateTable - Table is busy, table " + tableName_);
    }
    if (GetExists()) {
      InternalDeleteTable();
      dataManager_ = dnGetDataManager(tableName_, databaseManager_);
    }

    TUlvoDataManager& storage = *dataManager_;
    storage.blobCompressionSetting = static_cast<std::uint8_t>(blobCompression_);
    if (blobBlockSize_ < 1) throw rtl::Exception("TUlvoDataSet.InternalCreateTable - BlobBlockSize must be > 0");
    storage.blobBlockSizeSetting = blobBlockSize_;
    storage.encryptedSetting = encryptedValue_;
    storage.password = password_.substr(0, kMaxTablePasswordLength);
    storage.SetFileStoreMode(GetStoreMode());

    // Fields made in code (no definition of their name) join the definitions.
    for (ds::TField* field : Fields()) {
      if (field->FieldKind != ds::fkData || FieldDefExists(FieldDefs(), field->FieldName())) continue;
      FieldDefs().Add(field->FieldName(), field->DataType(), field->Size(), field->Required);
    }
    std::vector<FieldDef> fields;
    fields.reserve(static_cast<std::size_t>(FieldDefs().Count()));
    for (int i = 0; i < FieldDefs().Count(); ++i) {
      const ds::TFieldDef& def = FieldDefs()[i];
      fields.push_back(FieldDef{def.Name, static_cast<TFieldType>(def.DataType), def.Size, def.Required});
    }
    std::vector<IndexDef> indexes;
    indexes.reserve(static_cast<std::size_t>(IndexDefs().Count()));
    for (int i = 0; i < IndexDefs().Count(); ++i) {
      const ds::TIndexDef& def = IndexDefs()[i];
      indexes.push_back(IndexDef{def.Name, def.Fields, IndexOptionBits(def.Options), def.DescFields, def.CaseInsFields});
    }
    storage.CreateTable(fields, indexes, cacheSize_, autoIndexes_);
  }
  flag.Release();
}

void TUlvoDataset::InternalDeleteTable() {
  TSessionLock lock(GetSession());
  if (Active()) throw rtl::Exception("Error in TUlvoDataset.InternalDeleteTable - table is opened.");
  dataManager_.reset();
  TDBFlagHold flag(*this, kDBFlagDelete);
  {
    TDataManagerRelease release(dataManager_);
    if (!IsPlainFileName(tableName_)) {
      throw rtl::Exception("Error in TUlvoDataManager.DeleteTable - " + tableName_ + ".dat file cannot be deleted.");
    }
    dataManager_ = dnGetDataManager(tableName_, databaseManager_);
    if (!temporary_ && dataManager_->GetDatasetCount() > 0) {
      throw rtl::Exception("TUlvoDataSet.InternalDeleteTable - Table is busy, table " + tableName_);
    }
    dataManager_->SetFileStoreMode(GetStoreMode());
    dataManager_->DeleteTable();
  }
  flag.Release();
}

void TUlvoDataset::InternalRenameTable(const std::string& newName, bool force) {
  TSessionLock lock(GetSession());
  if (Active()) throw rtl::Exception("Error in TUlvoDataset.InternalRenameTable - table is opened.");
  dataManager_.reset();
  TDBFlagHold flag(*this, kDBFlagMaintenance);
  {
    TDataManagerRelease release(dataManager_);
    if (!IsPlainFileName(tableName_) || !IsPlainFileName(newName)) {
      throw rtl::Exception("Error in TUlvoDataManager.RenameTable - " + tableName_ + ".dat file cannot be renamed.");
    }
    dataManager_ = dnGetDataManager(tableName_, databaseManager_);
    if (!force && dataManager_->GetDatasetCount() > 0) {
      throw rtl::Exception("TUlvoDataSet.InternalRenameTable - Table is busy, table " + tableName_);
    }
    dataManager_->SetFileStoreMode(GetStoreMode());
    dataManager_->RenameTable(newName);
  }
  flag.Release();
  tableName_ = newName;
}

void TUlvoDataset::CreateTemporaryTable(std::int32_t cacheSize) {
  TSessionLock lock(GetSession());
  if (Active()) Close();
  cacheSize_ = cacheSize;
  SetInMemory(true);
  autoIndexes_ = false;
  SetDatabaseName("");
  // The name is drawn where the table will live: the memory database, or
  // the memory store of the database file.
  if (databaseFileName_.empty()) databaseName_ = "MEMORY";
  {
    TDBFlagHold flag(*this, kDBFlagMaintenance);
    do {
      tableName_ = RandomName("@TABLE");
    } while (TableFileExists(databaseManager_));
    flag.Release();
  }
  InternalCreateTable();
  deleteOnClose_ = true;
  silentProgress_ = true;
}

void TUlvoDataset::DeleteTemporaryTable() {
  TSessionLock lock(GetSession());
  if (!deleteOnClose_) return;
  if (Active()) Close();
  InternalDeleteTable();
}

}  // namespace db

// Restructure of TUlvoDataset: the table is made again from the field and
// index definitions in StorageFieldDefs and StoredIndexDefs (which the SQL
// engine's ALTER TABLE edits) with new encryption and BLOB settings, and
// every row is copied over from the old table.
//
// Safety: the new structure is filled under a temporary name while the old
// table stays untouched, and flushed; only then is it swapped in by renames
// (the old files to the backup name, the new ones to the table's name, the
// backup deleted) under the table's maintenance marker, which an open uses
// to finish a swap that a stop cut short (table_swap.h). A failure before
// the swap deletes the new structure and leaves the table as it was.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dataset/stream.h"
#include "db/access/database_manager.h"
#include "db/access/registries.h"
#include "db/access/save_batch.h"
#include "db/access/session.h"
#include "db/access/table_maintenance_support.h"
#include "db/access/ulvo_dataset.h"
#include "db/storage/table/data_manager.h"
#include "db/storage/table/table_swap.h"
#include "db/storage/values/typed_value.h"
#include "rtl/exceptions.h"

namespace db {

namespace {

std::string MessageOf(const std::exception& e) {
  if (const auto* r = dynamic_cast<const rtl::Exception*>(&e)) return r->Message();
  return e.what();
}

}  // namespace

void TUlvoDataset::InternalRestructureTable(bool encrypted, const std::string& password,
                                            TCompressionLevel compression, std::int32_t blockSize) {
  if (Active()) throw rtl::Exception("Error in TUlvoDataset.InternalRestructureTable - table is opened.");
  dataManager_.reset();
  TDBFlagHold flag(*this, kDBFlagMaintenance);
  TSessionLock lock(GetSession());
  {
    TDataManagerRelease release(dataManager_);
    dataManager_ = dnGetDataManager(tableName_, databaseManager_);
    if (dataManager_->GetDatasetCount() > 0) {
      throw rtl::Exception("TUlvoDataSet.InternalRestructureTable - Table is busy, table " + tableName_);
    }
  }

  const std::string ownName = tableName_;
  const std::string tempName = TempTableName(ownName);
  // The old table, read while the new structure fills.
  auto oldTable = std::make_unique<TUlvoDataset>(nullptr);
  oldTable->SetDatabaseName(databaseName_);
  if (!databaseFileName_.empty()) oldTable->SetDatabaseFileName(databaseFileName_);
  oldTable->SetSessionName(sessionName_);
  oldTable->SetInMemory(inMemory_);
  // It lives in the same store as this one.
  if (temporary_) oldTable->SetTemporary(true);
  oldTable->SetCacheEnabled(CacheEnabled());
  oldTable->SetCacheSize(cacheSize_);
  std::string backupName = ownName + "_backup";
  oldTable->SetTableName(backupName);
  for (std::int32_t n = 0; oldTable->GetExists(); ++n) {
    backupName = ownName + "_backup" + std::to_string(n);
    oldTable->SetTableName(backupName);
  }
  oldTable->SetTableName(ownName);

  FieldDefs().Clear();
  IndexDefs().Clear();

  // The old table's settings, for a dataset that can open it again.
  const std::string oldPassword = password_;
  const bool oldEncrypted = encryptedValue_;
  const std::int32_t oldBlockSize = blobBlockSize_;
  const TCompressionLevel oldCompression = blobCompression_;
  const auto restore = [&] {
    try {
      if (oldTable) oldTable->Close();
    } catch (const std::exception& e) {
      NotifyError(MessageOf(e));
    }
    tableName_ = ownName;
    password_ = oldPassword;
    encryptedValue_ = oldEncrypted;
    blobBlockSize_ = oldBlockSize;
    blobCompression_ = oldCompression;
    try {
      TTableFileSteps(*databaseManager_, GetStoreMode()).DeleteFiles(tempName);
    } catch (const std::exception& e) {
      NotifyError(MessageOf(e));
    }
  };
  const auto closeThis = [&] {
    try {
      Close();
    } catch (const std::exception& e) {
      NotifyError(MessageOf(e));
    }
  };

  oldTable->SetPassword(password_);
  try {
    oldTable->Open();
  } catch (...) {
    restore();
    throw;
  }

  FieldDefs().Clear();
  for (int i = 0; i < storageFieldDefs_.Count(); ++i) {
    const ds::TFieldDef& def = storageFieldDefs_[i];
    FieldDefs().Add(def.Name, def.DataType, def.Size, def.Required);
  }
  IndexDefs().Clear();
  for (int i = 0; i < storedIndexDefs_.Count(); ++i) {
    const ds::TIndexDef& def = storedIndexDefs_[i];
    if (!def.Name.empty() && def.Name.front() == '@') continue;
    ds::TIndexDef& copy = IndexDefs().Add(def.Name, def.Fields, def.Options);
    copy.DescFields = def.DescFields;
    copy.CaseInsFields = def.CaseInsFields;
  }

  tableName_ = tempName;
  blobBlockSize_ = blockSize;
  encryptedValue_ = encrypted;
  password_ = password;
  blobCompression_ = compression;

  try {
    InternalCreateTable();
    Open();
  } catch (const std::exception& e) {
    closeThis();
    restore();
    throw rtl::Exception("Error in TUlvoDataset.RestructureTable - " + MessageOf(e));
  }

  try {
    oldTable->First();
    First();
    ProgressProcess = dnppRestructure;
    double percent = 0;
    const int count = oldTable->RecordCount();
    const double step = 100.0 / (count > 0 ? static_cast<double>(count) : 0.000001);
    // BCD fields have no field object: their stored values are copied as they are.
    std::vector<std::pair<std::int32_t, std::int32_t>> bcdFields;
    const auto& oldHeaders = oldTable->DataManager()->FieldHeaders();
    for (std::size_t f = 0; f < oldHeaders.size(); ++f) {
      if (oldHeaders[f].FieldType != ftBCD) continue;
      const std::int32_t to = dataManager_->InternalGetFieldNo(oldHeaders[f].Name, false);
      if (to >= 0 && dataManager_->GetFieldDataType(to) == ftBCD) {
        bcdFields.emplace_back(static_cast<std::int32_t>(f), to);
      }
    }

    TSaveBatch batch(*dataManager_);
    while (!oldTable->Eof()) {
      DoProgress(percent);
      Insert();
      const ds::TFields& oldFields = oldTable->Fields();
      for (int i = 0; i < oldFields.Count(); ++i) {
        ds::TField& from = oldFields[i];
        ds::TField* to = nullptr;
        if (FieldDefs().IndexOf(from.FieldName()) >= 0) {
          to = FindField(from.FieldName());
        } else if (i < Fields().Count()) {
          ds::TField& candidate = Fields()[i];
          if (oldTable->FieldDefs().IndexOf(candidate.FieldName()) < 0 && candidate.DataType() == from.DataType()) {
            to = &candidate;
          }
        }
        if (to == nullptr || from.IsNull()) continue;
        switch (static_cast<int>(from.DataType())) {
          case ftString:
          case ftMemo:
          case ftFmtMemo:
          case 23: to->SetAsString(from.AsString()); break;
          case ftSmallint:
          case ftInteger:
          case ftWord: to->SetAsInteger(from.AsInteger()); break;
          case ftBoolean: to->SetAsBoolean(from.AsBoolean()); break;
          case ftFloat:
          case ftCurrency:
          case ftBCD: to->SetAsFloat(from.AsFloat()); break;
          case ftDate:
          case ftTime:
          case ftDateTime: to->SetAsDateTime(from.AsDateTime()); break;
          case ftAutoInc: {
            SetLastAutoIncValue(from.AsInteger());
            TAutoIncWrite write(*this);
            to->SetAsInteger(from.AsInteger());
            break;
          }
          case ftBlob:
          case ftGraphic: {
            std::unique_ptr<ds::TStream> in = oldTable->CreateBlobStream(from, ds::bmRead);
            std::unique_ptr<ds::TStream> out = CreateBlobStream(*to, ds::bmWrite);
            if (in && out) {
              const std::string bytes = ds::ReadWholeStream(*in);
              out->SetSize(0);
              out->Write(bytes.data(), static_cast<std::int64_t>(bytes.size()));
            }
            break;
          }
          case ftWideString: to->Assign(from); break;
          case ftLargeint: to->SetAsLargeInt(from.AsLargeInt()); break;
          // Bytes keep their value too (a restructure loses no column it keeps).
          case ftBytes: to->SetAsVariant(from.AsVariant()); break;
          default: break;
        }
      }
      for (const auto& [fromNo, toNo] : bcdFields) {
        TTypedValue value;
        oldTable->GetFieldValue(value, fromNo, true);
        if (!value.IsNull) SetFieldValue(value, toNo);
      }
      Post();
      batch.RowDone();
      percent += step;
      oldTable->Next();
    }
    batch.Finish();
  } catch (const std::exception& e) {
    closeThis();
    restore();
    throw rtl::Exception("Error in TUlvoDataset.RestructureTable - error while saving data. Restructure aborted. " +
                         MessageOf(e));
  }

  try {
    Close();
    oldTable->Close();
  } catch (const std::exception& e) {
    closeThis();
    restore();
    throw rtl::Exception("Error in TUlvoDataset.RestructureTable - " + MessageOf(e));
  }
  oldTable.reset();
  const TMaintenanceMarker marker{TMaintenanceStep::Swap, ownName, backupName, tempName};
  TTableFileSteps steps(*databaseManager_, GetStoreMode());
  try {
    steps.WriteMarker(marker);
  } catch (const std::exception& e) {
    restore();
    throw rtl::Exception("Error in TUlvoDataset.RestructureTable - " + MessageOf(e));
  }
  // From here the new structure is committed; an open finishes what a failure leaves.
  tableName_ = ownName;
  steps.Finish(marker);
  DoProgress(100);
  flag.Release();
}

}  // namespace db

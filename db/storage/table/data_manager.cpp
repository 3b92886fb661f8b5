// TUlvoDataManager lifecycle: joining the engine's list, the table lock,
// connecting datasets, opening (headers, conversion, password, cache, write
// log, BLOB headers, indexes), the flush in commit order, closing, and the
// whole-table file operations.
//
// Every flush writes in one order: the logged records (and BLOB blocks),
// the BLOB header image, the `.dat` headers (the commit point), the cut of
// `.dat` to its records, then Flush of the files written. A stop before the
// header keeps the previous record count; records beyond it are cut at the
// next open. A flush that rewrites records in place (an edit, or a delete
// moving the last record) or drops records has no such single commit point:
// the records would be new before the header is. It goes through the
// table's redo journal (table_journal.h), which an open completes: one
// synced entry appended, then the writes in place unsynced. The journal's
// file stays open; its entries stay until a checkpoint syncs `.dat` and
// empties it, and every flush until then goes through it too.
//
// A failing flush decides by its commit point: before it, every change not
// on disk is dropped from memory (DropUncommitted) and the failure raised,
// so nothing of it reaches the files later; after it, the flush returns (the
// failure goes to the error-notice hook) and a journal it could not apply is
// applied by the next flush, or by the next open.
#include "db/storage/table/data_manager.h"

#include <algorithm>
#include <exception>
#include <optional>
#include <string>

#include "db/storage/table/blob_storage.h"
#include "db/storage/files/byte_stream.h"
#include "db/storage/engine_state.h"
#include "db/storage/table/record_cache.h"
#include "db/storage/format/record_crypt.h"
#include "db/storage/format/table_convert.h"
#include "db/storage/table/table_journal.h"
#include "db/storage/table/table_swap.h"
#include "db/storage/table/write_log.h"
#include "rtl/exceptions.h"
#include "rtl/station_assert.h"
#include "rtl/strutils.h"

namespace db {

namespace {

constexpr const char* kDatExt = ".dat";
constexpr const char* kIdxExt = ".idx";
constexpr const char* kBifExt = ".bif";
constexpr const char* kBdfExt = ".bdf";
// Tables below this version get "@@" indexes on their text fields when converted.
constexpr double kCaseIndexesBelowVersion = 2.099;
constexpr std::size_t kMaxPasswordLength = 255;

std::string MessageOf(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown error";
  }
}

bool IsDateField(TFieldType type) { return type == ftDate || type == ftTime || type == ftDateTime; }

}  // namespace

TUlvoDataManager::TUlvoDataManager(std::string tableName, IDatabaseFiles& databaseManager)
    : tableName_(std::move(tableName)), databaseManager_(&databaseManager) {
  std::lock_guard<std::recursive_mutex> listLock(State().DataManagerListLock);
  State().DataManagers.push_back(this);
}

TUlvoDataManager::~TUlvoDataManager() {
  std::lock_guard<std::recursive_mutex> listLock(State().DataManagerListLock);
  if (active_) {
    try {
      CloseTable();
    } catch (const std::exception& e) {
      NotifyError(e.what());
    }
  } else {
    try {
      CloseFiles();
    } catch (const std::exception& e) {
      NotifyError(e.what());
    }
  }
  auto& list = State().DataManagers;
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

// --- Locking ---

void TUlvoDataManager::Lock() {
  lock_.lock();
  ++lockCount_;
}

void TUlvoDataManager::Unlock() {
  --lockCount_;
  lock_.unlock();
}

// --- Datasets ---

std::int32_t TUlvoDataManager::ConnectDataset(IDatasetLink& dataset) {
  TDataManagerLock hold(*this);
  if (!datasetList_.empty()) {
    if (dataset.InMemory() != (fileStoreMode_ == fsmMemory)) {
      throw rtl::Exception("TUlvoDataManager.ConnectDataset - Cannot open dataset in both InMemory and other modes.");
    }
    if (dataset.Temporary() && fileStoreMode_ != fsmTemporary) {
      throw rtl::Exception("TUlvoDataManager.ConnectDataset - Cannot open dataset in both Temporary and other modes.");
    }
    // Checked before the dataset joins, so a refused dataset is never listed.
    if (dataset.Password() != password && headers_.Table.Encrypted != 0) {
      throw rtl::Exception("TUlvoDataManager.ConnectDataset - Inavlid password for table \"" + tableName_ + "\"");
    }
    datasetList_.push_back(&dataset);
    if (forcedReadOnly_) {
      dataset.SetReadOnly(true);
    } else if (readOnly_ && !dataset.ReadOnly()) {
      MakeWritable();
      if (forcedReadOnly_) dataset.SetReadOnly(true);
    }
    return kOpenOk;
  }

  datasetList_.push_back(&dataset);
  std::int32_t result = kOpenOk;
  try {
    cacheSize = dataset.CacheSize();
    password = dataset.Password().substr(0, kMaxPasswordLength);
    cacheDisabled = dataset.CacheDisabled();
    ignoreBLOBHeaderErrors = dataset.IgnoreBLOBHeaderErrors();
    fileStoreMode_ = DetectFileStoreMode();
    readOnly_ = dataset.ReadOnly();
    result = Open();
  } catch (...) {
    datasetList_.pop_back();
    throw;
  }
  if (result != kOpenOk) {
    datasetList_.pop_back();
    return result;
  }
  if (forcedReadOnly_) {
    dataset.SetReadOnly(true);
    readOnly_ = true;
  }
  return kOpenOk;
}

void TUlvoDataManager::MakeWritable() {
  // The files were opened for reading only; open them again for writing.
  for (TFileRef* file : {&datFile_, &idxFile_, &bifFile_, &bdfFile_}) {
    if (!*file) continue;
    try {
      (*file)->SetReadOnly(false);
      (*file)->Reopen();
    } catch (const std::exception&) {
      (*file)->SetReadOnly(true);
      (*file)->Reopen();
    }
    if ((*file)->ReadOnly()) forcedReadOnly_ = true;
  }
  readOnly_ = forcedReadOnly_;
}

void TUlvoDataManager::DisconnectDataset(IDatasetLink& dataset) {
  TDataManagerLock hold(*this);
  const auto it = std::find(datasetList_.begin(), datasetList_.end(), &dataset);
  if (it == datasetList_.end()) return;
  datasetList_.erase(it);
  if (datasetList_.empty()) {
    try {
      CloseTable();
    } catch (const std::exception& e) {
      NotifyError(e.what());
    }
    return;
  }
  SetFileStoreMode(DetectFileStoreMode());
}

std::int32_t TUlvoDataManager::GetDatasetCount() const { return static_cast<std::int32_t>(datasetList_.size()); }

TFileStoreMode TUlvoDataManager::DetectFileStoreMode() const {
  if (datasetList_.empty()) {
    throw rtl::Exception("TUlvoDataManager.DetectFileStoreMode - there is no datasets, datasetList.count = " +
                         std::to_string(datasetList_.size()));
  }
  bool temporary = false, inMemory = false, normal = false;
  for (const IDatasetLink* dataset : datasetList_) {
    if (dataset->Temporary()) {
      temporary = true;
      continue;
    }
    if (temporary) {
      throw rtl::Exception(
          "TUlvoDataManager.DetectFileStoreMode - more then one dataset was opened in temporary mode!");
    }
    if (dataset->InMemory()) {
      inMemory = true;
    } else {
      normal = true;
    }
  }
  if (temporary) return fsmTemporary;
  if (inMemory && normal) {
    throw rtl::Exception(
        "TUlvoDataManager.DetectFileStoreMode - Cannot open table in both InMemory and not InMemory modes.");
  }
  return inMemory ? fsmMemory : 0;
}

TFileStoreMode TUlvoDataManager::SetFileStoreMode(TFileStoreMode mode) {
  fileStoreMode_ = mode;
  return mode;
}

// --- Opening ---

void TUlvoDataManager::InitTableHeader() {
  headers_ = TTableHeaders{};
  headers_.Table.Version = kCurrentTableVersion;
  headers_.Table.RecordIdMode = kRecordIdHidden;
  headers_.Table.Encrypted = encryptedSetting ? 1 : 0;
  headers_.Table.BLOBCompression = blobCompressionSetting;
  indexes_.Clear();
  if (blobBlockSizeSetting <= 0) blobBlockSizeSetting = 512;
  blobs_.reset();
}

TIndexFileAccess TUlvoDataManager::IndexFileAccess() {
  return TIndexFileAccess{*databaseManager_, fileStoreMode_, tableName_ + kIdxExt, idxFile_};
}

std::int32_t TUlvoDataManager::Open() {
  TDataManagerLock hold(*this);
  if (active_) return kOpenOk;
  opened_ = false;
  forcedReadOnly_ = false;
  InitTableHeader();
  if (!IsPlainFileName(tableName_)) return kOpenNoDatFile;
  // A restructure or rename that a stop cut short is finished first.
  if (fileStoreMode_ != fsmMemory) TTableFileSteps(*databaseManager_, fileStoreMode_).Recover(tableName_, readOnly_);
  // A committed flush that stopped half-way is completed before anything
  // reads the files (raises for a read-only open that cannot).
  if (fileStoreMode_ != fsmMemory && databaseManager_->FileExists(tableName_ + kDatExt, fileStoreMode_)) {
    TTableJournalFile(*databaseManager_, fileStoreMode_, tableName_).Recover(readOnly_);
  }
  try {
    if (!OpenFiles(false)) {
      CloseFiles();
      return kOpenNoDatFile;
    }
  } catch (const std::exception&) {
    ReleaseTable();
    return kOpenFileError;
  }

  try {
    // Records the header counts but the file lacks: refused as damage before
    // anything is sized by the count or the record size (the password check
    // reads record 0).
    const std::int64_t held = (datFile_->GetSize() - headers_.Geometry.DataStart) /
                              std::max<std::int64_t>(headers_.Geometry.RecordSize, 1);
    if (held < headers_.Table.RecordCount) {
      throw rtl::Exception("TRecordsPage.ReadRecords - Table is corrupted, record " + std::to_string(held) +
                           " cannot be read. TableName = " + tableName_);
    }
    if (headers_.Table.Encrypted != 0 && !CheckPassword(password, headers_.Table, headers_.Geometry, *datFile_)) {
      ReleaseTable();
      return kOpenBadPassword;
    }
    const double storedVersion = headers_.Table.Version;
    if (headers_.Table.Encrypted != 0) cipher_ = std::make_unique<TRecordCipher>(password, headers_.Geometry);

    // BLOB headers are read in the layout of the stored version and set the
    // block size the write log works with.
    if (HasBLOBs()) {
      try {
        LoadBLOBHeaders();
      } catch (const std::exception&) {
        if (!ignoreBLOBHeaderErrors) {
          ReleaseTable();
          return kOpenBLOBHeadersError;
        }
        ClearBLOBHeaders();
      }
    }

    const bool convert = storedVersion < kConvertBelowVersion;
    if (convert) {
      CheckConvertible(headers_, readOnly_);
      ConvertDatFile(*databaseManager_, fileStoreMode_, tableName_, datFile_, headers_);
      if (cipher_) cipher_ = std::make_unique<TRecordCipher>(password, headers_.Geometry);
    }

    active_ = true;
    recordTable_ = TRecordTable{};
    recordTable_.TableName = tableName_;
    recordTable_.DataFile = datFile_.get();
    recordTable_.DataStart = headers_.Geometry.DataStart;
    recordTable_.RecordSize = headers_.Geometry.RecordSize;
    recordTable_.RecordCount = headers_.Table.RecordCount;
    recordTable_.CacheSize = cacheSize;
    if (cipher_) {
      recordTable_.DecodeRecord = [this](std::uint8_t* record, std::int32_t) {
        cipher_->ChangeBufferEncryption(record, false);
      };
      recordTable_.EncodeRecord = [this](std::uint8_t* record, std::int32_t) {
        cipher_->ChangeBufferEncryption(record, true);
      };
    }
    writeLog_ = std::make_unique<TdnBufferLogArray>(recordTable_, HasBLOBs() ? bdfFile_.get() : nullptr,
                                                    HasBLOBs() ? blobBlockSizeSetting : 0, 0);
    recordCache_ = std::make_unique<TdnRecordsArray>(recordTable_, *writeLog_, cacheDisabled);
    // A delete stopped before its header committed leaves the last record twice.
    if (!readOnly_) RepairInterruptedDelete();

    // The `.idx` of a converted table is still in the layout of its old version.
    headers_.Table.Version = storedVersion;
    TIndexFileAccess access = IndexFileAccess();
    try {
      indexes_.LoadIndexes(access);
    } catch (...) {
      headers_.Table.Version = convert ? kCurrentTableVersion : storedVersion;
      throw;
    }
    if (convert) {
      headers_.Table.Version = kCurrentTableVersion;
      ConvertIndexesAndBLOBs(storedVersion);
    }

    if (headers_.Table.RecordIdMode != kRecordIdAutoInc && headers_.Table.RecordIdMode != kRecordIdHidden) {
      headers_.Table.RecordIdMode = kRecordIdAutoInc;
    }
    if (HasBLOBs() && headers_.Table.RecordCount != Blobs().FileHeader().RecordCount) RepairBLOBRowCount();
  } catch (...) {
    ReleaseTable();
    throw;
  }
  opened_ = true;
  return kOpenOk;
}

void TUlvoDataManager::ConvertIndexesAndBLOBs(double oldVersion) {
  if (oldVersion < kCaseIndexesBelowVersion) {
    for (const TFieldHeader& field : headers_.Fields) {
      if (field.FieldType != ftString && field.FieldType != ftWideString) continue;
      const std::string name = "@@" + field.Name;
      if (indexes_.IndexExists(name)) continue;
      indexes_.AddIndex(name, field.Name, true, field.Name, "", ixCaseInsensitive, nullptr);
    }
    for (std::int32_t i = 0; i < indexes_.IndexCount(); ++i) {
      const IndexHeaderType& index = indexes_.Header(i);
      const bool hasDate = std::any_of(index.Fields.begin(), index.Fields.end(), [&](std::int32_t f) {
        return f >= 0 && IsDateField(headers_.Fields[static_cast<std::size_t>(f)].FieldType);
      });
      if (hasDate) {
        indexes_.SetBuilt(i, false);
        indexes_.PrepareIndex(i, 0);
      }
    }
  }
  if (HasBLOBs() && headers_.Table.BLOBCompression == 1) {
    recompressBLOBs_ = true;
    try {
      for (std::int32_t recNo = 0; recNo < headers_.Table.RecordCount; ++recNo) {
        for (std::int32_t f = 0; f < headers_.Table.FieldCount; ++f) {
          if (!IsBLOBFieldType(headers_.Fields[static_cast<std::size_t>(f)].FieldType)) continue;
          TMemoryByteStream value;
          ReadBLOBValue(&value, f, recNo);
          value.SetPosition(0);
          WriteBLOBValue(&value, f, recNo);
        }
      }
    } catch (...) {
      recompressBLOBs_ = false;
      throw;
    }
    recompressBLOBs_ = false;
  }
  CommitPending();
  TIndexFileAccess access = IndexFileAccess();
  indexes_.SaveIndexes(access);
  if (HasBLOBs()) SaveBLOBHeaders(true);
}

TFileRef TUlvoDataManager::OpenTableFile(const std::string& fileName, bool create) {
  TFileRef file;
  try {
    file = databaseManager_->OpenFile(fileName, fileStoreMode_,
                                      TOpenFileFlags{.Create = create, .Exclusive = false, .ReadOnly = readOnly_});
  } catch (const std::exception&) {
    throw rtl::Exception("TUlvoDataManager.OpenFiles - can not open file \"" + fileName +
                         "\", bCreated = " + (create ? "1" : "0") + ", ReadOnly = " + (readOnly_ ? "1" : "0"));
  }
  if (!file) {
    throw rtl::Exception("TUlvoDataManager.OpenFiles - can not open file \"" + fileName +
                         "\", bCreated = " + (create ? "1" : "0") + ", ReadOnly = " + (readOnly_ ? "1" : "0"));
  }
  if (!readOnly_ && file->ReadOnly()) {
    // Writing was refused: the whole table is read-only from here on.
    forcedReadOnly_ = true;
    readOnly_ = true;
  }
  return file;
}

bool TUlvoDataManager::OpenFiles(bool create) {
  const std::string datName = tableName_ + kDatExt;
  if (!create && fileStoreMode_ != fsmMemory && !databaseManager_->FileExists(datName, fileStoreMode_)) {
    return false;
  }
  datFile_ = OpenTableFile(datName, create);
  const std::string idxName = tableName_ + kIdxExt;
  try {
    idxFile_ = OpenTableFile(idxName, create);
  } catch (const std::exception&) {
    if (readOnly_) throw;
    // A lost `.idx` is made anew; LoadIndexes rebuilds its indexes.
    idxFile_ = OpenTableFile(idxName, true);
  }
  if (!create && headers_.Table.FieldCount == 0) {
    headers_ = ReadTableHeaders(*datFile_, tableName_);
    encryptedSetting = headers_.Table.Encrypted != 0;
    blobCompressionSetting = headers_.Table.BLOBCompression;
    CutSurplusRecords(*datFile_, headers_, readOnly_);
  }
  if (create || HasBLOBs()) {
    bifFile_ = OpenTableFile(tableName_ + kBifExt, create);
    bdfFile_ = OpenTableFile(tableName_ + kBdfExt, create);
  }
  if (writeLog_) recordTable_.DataFile = datFile_.get();
  return true;
}

void TUlvoDataManager::CloseFiles() {
  std::exception_ptr failure;
  for (TFileRef* file : {&datFile_, &idxFile_, &bifFile_, &bdfFile_}) {
    if (!*file) continue;
    try {
      databaseManager_->CloseFile(**file);
    } catch (...) {
      if (!failure) failure = std::current_exception();
    }
    file->reset();
  }
  if (failure) std::rethrow_exception(failure);
}

void TUlvoDataManager::ReleaseTable() {
  writeLog_.reset();
  recordCache_.reset();
  cipher_.reset();
  blobs_.reset();
  indexes_.Clear();
  headers_ = TTableHeaders{};
  recordTable_ = TRecordTable{};
  active_ = false;
  opened_ = false;
  recompressBLOBs_ = false;
  ReleaseJournalFile();
  unappliedJournal_.reset();
  writesStopped_ = false;
  try {
    CloseFiles();
  } catch (const std::exception&) {
    // The files are released either way; a failure here has nothing left to lose.
  }
}

// --- Flushing ---

void TUlvoDataManager::CommitPending() {
  if (!active_ || readOnly_ || !datFile_) return;
  if (writesStopped_) {
    throw rtl::Exception("TUlvoDataManager.FlushBuffers - changes of table \"" + tableName_ +
                         "\" cannot be written after an earlier failure; close the table and open it again.");
  }
  if (unappliedJournal_) {
    try {
      CompleteJournal();
    } catch (...) {
      // Memory holds changes on top of a state the files do not hold yet:
      // the journal completes them at the next open.
      writesStopped_ = true;
      throw;
    }
  }
  try {
    CommitChanges();
  } catch (...) {
    DropUncommitted();
    throw;
  }
}

void TUlvoDataManager::CompleteJournal() {
  const TTableJournal& journal = *unappliedJournal_;
  for (const TTableJournal::TWrite& w : journal.DatWrites) {
    datFile_->SetPosition(w.Offset);
    datFile_->WriteBuffer(w.Bytes.data(), static_cast<std::int64_t>(w.Bytes.size()));
  }
  if (datFile_->GetSize() != journal.DatSize) datFile_->SetSize(journal.DatSize);
  datFile_->Flush();
  if (!journal.BifFile.empty()) Blobs().WriteFile(TBlobStorage::TableOf(*this), journal.BifFile);
  if (journalFile_) {
    EmptyJournal(true);  // its entries are all in `.dat` now, synced above
  } else {
    TTableJournalFile(*databaseManager_, fileStoreMode_, tableName_).Retire();
  }
  unappliedJournal_.reset();
}

void TUlvoDataManager::DiscardUncommitted() {
  TDataManagerLock hold(*this);
  if (!active_ || readOnly_ || !datFile_ || writesStopped_) return;
  if (unappliedJournal_) {
    try {
      CompleteJournal();
    } catch (const std::exception& e) {
      writesStopped_ = true;
      NotifyError(e.what());
      return;
    }
  }
  DropUncommitted();
}

void TUlvoDataManager::DropUncommitted() {
  ++discardCount_;
  partWritten_ = false;
  try {
    TTableHeader& table = headers_.Table;
    const TTableHeader stored = ReadTableHeader(*datFile_, table.Version);
    table.RecordCount = stored.RecordCount;
    table.LastAutoInc = stored.LastAutoInc;
    table.ChangeCounter = static_cast<std::int32_t>(static_cast<std::uint32_t>(table.ChangeCounter) + 1u);
    recordTable_.RecordCount = stored.RecordCount;
    recordCache_.reset();
    writeLog_ = std::make_unique<TdnBufferLogArray>(recordTable_, HasBLOBs() ? bdfFile_.get() : nullptr,
                                                    HasBLOBs() ? blobBlockSizeSetting : 0, 0);
    recordCache_ = std::make_unique<TdnRecordsArray>(recordTable_, *writeLog_, cacheDisabled);
    if (HasBLOBs()) {
      const TBlobTable blobTable = TBlobStorage::TableOf(*this);
      Blobs().Load(blobTable);
      // A `.bif` put in place before the header failed has rows of records the header lacks.
      if (Blobs().FileHeader().RecordCount != table.RecordCount) Blobs().RepairRowCount(blobTable, table.RecordCount);
      try {
        Blobs().CutUnusedTail(blobTable);
      } catch (const std::exception&) {
        // The blocks stay unused until a restructure, as after a crash.
      }
    }
    for (std::int32_t i = 0; i < indexes_.IndexCount(); ++i) indexes_.SetBuilt(i, false);
  } catch (const std::exception& e) {
    writesStopped_ = true;
    NotifyError(e.what());
  }
}

void TUlvoDataManager::CommitChanges() {
  TTableHeader& table = headers_.Table;
  TTableHeader stored;
  stored.ChangeCounter = -1;
  if (datFile_->GetSize() >= TableHeaderSize(table.Version)) stored = ReadTableHeader(*datFile_, table.Version);
  const bool logPending = writeLog_ && writeLog_->Count() > 0;
  const bool headerChanged = stored.ChangeCounter != table.ChangeCounter ||
                             stored.RecordCount != table.RecordCount || stored.LastAutoInc != table.LastAutoInc;
  const std::int64_t expectedSize =
      headers_.Geometry.DataStart + std::int64_t{table.RecordCount} * headers_.Geometry.RecordSize;
  if (!logPending && !headerChanged && !HasBLOBs() && datFile_->GetSize() == expectedSize) return;

  if (NeedsJournal(stored)) {
    CommitThroughJournal(expectedSize);
    STATION_ASSERT(writeLog_->Count() == 0 || unappliedJournal_);  // W1 of write_log.h
    return;
  }
  // A journal that a crash could still apply must not outlive a change made without it.
  if (journalFile_ && !journalEmptySynced_) EmptyJournal(true);
  if (logPending) writeLog_->FlushBuffers();
  if (HasBLOBs()) SaveBLOBHeaders(false);
  const bool writeHeader = logPending || headerChanged;
  if (writeHeader) WriteTableHeaders(*datFile_, table, headers_.Fields);
  try {
    // Committed: a cut that fails is made by the next flush or open.
    const bool cut = datFile_->GetSize() != expectedSize;
    if (cut) datFile_->SetSize(expectedSize);
    if (writeHeader || cut) datFile_->Flush();
    if (writeHeader || cut) partWritten_ = false;
    if (logPending && bdfFile_) bdfFile_->Flush();
  } catch (const std::exception& e) {
    NotifyError(e.what());
  }
  STATION_ASSERT(!writeLog_ || writeLog_->Count() == 0);  // W1 of write_log.h
}

bool TUlvoDataManager::NeedsJournal(const TTableHeader& stored) {
  if (fileStoreMode_ == fsmMemory || fileStoreMode_ == fsmTemporary || stored.ChangeCounter == -1) return false;
  // Entries a crash would apply again must not meet a change made without the journal.
  if (journalEnd_ > 0) return true;
  if (headers_.Table.RecordCount < stored.RecordCount) return true;
  for (std::int32_t i = 0; i < writeLog_->Count(); ++i) {
    const TLogEntry& entry = writeLog_->Entry(i);
    if (entry.Kind == kLogRecord && entry.RecNo < stored.RecordCount) return true;
  }
  return false;
}

void TUlvoDataManager::CommitThroughJournal(std::int64_t expectedSize) {
  TTableHeader& table = headers_.Table;
  const bool bifChanges = HasBLOBs() && Blobs().SaveNeeded(TBlobStorage::TableOf(*this), false);
  std::optional<TBLOBSave> save;
  if (bifChanges) save = Blobs().PrepareSave();

  // The records to write (the newest copy of each) and the headers.
  TTableJournal journal;
  std::vector<std::int32_t> recNos;
  bool blobEntries = false;
  for (std::int32_t i = 0; i < writeLog_->Count(); ++i) {
    const TLogEntry& entry = writeLog_->Entry(i);
    if (entry.Kind == kLogRecord) {
      recNos.push_back(entry.RecNo);
      continue;
    }
    blobEntries = true;
    const std::int64_t blockSize = Blobs().BlockSize();
    std::int64_t blocks = 0;
    for (std::int32_t e = 0; e < entry.Extents.Count(); ++e) blocks += entry.Extents[e].BlockCount;
    const std::int64_t have = static_cast<std::int64_t>(writeLog_->BufferList().Buffer(entry.BufferNo).size());
    if (have < blocks * blockSize) {
      throw rtl::Exception("TdnBufferLogArray.FlushBuffers - error writing data to blob file, xx = " +
                           std::to_string(have) + ", bc = " + std::to_string(blocks * blockSize));
    }
  }
  std::sort(recNos.begin(), recNos.end());
  recNos.erase(std::unique(recNos.begin(), recNos.end()), recNos.end());
  for (const std::int32_t recNo : recNos) {
    const std::uint8_t* stored = writeLog_->FindRecord(recNo);
    const auto size = static_cast<std::size_t>(headers_.Geometry.RecordSize);
    journal.DatWrites.push_back({headers_.Geometry.DataStart + std::int64_t{recNo} * headers_.Geometry.RecordSize,
                                 std::vector<std::uint8_t>(stored, stored + size)});
  }
  journal.DatWrites.push_back({0, EncodeTableHeaders(table, headers_.Fields)});
  journal.DatSize = expectedSize;
  if (save) journal.BifFile = save->File;

  // The BLOB blocks the new `.bif` points at come first: no committed image
  // points at them yet.
  if (blobEntries) {
    writeLog_->WriteBLOBEntries();
    bdfFile_->Flush();
  }

  // Records a statement wrote before its commit are no entry's: on disk first.
  if (partWritten_) datFile_->Flush();
  partWritten_ = false;

  // The commit point; then the records, the `.bif` and the header as a
  // plain flush writes them, unsynced: the entry stays in the journal until
  // a checkpoint has synced them. A stop from here on is completed by the
  // next open.
  WriteJournal(journal);
  try {
    writeLog_->FlushRecords();
    if (save) Blobs().Install(TBlobStorage::TableOf(*this), std::move(*save));
    WriteTableHeaders(*datFile_, table, headers_.Fields);
    if (datFile_->GetSize() != expectedSize) datFile_->SetSize(expectedSize);
  } catch (const std::exception& e) {
    // Committed: memory already holds the new state (records still logged
    // read from the log); the next flush or open applies the journal.
    unappliedJournal_ = std::make_unique<TTableJournal>(std::move(journal));
    NotifyError(e.what());
    return;
  }
  if (journalEnd_ < kJournalCheckpointBytes) return;
  try {
    CheckpointJournal();
  } catch (const std::exception& e) {
    // Committed either way: the entries stay, and a later checkpoint retries.
    NotifyError(e.what());
  }
}

void TUlvoDataManager::WriteJournal(const TTableJournal& journal) {
  TTableJournalFile file(*databaseManager_, fileStoreMode_, tableName_);
  try {
    if (!journalFile_) {
      journalFile_ = databaseManager_->OpenFile(file.FileName(), fileStoreMode_, {.Create = true});
      journalEnd_ = 0;
    }
    journalEmptySynced_ = false;
    journalEnd_ = TTableJournalFile::AppendTo(*journalFile_, journalEnd_, journal);
  } catch (...) {
    // Not committed: the entry may not be left for an open to apply. Entries
    // before it stay (the file cut back to them) unless `.dat` can be synced.
    bool cut = false;
    if (journalFile_ && journalEnd_ > 0) {
      try {
        journalFile_->SetSize(journalEnd_);
        journalFile_->Flush();
        cut = true;
      } catch (const std::exception&) {
      }
    }
    if (!cut) ReleaseJournalFile();
    throw;
  }
}

void TUlvoDataManager::EmptyJournal(bool sync) {
  journalFile_->SetSize(0);
  if (sync) journalFile_->Flush();
  journalEnd_ = 0;
  journalEmptySynced_ = sync;
}

void TUlvoDataManager::CheckpointJournal() {
  if (!journalFile_ || journalEnd_ == 0) return;
  datFile_->Flush();
  EmptyJournal(true);
}

void TUlvoDataManager::ReleaseJournalFile() {
  if (!journalFile_) return;
  // Entries whose writes may not be on disk yet: `.dat` is synced before
  // the journal goes, else the journal stays for the next open.
  bool keep = unappliedJournal_ != nullptr;
  if (!keep && journalEnd_ > 0) {
    try {
      if (datFile_) datFile_->Flush();
    } catch (const std::exception&) {
      // An open applies the entries again, so nothing may be written past them.
      keep = true;
      writesStopped_ = true;
    }
  }
  try {
    databaseManager_->CloseFile(*journalFile_);
  } catch (const std::exception&) {
    // Closed either way; what it held is decided below.
  }
  journalFile_.reset();
  journalEnd_ = 0;
  journalEmptySynced_ = false;
  if (!keep) databaseManager_->DeleteFile(tableName_ + kJournalExt, fileStoreMode_);
}

void TUlvoDataManager::FlushBuffers() {
  TDataManagerLock hold(*this);
  CommitPending();
}

void TUlvoDataManager::AutoSaveHeaders() {
  TDataManagerLock hold(*this);
  if (autoSaveDisabled_ > 0 || readOnly_ || !active_ || !writeLog_) return;
  if (writeLog_->IsDue()) CommitPending();
}

void TUlvoDataManager::DisableAutoSave() {
  TDataManagerLock hold(*this);
  ++autoSaveDisabled_;
}

void TUlvoDataManager::EnableAutoSave(bool saveNow) {
  TDataManagerLock hold(*this);
  if (autoSaveDisabled_ > 0) --autoSaveDisabled_;
  if (autoSaveDisabled_ == 0 && saveNow) CommitPending();
}

// --- Statements ---

void TUlvoDataManager::BeginStatement() { DisableAutoSave(); }

void TUlvoDataManager::SaveStatementPart() {
  TDataManagerLock hold(*this);
  if (!active_ || readOnly_ || !datFile_ || writesStopped_ || unappliedJournal_ || !writeLog_ ||
      writeLog_->Count() == 0) {
    return;
  }
  const TTableHeader& table = headers_.Table;
  if (datFile_->GetSize() < TableHeaderSize(table.Version)) return;
  const TTableHeader stored = ReadTableHeader(*datFile_, table.Version);
  try {
    // Safe beside journal entries: applied again they cut `.dat` to its
    // committed length, and no committed `.bif` points at the new blocks.
    if (writeLog_->WriteUncommitted(stored.RecordCount)) partWritten_ = true;
  } catch (...) {
    DropUncommitted();
    throw;
  }
}

void TUlvoDataManager::EndStatement(bool commit) {
  TDataManagerLock hold(*this);
  if (commit) {
    EnableAutoSave(true);
    return;
  }
  DiscardUncommitted();
  EnableAutoSave(false);
}

// --- Closing ---

void TUlvoDataManager::CloseTable() {
  TDataManagerLock hold(*this);
  std::exception_ptr failure;
  bool rowCountRepaired = false;
  if (active_ && opened_ && !readOnly_) {
    try {
      // Rows and records disagree: repaired and flushed, then still reported.
      if (HasBLOBs() && !ignoreBLOBHeaderErrors && headers_.Table.RecordCount != Blobs().FileHeader().RecordCount) {
        rowCountRepaired = true;
        RepairBLOBRowCount();
      }
      CommitPending();
      TIndexFileAccess access = IndexFileAccess();
      indexes_.SaveIndexesIfChanged(access);
    } catch (...) {
      failure = std::current_exception();
    }
  }
  ReleaseTable();
  if (rowCountRepaired) {
    throw rtl::Exception("TUlvoDataManager.CloseTable - tableHeader.RecordCount <> blobFileHeader.RecordCount");
  }
  if (failure) {
    throw rtl::Exception(
        "TUlvoDataManager.CloseTable - Cannot flush changes. Probably the table is opened by other application. (" +
        MessageOf(failure) + ")");
  }
}

// --- Whole-table file operations ---

void TUlvoDataManager::SaveInMemoryTable() {
  TDataManagerLock hold(*this);
  CommitPending();
  if (active_) {
    TIndexFileAccess access = IndexFileAccess();
    indexes_.SaveIndexesIfChanged(access);
  }
  if (HasBLOBs()) {
    databaseManager_->SaveFileFromMemory(tableName_ + kBdfExt);
    databaseManager_->SaveFileFromMemory(tableName_ + kBifExt);
  }
  databaseManager_->SaveFileFromMemory(tableName_ + kIdxExt);
  databaseManager_->SaveFileFromMemory(tableName_ + kDatExt);
}

void TUlvoDataManager::DeleteTable() {
  TDataManagerLock hold(*this);
  if (active_) throw rtl::Exception("Error in TUlvoDataManager.DeleteTable - table is open.");
  // The journal goes first: it must never complete another table's files.
  for (const char* ext : {kJournalExt, kBdfExt, kBifExt, kIdxExt, kDatExt}) {
    const std::string name = tableName_ + ext;
    if (databaseManager_->FileExists(name, fileStoreMode_) && !databaseManager_->DeleteFile(name, fileStoreMode_)) {
      throw rtl::Exception("Error in TUlvoDataManager.DeleteTable - " + name + " file cannot be deleted.");
    }
  }
}

void TUlvoDataManager::RenameTable(const std::string& newName) {
  TDataManagerLock hold(*this);
  if (active_) throw rtl::Exception("Error in TUlvoDataManager.RenameTable - table is open.");
  std::vector<std::string> moved;
  for (const char* ext : {kJournalExt, kBdfExt, kBifExt, kIdxExt, kDatExt}) {
    if (databaseManager_->FileExists(tableName_ + ext, fileStoreMode_)) moved.emplace_back(ext);
  }
  // The marker makes an open finish a rename that a stop cut short.
  TTableFileSteps steps(*databaseManager_, fileStoreMode_);
  const TMaintenanceMarker marker{TMaintenanceStep::Rename, tableName_, newName, ""};
  steps.WriteMarker(marker);
  try {
    steps.Finish(marker);
  } catch (...) {
    // Put the files moved so far back, so the table keeps one name.
    for (const std::string& ext : moved) {
      if (!databaseManager_->FileExists(tableName_ + ext, fileStoreMode_))
        databaseManager_->RenameFile(newName + ext, tableName_ + ext, fileStoreMode_);
    }
    databaseManager_->DeleteFile(tableName_ + kMarkerExt, fileStoreMode_);
    throw;
  }
  tableName_ = newName;
}

// --- Field look-ups ---

std::int32_t TUlvoDataManager::InternalGetFieldNo(std::string_view name, bool raiseIfMissing) const {
  if (rtl::SameText(name, headers_.Table.RecordIdName)) return -1;
  for (std::size_t i = 0; i < headers_.Fields.size(); ++i) {
    if (rtl::SameText(name, headers_.Fields[i].Name)) return static_cast<std::int32_t>(i);
  }
  if (raiseIfMissing) {
    throw rtl::Exception("Error in TUlvoDataManager.InternalGetFieldNo - field \"" + std::string(name) +
                         "\" not found!");
  }
  return -2;
}

TFieldType TUlvoDataManager::GetFieldDataType(std::int32_t fieldNo) const {
  if (fieldNo == -1 || fieldNo == headers_.Table.FieldCount) return ftAutoInc;
  if (fieldNo < -1 || fieldNo >= static_cast<std::int32_t>(headers_.Fields.size())) {
    throw rtl::Exception("Error in TUlvoDataManager.GetFieldDataType - field number " + std::to_string(fieldNo) +
                         " out of range!");
  }
  return headers_.Fields[static_cast<std::size_t>(fieldNo)].FieldType;
}

// --- Records ---

std::uint8_t* TUlvoDataManager::GetRecordBuffer(std::int32_t recNo) {
  if (!recordCache_) throw rtl::Exception("Error in TUlvoDataManager.GetRecordBuffer - table is not open.");
  return recordCache_->GetRecordBuffer(recNo);
}

TdnRecordsArray& TUlvoDataManager::RecordCache() {
  if (!recordCache_) throw rtl::Exception("Error in TUlvoDataManager.RecordCache - table is not open.");
  return *recordCache_;
}

TdnBufferLogArray& TUlvoDataManager::WriteLog() {
  if (!writeLog_) throw rtl::Exception("Error in TUlvoDataManager.WriteLog - table is not open.");
  return *writeLog_;
}

void TUlvoDataManager::ChangeBufferEncryption(std::uint8_t* buffer, bool encode) const {
  if (buffer == nullptr) throw rtl::Exception("Error in TUlvoDataManager.ChangeBufferEncryption - buffer 0 pointer.");
  if (cipher_) {
    cipher_->ChangeBufferEncryption(buffer, encode);
  } else {
    TRecordCipher(password, headers_.Geometry).ChangeBufferEncryption(buffer, encode);
  }
}

void TUlvoDataManager::DoBuildIndexesProgress(bool bStart, bool bFinish, std::int32_t percentDone) {
  for (IDatasetLink* dataset : datasetList_) dataset->DoBuildIndexesProgress(bStart, bFinish, percentDone);
}

}  // namespace db

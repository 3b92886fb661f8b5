// TUlvoDataManager: the storage of one open table — its four files, the
// headers, the index orders, the record cache, the write log and the BLOB
// storage — shared by every dataset open on that table.
//
// The class is split over several sources by concern: data_manager.cpp
// (lifecycle, connect, open, flush, close, whole-table file operations,
// field look-ups), data_manager_create.cpp (CreateTable, IsValidName),
// data_manager_records.cpp (record changes and index maintenance),
// data_manager_indexes.cpp (adding and deleting indexes) and
// data_manager_blobs.cpp (the BLOB operations, delegating to TBlobStorage).
//
// Lifetime: the access layer holds managers by std::shared_ptr (one per
// table name within a database manager, found through the engine's list of
// data managers, which does not own them). The constructor joins that list
// and the destructor leaves it; dnGetDataManager finds a manager there and
// takes a handle with shared_from_this. DisconnectDataset of the last dataset closes
// the table; the holder then drops the manager.
//
// Commit order of every flush: logged records and BLOB blocks, the `.bif`
// image, the `.dat` headers (the commit point), the cut of `.dat`, then the
// files' Flush. A flush that rewrites committed records (or drops records),
// and every flush while the journal holds entries, commits through the
// table's redo journal instead (table_journal.h): one synced entry. A flush that fails before its commit point is on disk
// drops every uncommitted change, so the table reads as on disk; one that
// fails after it returns normally and keeps the journal, which the next
// flush (or the next open) applies. Every public operation runs under the
// table's recursive lock.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "db/storage/files/byte_stream.h"
#include "db/storage/files/database_files.h"
#include "db/storage/table/dataset_link.h"
#include "db/storage/index/index_build.h"
#include "db/storage/index/index_set.h"
#include "db/storage/files/plain_file.h"
#include "db/storage/format/record_table.h"
#include "db/storage/format/table_format.h"
#include "db/storage/format/table_version.h"

namespace db {

class TdnRecordsArray;
class TdnBufferLogArray;
class TRecordCipher;
class TBlobStorage;
struct TTableJournal;

// Result codes of Open and ConnectDataset.
inline constexpr std::int32_t kOpenOk = 0;
inline constexpr std::int32_t kOpenNoDatFile = -1;
inline constexpr std::int32_t kOpenPasswordCancelled = -2;
inline constexpr std::int32_t kOpenBadPassword = -3;
inline constexpr std::int32_t kOpenFileError = -4;
inline constexpr std::int32_t kOpenBLOBHeadersError = -5;

// A field definition for CreateTable.
struct FieldDef {
  std::string Name;
  TFieldType DataType = ftUnknown;
  std::int32_t Size = 0;
  bool Required = false;
};

// An index definition for CreateTable; Fields, DescFields and CaseInsFields
// are field-name lists separated by ";".
struct IndexDef {
  std::string Name;
  std::string Fields;
  std::uint8_t Options = 0;  // ixPrimary | ixUnique | ixDescending | ixCaseInsensitive
  std::string DescFields;
  std::string CaseInsFields;
};

class TUlvoDataManager : public IIndexedTable, public std::enable_shared_from_this<TUlvoDataManager> {
 public:
  TUlvoDataManager(std::string tableName, IDatabaseFiles& databaseManager);
  ~TUlvoDataManager() override;
  TUlvoDataManager(const TUlvoDataManager&) = delete;
  TUlvoDataManager& operator=(const TUlvoDataManager&) = delete;

  // --- Locking (recursive; lockCount counts the nesting) ---
  void Lock();
  void Unlock();
  std::int32_t LockCount() const { return lockCount_; }

  // --- Datasets ---
  // The first dataset opens the table (its result code); a later one joins
  // under the mode and password rules. A refused dataset is not listed.
  std::int32_t ConnectDataset(IDatasetLink& dataset);
  // The last dataset closes the table (a close failure goes to the engine's
  // error-notice hook); the holder then frees the manager.
  void DisconnectDataset(IDatasetLink& dataset);
  std::int32_t GetDatasetCount() const;
  TFileStoreMode DetectFileStoreMode() const;
  TFileStoreMode SetFileStoreMode(TFileStoreMode mode);

  // --- Opening and closing ---
  std::int32_t Open();
  bool OpenFiles(bool create);
  void CloseFiles();
  // Finishes the clean-up, then raises "TUlvoDataManager.CloseTable -
  // Cannot flush changes. ..." (with the cause) when writing failed.
  void CloseTable();
  void FlushBuffers();
  void AutoSaveHeaders();
  // Nest with a count: only the outermost EnableAutoSave(true) saves, and
  // then writes everything pending.
  void DisableAutoSave();
  void EnableAutoSave(bool saveNow);
  // Drops every change not yet committed, as a failed flush does, so the
  // table reads as its files hold it (a committed journal is applied first).
  // For a caller whose change failed half-way while saving was off.
  void DiscardUncommitted();
  // How often uncommitted changes were dropped since the manager was made:
  // a batch of posts that sees it change has lost posts it did not save yet.
  std::uint32_t DiscardCount() const { return discardCount_; }
  // A statement's changes, committed as one: from BeginStatement on nothing
  // commits (saving is off as by DisableAutoSave). SaveStatementPart writes
  // what no committed state points at yet (BLOB blocks, records beyond the
  // committed record count) and drops it from the write log, committing
  // nothing, so a long statement keeps its appends out of memory.
  // EndStatement(true) commits everything in one flush; EndStatement(false)
  // drops everything not committed, so the table reads as before the statement.
  void BeginStatement();
  void SaveStatementPart();
  void EndStatement(bool commit);
  bool InDesignMode() const { return false; }

  // --- Whole-table file operations (refused while the table is open) ---
  void DeleteTable();
  void RenameTable(const std::string& newName);
  void SaveInMemoryTable();

  // --- Indexes of the open table (data_manager_indexes.cpp) ---
  // Adds an index; `.idx` is written unless noSave. A field the table does
  // not have raises native error 1067.
  void AddIndex(std::string_view name, std::string_view fields, bool noSave, std::string_view caseInsFields,
                std::string_view descFields, std::uint8_t options);
  // Adds an unsaved index under a fresh "$_IDX_" name; the name.
  std::string CreateAutoIndex(std::string_view fields, std::string_view descFields, std::string_view caseInsFields);
  // Deletes an index and writes `.idx`; the position the index had.
  std::int32_t DeleteIndex(std::string_view name);

  // --- Creation ---
  void CreateTable(const std::vector<FieldDef>& fieldDefs, const std::vector<IndexDef>& indexDefs,
                   std::int32_t cacheSize, bool autoIndexes);
  static bool IsValidName(std::string_view name);

  // --- Field look-ups ---
  std::int32_t InternalGetFieldNo(std::string_view name, bool raiseIfMissing) const;
  TFieldType GetFieldDataType(std::int32_t fieldNo) const;

  // --- Record changes (return positions in index indexNo) ---
  std::int32_t AppendRecord(const std::uint8_t* record, std::int32_t indexNo);
  std::int32_t ModifyRecord(const std::uint8_t* record, std::int32_t indexNo, std::int32_t recNo);
  std::int32_t dnDeleteRecord(std::int32_t indexNo, std::int32_t recNo);
  std::int32_t FindRecordPosition(std::int32_t indexNo, std::int32_t recNo, std::int32_t count);

  // --- BLOBs ---
  void LoadBLOBHeaders();
  void SaveBLOBHeaders(bool force);
  void ClearBLOBHeaders();
  void dnAddBLOBRecord();
  void DeleteBLOBRecord(std::int32_t recNo);
  void DeleteBLOBValue(std::int32_t fieldNo, std::int32_t recNo);
  void ReadBLOBValue(TByteStream* stream, std::int32_t fieldNo, std::int32_t recNo);
  void WriteBLOBValue(TByteStream* stream, std::int32_t fieldNo, std::int32_t recNo);
  // Rows beyond the last record go (with their values), missing rows are
  // added; then ChangeCounter + 1 and FlushBuffers.
  void RepairBLOBRowCount();
  // Completes a delete that stopped after the last record was moved into
  // the freed slot but before the header committed (the last record then
  // equals another one byte for byte): the BLOB rows follow the move when
  // `.bif` still has a row per record, the last record is dropped and the
  // table flushed. For a writable table at open, before the indexes load;
  // true when it repaired.
  bool RepairInterruptedDelete();

  // --- Records through the cache (plain form) ---
  // Pointer into the cache, valid until the next cache call.
  std::uint8_t* GetRecordBuffer(std::int32_t recNo);
  TdnRecordsArray& RecordCache();
  TdnBufferLogArray& WriteLog();

  // --- IIndexedTable ---
  const TTableHeader& TableHeader() const override { return headers_.Table; }
  const std::vector<TFieldHeader>& FieldHeaders() const override { return headers_.Fields; }
  const TRecordGeometry& Geometry() const override { return headers_.Geometry; }
  const std::uint8_t* RecordBuffer(std::int32_t recNo) override { return GetRecordBuffer(recNo); }
  bool IsOpen() const override { return active_; }
  bool ReadOnly() const override { return readOnly_; }
  void DoBuildIndexesProgress(bool bStart, bool bFinish, std::int32_t percentDone) override;

  // --- State read by the access layer and tests ---
  const std::string& TableName() const { return tableName_; }
  IDatabaseFiles& DatabaseManager() const { return *databaseManager_; }
  bool Active() const { return active_; }
  bool Opened() const { return opened_; }
  bool HasBLOBs() const { return headers_.HasBLOBs; }
  bool ForcedReadOnly() const { return forcedReadOnly_; }
  TFileStoreMode FileStoreMode() const { return fileStoreMode_; }
  TTableHeader& MutableTableHeader() { return headers_.Table; }
  TTableIndexes& Indexes() { return indexes_; }
  const TTableIndexes& Indexes() const { return indexes_; }
  TBlobStorage& Blobs();
  const std::vector<IDatasetLink*>& DatasetList() const { return datasetList_; }
  std::int32_t RecordBufferSize() const { return headers_.Geometry.RecordSize + 8; }
  std::int32_t CalcFieldsOffset() const { return headers_.Geometry.RecordSize + 8; }
  TAbstractFile* DatFile() const { return datFile_.get(); }
  TAbstractFile* IdxFile() const { return idxFile_.get(); }
  TAbstractFile* BifFile() const { return bifFile_.get(); }
  TAbstractFile* BdfFile() const { return bdfFile_.get(); }
  // Deciphers (encode false) or enciphers a record buffer in place.
  void ChangeBufferEncryption(std::uint8_t* buffer, bool encode) const;

  // Settings the creator sets before CreateTable / the first connect.
  std::uint8_t blobCompressionSetting = 0;
  std::int32_t blobBlockSizeSetting = 512;
  bool encryptedSetting = false;
  std::string password;  // at most 255 characters; never logged
  std::int32_t cacheSize = 1000;
  bool ignoreBLOBHeaderErrors = false;
  bool cacheDisabled = false;

 private:
  friend class TBlobStorage;

  void InitTableHeader();
  // Writes everything pending in commit order; used by FlushBuffers,
  // AutoSaveHeaders and EnableAutoSave(true). Raises when the commit point
  // was not reached (after dropping what was not committed) or writing stopped.
  void CommitPending();
  // The body of CommitPending, raising when its commit point was not reached.
  void CommitChanges();
  // Brings the open table back to what its files hold: the `.dat` header's
  // counts, records and BLOB headers read again, the log emptied, the
  // orders rebuilt on next use, ChangeCounter advanced so that every
  // dataset rebuilds its list. When that fails, writing stops.
  void DropUncommitted();
  // Writes a committed journal that its flush could not apply, then retires it.
  void CompleteJournal();
  // Whether a flush needs the redo journal: records committed in `.dat`
  // (stored: its header on disk) are rewritten or dropped.
  bool NeedsJournal(const TTableHeader& stored);
  // The flush through the journal; see table_journal.h.
  void CommitThroughJournal(std::int64_t expectedSize);
  // Appends the journal as an entry to its file (opened on first use and
  // kept open) and flushes it: the commit point. On failure the entry is
  // cut off again (or the file closed and deleted).
  void WriteJournal(const TTableJournal& journal);
  // Cuts the journal's file to nothing, synced or not.
  void EmptyJournal(bool sync);
  // Syncs `.dat`, which then holds every entry's writes, and empties the journal.
  void CheckpointJournal();
  // Closes the journal's file and deletes it (after syncing `.dat` when it
  // has entries) unless a committed journal still waits to be applied.
  void ReleaseJournalFile();
  TIndexFileAccess IndexFileAccess();
  // Opens one table file, raising the OpenFiles text; a file that could only
  // be opened for reading makes the table forced read-only.
  TFileRef OpenTableFile(const std::string& fileName, bool create);
  // A later writable dataset on a read-only table: the files are opened
  // again for writing (forced read-only when that is refused).
  void MakeWritable();
  // The index and BLOB steps of converting a table older than 2.199.
  void ConvertIndexesAndBLOBs(double oldVersion);
  // Frees everything of the open table without writing and closes the files.
  void ReleaseTable();

  std::string tableName_;
  IDatabaseFiles* databaseManager_;
  std::vector<IDatasetLink*> datasetList_;
  TTableHeaders headers_;
  TTableIndexes indexes_{*this};
  TRecordTable recordTable_;
  std::unique_ptr<TdnRecordsArray> recordCache_;
  std::unique_ptr<TdnBufferLogArray> writeLog_;
  std::unique_ptr<TRecordCipher> cipher_;
  std::unique_ptr<TBlobStorage> blobs_;
  TFileRef datFile_, idxFile_, bdfFile_, bifFile_;
  TFileRef journalFile_;              // the open journal file, after the first journaled flush
  bool journalEmptySynced_ = false;   // journalFile_ is empty on disk (else it may hold applied entries)
  bool partWritten_ = false;          // SaveStatementPart wrote records not yet synced by a commit
  std::int64_t journalEnd_ = 0;       // length of the entries in journalFile_, all applied in memory and `.dat`
  bool active_ = false;
  bool opened_ = false;
  bool readOnly_ = false;
  bool forcedReadOnly_ = false;
  bool recompressBLOBs_ = false;
  TFileStoreMode fileStoreMode_ = 0;
  std::int32_t autoSaveDisabled_ = 0;  // nesting of DisableAutoSave
  std::unique_ptr<TTableJournal> unappliedJournal_;  // committed, not yet applied
  bool writesStopped_ = false;
  std::uint32_t discardCount_ = 0;  // calls of DropUncommitted  // memory and files disagree: no more flushes until reopened
  std::recursive_mutex lock_;
  std::int32_t lockCount_ = 0;
};

// RAII hold of a data manager's lock.
class TDataManagerLock {
 public:
  explicit TDataManagerLock(TUlvoDataManager& manager) : manager_(manager) { manager_.Lock(); }
  ~TDataManagerLock() { manager_.Unlock(); }
  TDataManagerLock(const TDataManagerLock&) = delete;
  TDataManagerLock& operator=(const TDataManagerLock&) = delete;

 private:
  TUlvoDataManager& manager_;
};

}  // namespace db

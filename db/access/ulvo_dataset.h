// TUlvoDataset: the engine's dataset — the framework's TDataSet over one
// stored table (TUlvoDataManager). It holds its database through a set of
// database flags (the first flag opens it, the last releases it), shows the
// physical record numbers of its visible records in the order of the
// current index (VisibleRecords) and hands the framework record buffers in
// the table's record layout:
//
//   0 .. dataSize-1            stored field values, in field order
//   dataSize .. +3             int32 record id
//   dataSize+4 ..              null bitmap (bit i mod 8 of byte i div 8: field i null)
//   .. storedSize-1            rest of the record header
//   storedSize .. +3           bookmark data: the int32 record id
//   storedSize+4               bookmark flag (one byte), +5 .. +7 unused
//   storedSize+8 ..            calculated fields (CalcFieldsSize bytes)
//
// The class is split by concern: ulvo_dataset.cpp (open, close, field
// definitions, buffers, database flags, record numbers, the properties the
// core needs), record_order.cpp (key comparison, searches, GetRecord),
// record_search.cpp (FindRecordByID, FindIndexForFields, PrepareValueBuffer),
// index_list.cpp (index list, OpenIndex, index selection, Exists), search_operations.cpp
// (one condition over the table or a record, Locate), record_list.cpp
// (the visible-record list and its restrictions), field_data.cpp and
// blob_stream.cpp (field values, bookmarks, projection, BLOB cache),
// table_maintenance.cpp (create, delete, rename, temporary tables),
// table_indexes.cpp, table_import.cpp, table_restructure.cpp (indexes,
// save, import, restructure), editing.cpp (writing records),
// key_buffers.cpp (key buffers, key ranges), key_search.cpp (GotoKey,
// Locate, Lookup, FindRecord), master_link.cpp (following a master: the
// master link, the master range, new detail records).
//
// Locking (the session lock is the process-wide SessionLock of session.h):
//   L1. Every public operation, and FetchRecord (reached through the
//       framework's GetRecord), takes the session lock of GetSession()
//       itself (TSessionLock); so do RebuildRecordList, AppendRecordInOrder,
//       EditKeyBuffer, KeyBuffers and InitKeyBuffer, which the SQL engine
//       and tests call directly.
//   L2. The routines that only the dataset's own locked operations call
//       assert the lock held instead (SessionLockHeld, debug and sanitizer
//       builds): AllocKeyBuffers, FreeKeyBuffers and KeyRangeBounds.
//   L3. GetFieldData takes no lock: it reads the active record buffer,
//       which FetchRecord filled under the lock, and the table's layout,
//       which stays as it is while the table is open; one lock per record
//       fetched, not one per field read.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "dataset/dataset.h"
#include "db/access/blob_stream.h"
#include "db/access/database.h"
#include "db/access/dataset_client.h"
#include "db/access/master_link.h"
#include "db/access/row_filter.h"
#include "db/storage/table/dataset_link.h"
#include "db/storage/files/plain_file.h"
#include "db/storage/search/search_operation.h"
#include "db/storage/search/search_parser.h"
#include "db/storage/values/typed_value.h"
#include "rtl/string_list.h"
#include "rtl/variant.h"

namespace db {

class TUlvoSession;
class TUlvoDatabase;
class TUlvoDatabaseManager;
class TUlvoDataManager;
class TUlvoDataset;

// Progress of import and restructure: (Sender, PercentDone, ProgressProcess).
using TdnProgressEvent = std::function<void(TUlvoDataset& sender, double percentDone, TdnProgressProcess process)>;
// Progress of index building: (Sender, PercentDone, bStart, bFinish).
using TBuildIndexesProgressEvent =
    std::function<void(TUlvoDataset& sender, double percentDone, bool bStart, bool bFinish)>;

// BLOB compression of tables this dataset creates (stored as the ordinal).
enum TCompressionLevel : std::uint8_t { clNone, clFastest, clDefault, clMax };

// A key buffer: header (Modified, Exclusive, FieldCount) and a record
// buffer holding the key values.
struct TKeyBuffer {
  std::uint8_t Modified = 0;
  std::uint8_t Exclusive = 0;      // the range bound excludes equal keys
  std::int32_t FieldCount = 0;     // leading index fields the key covers
  std::vector<std::uint8_t> Record;
};

class TUlvoDataset : public ds::TDataSet, public IUlvoDatasetClient, public IDatasetLink {
 public:
  // Database flags (SetDBFlag); the set is held as 16 bits.
  static constexpr std::int32_t kDBFlagOpen = 0;         // while the cursor is open
  static constexpr std::int32_t kDBFlagExecSQL = 2;      // a query runs ExecSQL
  static constexpr std::int32_t kDBFlagMaintenance = 3;  // table maintenance
  static constexpr std::int32_t kDBFlagProvider = 10;    // a provider statement
  static constexpr std::int32_t kDBFlagDelete = 12;      // a table is deleted
  static constexpr std::int32_t kBookmarkSize = 8;
  // The key buffers: lookup key, range start, range end, saved copy.
  static constexpr std::int32_t kKeyBufferCount = 4;

  explicit TUlvoDataset(ds::TComponent* owner = nullptr);
  ~TUlvoDataset() override;
  std::string ClassName() const override { return "TUlvoDataset"; }

  // --- Session and database (ulvo_dataset.cpp) ---
  // The session SessionName names, else the default session.
  TUlvoSession& GetSession() const;
  const std::string& SessionName() const override { return sessionName_; }
  // Refused on an active dataset (the framework's error); sends dePropertyChange.
  void SetSessionName(const std::string& value) override;
  const std::string& DatabaseName() const { return databaseName_; }
  // Close the dataset; a non-empty value clears the other name.
  void SetDatabaseName(const std::string& value);
  const std::string& DatabaseFileName() const { return databaseFileName_; }
  void SetDatabaseFileName(const std::string& value);
  // Flag set semantics: the first flag takes the database, the last releases it.
  void SetDBFlag(std::int32_t flag, bool value);
  bool HasDBFlag(std::int32_t flag) const;
  bool AnyDBFlag() const { return dbFlags_ != 0; }
  TUlvoDatabase* Database() const { return database_; }
  TUlvoDatabaseManager* DatabaseManager() const { return databaseManager_; }
  // 4 when Temporary, else 3 when InMemory, else 0 (the database's own store).
  TFileStoreMode GetStoreMode() const;

  // --- IUlvoDatasetClient ---
  bool Active() const override { return ds::TDataSet::Active(); }
  void CloseDataset() override { Close(); }
  // An active dataset closes; an inactive one holding a database leaves its list.
  void DisconnectFromDatabase() override;

  // --- IDatasetLink (what the table storage reads and calls) ---
  std::string Password() const override { return password_; }
  bool InMemory() const override { return inMemory_; }
  bool Temporary() const override { return temporary_; }
  bool ReadOnly() const override { return readOnly_; }
  bool CacheDisabled() const override { return cacheDisabled_; }
  std::int32_t CacheSize() const override { return cacheSize_; }
  bool IgnoreBLOBHeaderErrors() const override { return false; }
  // An open table is closed first; then ReadOnly := value.
  void SetReadOnly(bool value) override;
  // The open table's encrypted flag, else the Encrypted property's value.
  bool GetEncrypted() const override;
  void DoBuildIndexesProgress(bool bStart, bool bFinish, std::int32_t percentDone) override;
  // Filter evaluation over the table (MatchSearchOperation) and for one
  // record (IsRecordMatches), search_operations.cpp.
  void MatchSearchOperation(const TSearchOperation& operation, std::uint8_t options, TBitsArray& matches) override;
  bool RecordMatchesOperation(const TSearchOperation& operation, std::uint8_t options,
                              const std::uint8_t* record) override;
  // Fills the value buffer (a record buffer, made when empty) with text in
  // field fieldNo's stored form (-1: the record id); may change the operator.
  void PrepareValueBuffer(std::int32_t fieldNo, std::uint8_t& op, std::vector<std::uint8_t>& valueBuffer,
                          const std::string& text) override;

  // --- Properties the core reads (ulvo_dataset.cpp) ---
  void SetPassword(const std::string& value) { password_ = value; }
  bool EncryptedValue() const { return encryptedValue_; }
  void SetEncrypted(bool value) { encryptedValue_ = value; }
  // True clears Temporary (and the other way round). An active dataset
  // reopens in the new mode; an in-memory table switched off is saved into
  // its database first and its memory copy deleted.
  void SetInMemory(bool value);
  void SetTemporary(bool value);
  void SetCacheSize(std::int32_t value) { cacheSize_ = value; }
  bool CacheEnabled() const { return !cacheDisabled_; }
  void SetCacheEnabled(bool value) { cacheDisabled_ = !value; }
  bool Exclusive() const { return exclusive_; }
  void SetExclusive(bool value);
  bool AutoIndexesValue() const { return autoIndexes_; }
  void SetAutoIndexes(bool value) { autoIndexes_ = value; }
  TCompressionLevel BLOBCompressionValue() const { return blobCompression_; }
  std::int32_t BLOBBlockSizeValue() const { return blobBlockSize_; }
  bool SilentProgress() const { return silentProgress_; }
  void SetSilentProgress(bool value) { silentProgress_ = value; }
  bool UpdateIndexDefsOnOpen() const { return updateIndexDefsOnOpen_; }
  void SetUpdateIndexDefsOnOpen(bool value) { updateIndexDefsOnOpen_ = value; }
  // Index selection (index_list.cpp): remembered while the table is closed
  // and applied when the cursor opens; on an open table the index becomes
  // current at once. Setting one clears the other. A name that is no index
  // restores the previous selection before its error passes on.
  const std::string& IndexName() const { return indexName_; }
  void SetIndexName(const std::string& value);
  const std::string& IndexFieldNames() const { return indexFieldNames_; }
  void SetIndexFieldNames(const std::string& value);
  // The dataset field of the i-th field (from 0) of the current index;
  // nullptr for the record-id column when no field shows it.
  ds::TField* GetIndexField(std::int32_t i);
  // Replaces IndexDefs by a copy of the given definitions.
  void SetIndexDefs(const ds::TIndexDefs& value);
  // Open: whether the table has automatic indexes; closed: AutoIndexesValue.
  bool GetAutoIndexes();
  // The table storage's last AutoInc value while open, else 0; the setter
  // makes value the next new record's id.
  std::int32_t GetLastAutoIncValue() const;
  void SetLastAutoIncValue(std::int32_t value);
  // The buffer field reads and writes use in the present state (nullptr if none).
  ds::TRecordBuffer GetActiveRecordBuffer();
  void DoProgress(double percentDone);
  TdnProgressProcess ProgressProcess = dnppImport;
  TdnProgressEvent OnProgress;
  TBuildIndexesProgressEvent OnBuildIndexesProgress;

  // --- Opening, closing, record list (ulvo_dataset.cpp) ---
  void OpenTable();
  void CloseTable();
  // Rebuilds the visible records when the table changed since the last rebuild.
  void RefreshIfChanged();
  void BeginRecordListUpdate();
  void EndRecordListUpdate(bool reset);
  bool IsRecordListUpdating() const { return recordListUpdateCount_ > 0; }
  // The visible records rebuilt from the restrictions, in the current
  // index's order: filter, key range, SQL filter, DISTINCT, row limit
  // (record_list.cpp).
  void RebuildRecordList();
  // The SQL engine's own list; CurrentPos, ChangeStamp and the built flag stay.
  void SetDatasetRecordList(const std::vector<std::int32_t>& records);
  // The physical record number at a position of VisibleRecords (the list
  // built first when it never was); raises for a position outside it.
  std::int32_t PhysRecNoAt(std::int32_t position);
  // The SQL filter (not owned, nullptr none) and the row limit (firstRow
  // counted from 1, -1 from the first; maxRows -1 no limit); both take
  // effect at the next rebuild.
  void SetFilterExpression(IRowFilter* filter) { sqlFilter_ = filter; }
  IRowFilter* SqlFilter() const { return sqlFilter_; }
  void SetRowLimit(std::int32_t firstRow, std::int32_t maxRows) {
    firstRow_ = firstRow;
    maxRows_ = maxRows;
  }
  // While the SQL filter is evaluated: the physical record number whose
  // fields it reads, else -1.
  std::int32_t EvaluatingRecNo() const { return evaluatingRecNo_; }
  // The compiled Filter text (made on first use, dropped when the table closes).
  TSearchParser& FilterParser();
  // FilterOptions as the search options byte.
  std::uint8_t FilterOptionsByte() const;
  void GetIndexNames(std::vector<std::string>& list);

  // --- Record order (record_order.cpp) ---
  // -1, 0 or 1: a before, equal to or after b in index indexNo, on its first n fields.
  std::int32_t CompareKeys(const std::uint8_t* a, const std::uint8_t* b, std::int32_t n, std::int32_t indexNo);
  // The comparison of the positioning searches, over every field of the
  // index: as CompareKeys, but DateTime values less than 1e-8 day apart are equal.
  std::int32_t CompareKeysTolerant(const std::uint8_t* a, const std::uint8_t* b, std::int32_t indexNo);
  std::int32_t CompareWithIndexEntry(const std::uint8_t* key, std::int32_t indexNo, std::int32_t n,
                                     std::int32_t position);
  // Position in index indexNo's order of the first (or last) record equal to
  // the key on n fields; exact: -1 when none, else the nearest position.
  std::int32_t SearchIndexOrder(const std::uint8_t* key, std::int32_t indexNo, std::int32_t n, bool last,
                                bool exact);
  // The same over VisibleRecords with the current index.
  std::int32_t SearchVisible(const std::uint8_t* key, std::int32_t n, bool last, bool exact);
  // Position of a physical record number in VisibleRecords, -1 when absent.
  std::int32_t PhysRecNoToPosition(std::int32_t physRecNo);
  // CurrentPos := that position; raises when the record is not visible.
  void SetTablePositionByPhysRecNo(std::int32_t physRecNo);
  // Reads the active buffer again at CurrentPos.
  void RefreshActiveRecord();
  // The framework's filter event for one buffer (true without a handler).
  bool DoFilterRecord(ds::TRecordBuffer buffer);

  // --- Search pieces (record_search.cpp, with PrepareValueBuffer above) ---
  // Position in VisibleRecords of the record with that id (with physical:
  // its physical record number); -1 when none.
  std::int32_t FindRecordByID(std::int32_t id, bool viaIdIndex = false, bool physical = false);
  // Number of the first index definition serving the fields, -1 when none.
  std::int32_t FindIndexForFields(const std::string& fieldNames, const std::string& descFields,
                                  bool caseSensitive);

  // --- Search operations (search_operations.cpp) ---
  // Records satisfying one operation, through an index serving its field or
  // by a scan; mode 0 all, 1 count only, 2 the first only. Through an index
  // the numbers come in the index's order.
  void GetMatchedRecordsArray(const TSearchOperation& operation, std::uint8_t options, std::int32_t& count,
                              std::vector<std::int32_t>& records, std::uint8_t mode);
  // The records a compiled "equality and equality ..." list matches, in
  // the order of index indexNo, found by two binary searches when the
  // equalities name that index's leading fields in order (ascending, case
  // sensitive, whole values); false when the list is not of that shape.
  bool EqualitiesKeyRange(const TSearchOperations& operations, std::int32_t count, std::uint8_t options,
                          std::int32_t indexNo, std::vector<std::int32_t>& records);
  // Whether one record buffer satisfies the operation.
  bool IsRecordMatches(const TSearchOperation& operation, std::uint8_t options, const std::uint8_t* buffer);
  // Physical record number of the first visible record whose key fields hold
  // the values (one value per name), -1 when none or a value is Null.
  std::int32_t PrepareAndLocate(const std::string& keyFields, const std::vector<rtl::Variant>& keyValues,
                                std::uint8_t options, std::uint8_t op);
  std::int32_t LocateByOperations(const TSearchOperations& operations, std::uint8_t options, std::int32_t count);

  // --- Index list (index_list.cpp) ---
  // Makes index number (or, with number -1, the index of that name) current.
  void OpenIndex(const std::string& name, std::int32_t number = -1);
  void OpenDefaultIndex();
  void PrepareIndex(std::int32_t indexNo);
  std::int32_t CurrentIndexFieldCount() const;
  // Whether the field is one of the current index's fields.
  bool GetIsIndexField(ds::TField& field) override;
  void FillIndexDefs();
  // Whether the table's files exist in its database.
  bool GetExists();
  bool TableFileExists(TUlvoDatabaseManager* manager);
  ds::TIndexDefs& StoredIndexDefs() { return storedIndexDefs_; }
  ds::TFieldDefs& StorageFieldDefs() { return storageFieldDefs_; }

  // --- Key buffers and key ranges (key_buffers.cpp) ---
  void AllocKeyBuffers();
  void FreeKeyBuffers();
  // Cleared to a new record; FieldCount := the current index's field count.
  void InitKeyBuffer(TKeyBuffer& buffer);
  // Key buffer 0 .. 3 (lookup key, range start, range end, saved copy);
  // nullptr while the table is closed.
  TKeyBuffer* KeyBuffers(std::int32_t index);
  bool RangeActive() const { return rangeActive_; }
  // Browse mode, then dsSetKey on key buffer index (cleared when asked):
  // field writes go into its record, only index fields may be set.
  void EditKeyBuffer(std::int32_t index, bool clear);
  void SetKey() { EditKeyBuffer(0, true); }
  void SetRangeStart() { EditKeyBuffer(1, true); }
  void SetRangeEnd() { EditKeyBuffer(2, true); }
  // The framework's post; in dsSetKey it ends the key edit, keeping the key.
  void Post() override;
  // Back to dsBrowse; the key buffer's Modified keeps the edit's Modified flag.
  void EndKeyEdit();
  // Restricts the visible records to the keys between range start and end
  // and goes to the first; CancelRange lifts it, keeping the current record.
  void ApplyRange();
  void CancelRange();
  void ActivateRange();
  void DeactivateRange();
  // Whether FindFirst and its kin navigate plainly while Filtered is off.
  bool BDELikeFilter() const { return bdeLikeFilter_; }
  void SetBDELikeFilter(bool value) { bdeLikeFilter_ = value; }

  // --- Key search, Locate, Lookup (key_search.cpp) ---
  // Makes the first visible record whose leading index fields equal the
  // lookup key current; false (nothing moves, no scroll event) when none.
  bool GotoKey();
  // Makes the first visible record holding the key values current (a
  // pending edit is posted first); false (nothing moves) when none.
  bool Locate(std::string_view keyFields, const std::vector<rtl::Variant>& keyValues,
              ds::TLocateOptions options) override;
  // The first result field's value of the record holding the key values
  // (Null when none); the current record stays, no scroll events.
  rtl::Variant Lookup(std::string_view keyFields, const std::vector<rtl::Variant>& keyValues,
                      std::string_view resultFields) override;
  // Lookup giving every result field's value in order; empty when none.
  std::vector<rtl::Variant> LookupValues(std::string_view keyFields, const std::vector<rtl::Variant>& keyValues,
                                         std::string_view resultFields);
  // FindFirst/FindNext/FindPrior/FindLast's matches of the Filter text:
  // physical record numbers in visible order and the last one found.
  const std::vector<std::int32_t>& FindMatches() const { return findMatches_; }
  std::int32_t FindMatchCount() const { return static_cast<std::int32_t>(findMatches_.size()); }
  std::int32_t FindMatchPos() const { return findMatchPos_; }
  bool FindMatchesStale() const { return findMatchesStale_; }

  // --- Provider interface (provider.cpp) ---
  // Applies a provider's update itself: (delta, kind, action); the action
  // starts as uaFail, uaApplied means done.
  using TUpdateRecordEvent = std::function<void(ds::TDataSet& delta, ds::TUpdateKind kind, ds::TUpdateAction& action)>;
  TUpdateRecordEvent OnUpdateRecord;
  // Runs the SQL through a query on this dataset's database (the installed
  // statement runner; none raises the framework's refusal) and answers its
  // RowsAffected; the dataset holds its database meanwhile. With resultSet
  // the caller gets the query.
  int PSExecuteStatement(std::string_view sql, const ds::TParams& params,
                         std::unique_ptr<ds::TDataSet>* resultSet) override;
  // SQL-based, without transactions, quoting with "'".
  void PSEndTransaction(bool) override {}
  std::string PSGetQuoteChar() override { return "'"; }
  bool PSInTransaction() override { return false; }
  bool PSIsSQLBased() override { return true; }
  bool PSIsSQLSupported() override { return true; }
  void PSStartTransaction() override {}
  // True when OnUpdateRecord applied the update (set uaApplied); false without it.
  bool PSUpdateRecord(ds::TUpdateKind kind, ds::TDataSet& delta) override;

  // --- State read by the other parts and by tests ---
  TUlvoDataManager* DataManager() const { return dataManager_.get(); }
  bool TableOpen() const { return tableOpen_; }
  bool IndexesReady() const { return indexesReady_; }
  std::int32_t CurrentIndex() const { return currentIndex_; }
  std::int32_t CurrentPos() const { return currentPos_; }
  std::int32_t VisibleCount() const;
  const std::vector<std::int32_t>& VisibleRecords() const;
  // Whether the visible records are still the current index's order, not
  // yet copied into a list (no navigation since the last rebuild); for tests.
  bool RecordListDeferred() const { return listDeferred_; }
  std::int32_t RecordSize() const { return recordSize_; }
  // Stored record size (dataSize + header): where the bookmark data starts.
  std::int32_t StoredRecordSize() const;
  std::int32_t ChangeStamp() const { return changeStamp_; }
  // Rebuilds of the visible records run so far (RebuildRecordList calls
  // that were not deferred); for tests.
  std::int64_t RebuildCount() const { return rebuildCount_; }

  // --- field data, bookmarks, projection, BLOB stream (field_data.cpp, blob_stream.cpp) ---
  // Native forms are the stored forms: values are copied byte for byte.
  // GetFieldData is false for a null, an out-of-range field or no record.
  bool GetFieldData(ds::TField& field, void* buffer) override;
  // Outside the editing states native error 1085; nullptr (or an empty
  // String, WideString, Date or DateTime) sets the field null.
  void SetFieldData(ds::TField& field, const void* buffer) override;
  // Whether the bookmarked record is among the visible records.
  bool BookmarkValid(const ds::TBookmark& bookmark) override;
  // By the records' positions in the visible records; a bookmark sorts
  // before none.
  int CompareBookmarks(const ds::TBookmark& a, const ds::TBookmark& b) override;
  // The storage field number of a framework field (FieldMap applied); the
  // field count stands for the record-id column; below 0 for fields
  // without storage.
  std::int32_t StorageFieldNo(const ds::TField& field) const;

  // Field values of the current record by storage number (-1: the record
  // id) for the SQL engine. Without copy the value points into the record.
  void GetFieldValue(TTypedValue& value, std::int32_t fieldNo, bool copy);
  // GetFieldValue of a column of the projection (or of the storage field
  // of that number without one).
  void GetVisibleFieldValue(TTypedValue& value, std::int32_t column, bool copy);
  // Stores a value in the current record; with a projection, a storage
  // field outside it raises native error 9.
  void SetFieldValue(const TTypedValue& value, std::int32_t fieldNo);
  // Rows copied by import and restructure write the record-id column.
  bool AutoIncWriteEnabled() const { return autoIncWriteEnabled_; }
  void SetAutoIncWriteEnabled(bool value) { autoIncWriteEnabled_ = value; }

  // The SQL projection: the dataset's columns become the named table fields
  // (display names made unique with "_1", "_2", ...) and the dataset
  // reopens (a closed one opens first; the reopen runs only the core's cursor
  // steps); with storeOnly the lists are only kept for ReapplyVisibleFields.
  void SetVisibleFields(const rtl::TStringList& names, const rtl::TStringList& displayNames, bool storeOnly);
  void ReapplyVisibleFields();
  bool FieldMapActive() const { return fieldMapActive_; }
  const std::vector<std::int32_t>& FieldMap() const { return fieldMap_; }
  // The DISTINCT field list the record list applies; refreshes an active dataset.
  void SetDistinctFields(const std::string& text);
  const std::string& DistinctFields() const { return distinctFields_; }

  // The framework's BLOB access; a mode other than read on a read-only
  // dataset raises "Error in TUlvoDataset.CreateBlobStream - Dataset is read only!".
  std::unique_ptr<ds::TStream> CreateBlobStream(ds::TField& field, ds::TBlobStreamMode mode) override;
  // The field's null bit in the current record follows its cached value.
  void CloseBlob(ds::TField& field) override;
  // The cache slot of the field for the current record, loaded as the mode
  // needs; nullptr without a current record.
  ds::TStream* InternalCreateBLOBStream(ds::TField& field, ds::TBlobStreamMode mode);
  // Loads a slot from the table: the current record's value, or with direct
  // that of physical record recordNumber.
  void ReadBLOB(std::int32_t fieldIndex, bool direct, std::int32_t recordNumber);
  // Writes a slot to the table as the current record's value.
  void WriteBLOB(std::int32_t fieldIndex);
  void WriteAllBLOBs();
  // Frees the BLOB values of the current record in the table.
  void DeleteBLOBs();
  // Releases the BLOB cache streams.
  void FreeBlobCache();

  // editing (editing.cpp): writing records and keeping VisibleRecords in step.
  // Raises "Field '<name>' must have a value" for the first required
  // storage field that is null in the record.
  void CheckRequiredFields(const std::uint8_t* buffer);
  // Appends the record and inserts it at its place among the visible records.
  void AppendRecordInOrder(const std::uint8_t* buffer);
  // Rewrites the record at CurrentPos and moves or drops its entry.
  void ModifyRecordInOrder(const std::uint8_t* buffer);
  // Deletes the record at CurrentPos; the entry of the record the storage
  // moves into the freed number is renumbered.
  void DeleteRecordInOrder();
  // Whether the record passes every restriction of the dataset (with
  // withEvent also the OnFilterRecord handler).
  bool IsRecordVisible(const std::uint8_t* buffer, bool withEvent);
  // Whether VisibleRecords may hold fewer records than the index order.
  bool IsRecordListRestricted();
  // Whether the master link restricts the records: active with master
  // fields, the current index has a field for each, of a fitting type.
  bool IsMasterLinkActive();
  // Filtered with a Filter text that is not blank.
  bool IsFilterActive() const;
  // The SQL engine's insert without dataset events: BeginDirectInsert opens
  // a new record in a buffer of its own (state dsInsert), which every field
  // read and write uses until PostDirectInsert writes it (state dsBrowse)
  // or Cancel drops it.
  void BeginDirectInsert();
  void PostDirectInsert();
  bool DirectInsertOpen() const { return directInsert_; }

  // --- Master-detail link (master_link.cpp) ---
  // The master's data source, nullptr when none.
  ds::TDataSource* GetMasterSource() override;
  // A source whose dataset is this one or depends on it raises
  // "TUlvoDataSet.SetDataSource - Invalid DataSource"; the link keeps its source.
  void SetMasterSource(ds::TDataSource* value);
  // The master field names, separated by ";"; a change re-reads the fields.
  const std::string& MasterFields() const { return masterLink_->FieldNames(); }
  void SetMasterFields(const std::string& value) { masterLink_->SetFieldNames(value); }
  // The link to the master (made with the dataset, held until its end).
  TUlvoMasterDataLink& MasterLink() { return *masterLink_; }
  // The compiled master range (made on first use, options foNoPartialCompare).
  TSearchParser& RangeParser();
  // Compiles the master range from the current values of the master fields:
  // the i-th master field against the i-th field of the current index.
  void PrepareMasterRange(const std::vector<ds::TField*>& fields);
  // The link's events: the master moved or changed / the link ended.
  void MasterChanged(TUlvoMasterDataLink& link);
  void MasterDisabled(TUlvoMasterDataLink& link);
  // The range compiled again after the current index changed (OpenIndex).
  void RefreshMasterRange();

  // --- table maintenance (table_maintenance.cpp) ---
  const std::string& TableName() const { return tableName_; }
  void SetTableName(const std::string& value);
  // Settings of the tables this dataset creates; ignored while the table is open.
  void SetBLOBCompression(TCompressionLevel value);
  void SetBLOBBlockSize(std::int32_t value);
  // The open table's own settings, else the values set above.
  TCompressionLevel GetBLOBCompression() const;
  std::int32_t GetBLOBBlockSize() const;
  // Creates the table from FieldDefs, IndexDefs and the settings above,
  // replacing a table of that name that nobody uses.
  void InternalCreateTable();
  // Deletes the table's files.
  void InternalDeleteTable();
  // Renames the table's files; without force a table in use is refused.
  void InternalRenameTable(const std::string& newName, bool force);
  // Creates an in-memory table "@TABLE" + a random number of no existing
  // table, from FieldDefs and IndexDefs, without automatic indexes.
  void CreateTemporaryTable(std::int32_t cacheSize);
  // Deletes a table CreateTemporaryTable made (closing the dataset first).
  void DeleteTemporaryTable();
  // Made by CreateTemporaryTable: the table goes when the result is closed.
  bool DeleteOnClose() const { return deleteOnClose_; }
  // Writes an open in-memory table into its database's own store.
  void InternalSaveTable();
  // Replaces the table by the structure and rows of source's dataset;
  // false with the reasons in log when fields, indexes or rows were left out.
  bool InternalImportTable(ds::TDataSource* source, const ds::TIndexDefs* indexDefs, std::string& log);
  // Re-creates the table from StorageFieldDefs and StoredIndexDefs with these
  // settings, copying every row through a backup table; a failure leaves
  // the table as it was.
  void InternalRestructureTable(bool encrypted, const std::string& password, TCompressionLevel compression,
                                std::int32_t blockSize);
  // Index changes on the open table (the index definitions follow).
  void InternalAddIndex(const std::string& name, const std::string& fields, const std::string& caseInsFields,
                        const std::string& descFields, const ds::TIndexOptions& options);
  // An unsaved index under a fresh "$_IDX_" name, returned in name.
  void CreateTemporaryIndex(const std::string& fields, const std::string& descFields, std::string& name,
                            const std::string& caseInsFields);
  void InternalDeleteIndex(const std::string& name);
  // Whether the engine can create a field of this type (its SQL type table).
  static bool IsSupportedFieldType(std::uint8_t fieldType);

 protected:
  // --- Framework hooks (ulvo_dataset.cpp) ---
  std::vector<std::uint8_t> AllocRecordBuffer() override;
  void FreeRecordBuffer(std::vector<std::uint8_t>& buffer) override;
  void InternalInitRecord(ds::TRecordBuffer buffer) override;
  std::uint32_t GetRecordSize() override;
  void OpenCursor(bool infoQuery) override;
  void CloseCursor() override;
  void InternalOpen() override;
  void InternalClose() override;
  // The core's own cursor steps, bypassing a subclass's InternalOpen and
  // InternalClose: SetVisibleFields cycles an open dataset's cursor with
  // them, so a dataset whose open runs work of its own does not run it again.
  void CallInternalOpen() { TUlvoDataset::InternalOpen(); }
  // The core's cursor open showing only the named fields (SetVisibleFields'
  // projection made before the fields, so no reopening cycle is needed): for
  // a subclass whose open ends with a projection of its table.
  void InternalOpenProjected(const rtl::TStringList& names, const rtl::TStringList& displayNames);
  void CallInternalClose() { TUlvoDataset::InternalClose(); }
  // The fields are bound by the dataset's owner, not by the cursor steps.
  void SetFieldsBoundExternally(bool value) { fieldsBoundExternally_ = value; }
  // The table goes with the dataset's close (DeleteTemporaryTable).
  void SetDeleteOnClose(bool value) { deleteOnClose_ = value; }
  bool IsCursorOpen() override { return tableOpen_; }
  void InternalInitFieldDefs() override;
  void InternalHandleException() override;
  int GetRecordCount() override;
  int GetRecNo() override;
  void SetRecNo(int value) override;
  bool GetCanModify() override { return !readOnly_; }
  // Stores the flag; on an active dataset compiles the filter (when
  // switched on), rebuilds the visible records and goes to the first.
  void SetFiltered(bool value) override;
  // Editing (editing.cpp).
  void InternalAddRecord(ds::TRecordBuffer buffer, bool append) override;
  void InternalDelete() override;

  // --- Framework hooks (record_order.cpp, index_list.cpp) ---
  ds::TGetResult GetRecord(ds::TRecordBuffer buffer, ds::TGetMode mode, bool doCheck) override;
  void InternalFirst() override;
  void InternalLast() override;
  void InternalSetToRecord(ds::TRecordBuffer buffer) override;
  void UpdateIndexDefs() override;

  // --- field data, bookmarks, projection, BLOB stream: framework hooks ---
  void GetBookmarkData(ds::TRecordBuffer buffer, std::uint8_t* data) override;
  void SetBookmarkData(ds::TRecordBuffer buffer, const std::uint8_t* data) override;
  ds::TBookmarkFlag GetBookmarkFlag(ds::TRecordBuffer buffer) override;
  void SetBookmarkFlag(ds::TRecordBuffer buffer, ds::TBookmarkFlag flag) override;
  void InternalGotoBookmark(const std::uint8_t* data) override;
  // Zero-fills the calculated-fields area of a record buffer.
  void ClearCalcFields(ds::TRecordBuffer buffer) override;
  // editing (editing.cpp)
  using ds::TDataSet::CheckRequiredFields;
  void InternalInsert() override;
  void InternalCancel() override;
  void InternalPost() override;
  void InternalRefresh() override;

  // --- Master-detail link: framework hooks (master_link.cpp) ---
  // A new record of a detail takes the master's key values before OnNewRecord.
  void DoOnNewRecord() override;

  // --- table maintenance: framework hooks ---

  // --- Key search: framework hook (key_search.cpp) ---
  // Steps through the Filter text's matches (or plainly without one).
  bool FindRecord(bool restart, bool goForward) override;

 private:
  friend class TUlvoBlobStream;

  // Database flags.
  TUlvoDatabase& GetDatabase();
  void CheckDBSessionName();
  // Default fields for every definition but BCD (no framework class).
  void CreateDefaultFields();
  void ApplyIndexSelection();
  // GetRecord without re-locating the current record (RefreshActiveRecord).
  ds::TGetResult FetchRecord(ds::TRecordBuffer buffer, ds::TGetMode mode, bool doCheck, bool relocate);
  // The record id stored in a buffer.
  std::int32_t RecordIdOf(const std::uint8_t* buffer) const;
  // Raises the "no table was opened." text of a routine when closed.
  void CheckTableOpen(const char* routine) const;
  // First and last position of the key range in the current index's order.
  void KeyRangeBounds(std::int32_t& first, std::int32_t& last);
  class TSearchTableLink;  // the open table as the search parser sees it
  // A search parser's view of the open table; routine names the user in the
  // "no table was opened." text.
  std::unique_ptr<ISearchTable> MakeSearchTable(const char* routine) const;

  // Members, in the order of the dataset's design.
  std::int32_t recordSize_ = 0;                 // size of a record buffer
  bool fieldsBoundExternally_ = false;          // the SQL engine binds the fields
  bool fieldMapActive_ = false;                 // FieldMap applies
  std::vector<std::int32_t> fieldMap_;          // visible field number -> storage number
  TUlvoDatabaseManager* databaseManager_ = nullptr;  // while the database is held
  std::int32_t changeStamp_ = 0;                // change counter at the last rebuild
  std::vector<TBlobCacheSlot> blobCache_;       // one slot per storage field; BLOB tables only
  bool sqlAttached_ = false;                    // the SQL engine attached the table itself
  std::int32_t recordListUpdateCount_ = 0;      // rebuilds deferred while above 0
  std::string sessionName_;
  std::uint16_t dbFlags_ = 0;                   // database flags 0 .. 15
  TUlvoDatabase* database_ = nullptr;
  std::int32_t lastBookmark_ = -1;              // record id GetRecord re-finds, -1 none
  std::string tableName_;
  std::shared_ptr<TUlvoDataManager> dataManager_;  // the table's storage while open
  std::int32_t cacheSize_ = 1000;
  std::vector<TKeyBuffer> keyBuffers_;          // kKeyBufferCount while open
  bool rangeActive_ = false;
  // Physical record numbers in visible order; while listDeferred_ the list
  // is deferredIndex_'s order as it stands: reads go to the order
  // (VisibleAt), and the first write to the list or the table through this
  // dataset copies it (Visible), so an open that is restricted, walked or
  // closed again never copies it.
  mutable std::vector<std::int32_t> visibleRecords_;
  mutable bool listDeferred_ = false;
  std::int32_t deferredIndex_ = 0;              // the index whose order a deferred list is
  bool listBuilt_ = false;                      // built once since the table opened
  std::string databaseName_;
  std::string databaseFileName_;
  std::int32_t currentPos_ = -1;                // position in visibleRecords_, -1 none
  bool tableOpen_ = false;
  bool indexesReady_ = false;
  std::int32_t currentIndex_ = 0;               // position in the table's index list
  bool encryptedValue_ = false;
  std::string password_;                        // memory only; never in a text or a log
  ds::TIndexDefs storedIndexDefs_{this};        // non-automatic indexes as stored
  ds::TFieldDefs storageFieldDefs_{this};       // the table's fields with storage types
  std::string indexName_;
  std::string indexFieldNames_;
  bool updateIndexDefsOnOpen_ = true;
  bool exclusive_ = false;
  bool appendingFlag_ = false;
  bool editingFlag_ = false;                    // the second editing flag
  bool inMemory_ = false;
  bool autoIndexes_ = false;
  bool temporary_ = false;
  bool deleteOnClose_ = false;
  std::int32_t blobBlockSize_ = 512;
  TCompressionLevel blobCompression_ = clNone;
  bool readOnly_ = false;
  bool cacheDisabled_ = false;
  bool silentProgress_ = false;
  bool refreshingActive_ = false;               // RefreshActiveRecord runs
  bool progressControlsDisabled_ = false;       // DoBuildIndexesProgress disabled the controls
  bool openTableTookFlag_ = false;              // OpenTable took flag 0 itself; CloseTable releases it
  bool coreCursorCycle_ = false;                // OpenCursor/CloseCursor run only the core's steps
  std::unique_ptr<ISearchTable> searchTable_;   // with filterParser_
  std::unique_ptr<TSearchParser> filterParser_; // the compiled Filter
  IRowFilter* sqlFilter_ = nullptr;             // the SQL filter, not owned
  std::int32_t evaluatingRecNo_ = -1;           // record the SQL filter reads, -1 none
  std::int32_t firstRow_ = -1;                  // row limit: first matching row taken, from 1
  std::int32_t maxRows_ = -1;                   // row limit: most rows taken
  std::int64_t rebuildCount_ = 0;               // RebuildRecordList runs, for tests

  // --- field data, bookmarks, projection, BLOB stream: private members ---
  // The null bit of storage field fieldNo in a record.
  bool FieldIsNull(const std::uint8_t* record, std::int32_t fieldNo) const;
  void SetFieldNull(std::uint8_t* record, std::int32_t fieldNo, bool isNull) const;
  // The cache slot number of a framework BLOB field (FieldMap applied), -1 when none.
  std::int32_t BlobSlotIndex(const ds::TField& field) const;
  // The stream of cache slot slotNo for the current record, loaded as the
  // mode needs (InternalCreateBLOBStream after the field is resolved).
  ds::TStream* OpenBlobSlot(std::int32_t slotNo, ds::TBlobStreamMode mode);
  // The framework field that shows storage field fieldNo, nullptr when none.
  ds::TField* FieldOfStorageNo(std::int32_t fieldNo);
  // The field definitions and FieldMap of the projection (the table open).
  void ProjectFieldDefs(const rtl::TStringList& names, const rtl::TStringList& displayNames);
  // Raises native error code (7, 8, 9, ...) with the table name (and n).
  [[noreturn]] void RaiseNative(std::int32_t code) const;
  [[noreturn]] void RaiseNative(std::int32_t code, std::int32_t n) const;

  std::string visibleFieldNames_;     // SetVisibleFields' lists as text, kept
  std::string visibleDisplayNames_;   // for ReapplyVisibleFields
  std::string distinctFields_;        // DISTINCT field list
  std::int32_t distinctIndex_ = -1;   // index chosen for it, -1 none
  bool autoIncWriteEnabled_ = false;  // SetFieldData writes the record id

  // editing (editing.cpp)
  // Raises the key violation of InternalPost (post) or InternalAddRecord
  // for the first unique (with post also primary) index holding the
  // record's key in another record (for a new record: in any record); a
  // new record of a post colliding on the record-id index takes the next
  // id instead.
  void CheckUniqueKeys(std::uint8_t* buffer, bool post);
  // Writes the cached BLOB values to physical record recNo (null bits in buffer follow).
  void WriteBlobCacheTo(std::uint8_t* buffer, std::int32_t recNo);
  // Two records in the current index's order: the key (tolerant), then the
  // record id as the storage's orders break ties, so the list kept in step
  // equals a rebuild.
  std::int32_t CompareInVisibleOrder(const std::uint8_t* a, const std::uint8_t* b);
  // Position in VisibleRecords where the record belongs in the current
  // index (its own position or the insertion point).
  std::int32_t VisiblePlaceOf(const std::uint8_t* buffer);
  // Whether the record in buffer, written at visible position `position`,
  // still sorts between its neighbours there.
  bool KeepsVisiblePlace(const std::uint8_t* buffer, std::int32_t position);
  // IsRecordVisible for a stored record whose physical number is known
  // (recNo -1: found by the buffer's record id when the SQL filter needs it).
  bool IsRecordVisible(const std::uint8_t* buffer, bool withEvent, std::int32_t recNo);
  // The records the SQL filter can accept, in the order of the index led by
  // most of its "column = constant" conjuncts (its key range); false when no
  // index serves them and every record has to be evaluated.
  // orderedBy: that index.
  bool SqlFilterCandidates(std::vector<std::int32_t>& candidates, std::int32_t& orderedBy);
  // The visible records, copied from the index order first when deferred;
  // every write to the list or to the table through this dataset comes after it.
  std::vector<std::int32_t>& Visible() {
    if (listDeferred_) MaterializeRecordList();
    return visibleRecords_;
  }
  // The physical number at a visible position (0 <= position <
  // VisibleCount()), read from the index order while the list is deferred.
  std::int32_t VisibleAt(std::int32_t position) const {
    return listDeferred_ ? DeferredAt(position) : visibleRecords_[static_cast<std::size_t>(position)];
  }
  std::int32_t DeferredAt(std::int32_t position) const;
  void MaterializeRecordList() const;
  // RebuildRecordList's SQL-filter case without a match set: only the
  // candidates are read, and the list is built from those that pass.
  void RebuildFromCandidates(const std::vector<std::int32_t>& candidates, std::int32_t orderedBy, std::int32_t remembered);
  // The list from matches in the current index's order, cut by the row
  // limit; the cursor returns to remembered (a physical number, -1 none).
  void TakeVisible(const std::vector<std::int32_t>& matches, std::int32_t remembered);
  // The SQL filter's verdict on the record being evaluated (null is false);
  // a value that is not Boolean raises nativeError.
  bool SqlFilterAccepts(std::int32_t nativeError);
  // After a write that left no visible record: LastBookmark := -1.
  void ForgetUnreachableBookmark();
  bool findMatchesStale_ = false;  // FindNext/FindPrior rebuild their matches
  std::vector<std::uint8_t> tempBuffer_;      // the direct insert's record
  bool directInsert_ = false;                 // a direct insert is open
  std::uint8_t* evaluatingBuffer_ = nullptr;  // record IsRecordVisible's SQL filter reads
  // A copy of stored record EvaluatingRecNo() for the field reads of a
  // rebuild's SQL filter (field_data.cpp); copied once per record.
  const std::uint8_t* EvaluatedRecord();
  std::vector<std::uint8_t> evaluatedRecord_;
  std::int32_t evaluatedRecNo_ = -1;          // record evaluatedRecord_ holds, -1 none

  // --- Master-detail link: private members (master_link.cpp) ---
  // The master value into a detail index field (LargeInt as 64-bit).
  static void CopyMasterValue(ds::TField& master, ds::TField& detail);
  std::unique_ptr<TUlvoMasterDataLink> MakeMasterLink();
  std::unique_ptr<ISearchTable> rangeTable_;      // with rangeParser_
  std::unique_ptr<TSearchParser> rangeParser_;    // the compiled master range
  std::unique_ptr<TUlvoMasterDataLink> masterLink_ = MakeMasterLink();

  // --- table maintenance: private members ---

  // GetIndexField without the errors (index_list.cpp): nullptr when the
  // position or the field is missing.
  ds::TField* FindIndexField(std::int32_t i);

  // --- Key buffers and key search: private members (key_buffers.cpp, key_search.cpp) ---
  // The record of the key buffer being edited in dsSetKey, nullptr when none.
  std::uint8_t* KeyEditRecord();
  // FindMatches rebuilt from the compiled find condition.
  void BuildFindMatches();
  std::int32_t keyEditIndex_ = -1;              // key buffer dsSetKey edits, -1 none
  bool bdeLikeFilter_ = false;
  std::unique_ptr<ISearchTable> keyTable_;      // with keyParser_
  std::unique_ptr<TSearchParser> keyParser_;    // the compiled find condition
  std::vector<std::int32_t> findMatches_;       // matching physical record numbers, visible order
  std::int32_t findMatchPos_ = -1;              // index in findMatches_ of the last one found
  std::int32_t findMatchesStamp_ = 0;           // the storage's change counter when built
};

}  // namespace db

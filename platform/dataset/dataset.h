// TDataSet: the dataset framework's cursor over records. Public operations
// carry the algorithms (open, navigate, edit, post, events, links); a
// subclass supplies storage through the protected virtual hooks.
//
// The window holds one record: buffer 0 is the active record, buffer 1 the
// spare that Insert/Append fill (it keeps the old record meanwhile), and a
// calculated-fields area belongs to each buffer. `currentRecord_` says
// whether the subclass's cursor stands on the active record (0) or
// somewhere else (-1); UpdateCursorPos puts it back through the buffer's
// bookmark flag. Code that needs many rows walks them with ForEachRecord.
#pragma once
#include <array>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dataset/component.h"
#include "dataset/db_common.h"
#include "dataset/field.h"
#include "dataset/field_defs.h"
#include "dataset/stream.h"
#include "rtl/variant.h"

namespace ds {

class TDataSource;
class TParams;

class TDataSet : public TComponent {
 public:
  using TDataSetNotifyEvent = std::function<void(TDataSet&)>;
  // The failure and the action to take, daFail when the handler leaves it.
  using TDataSetErrorEvent = std::function<void(TDataSet&, const rtl::Exception&, TDataAction&)>;
  // Clearing `accept` hides the record being read.
  using TFilterRecordEvent = std::function<void(TDataSet&, bool& accept)>;

  explicit TDataSet(TComponent* owner = nullptr);
  // A subclass closes the dataset in its own destructor (the hooks are its).
  ~TDataSet() override;
  std::string ClassName() const override { return "TDataSet"; }

  // Opening and state.
  // Open; false while opening.
  bool Active() const { return state_ != dsInactive && state_ != dsOpening; }
  // Opens (BeforeOpen, AfterOpen, then AfterScroll unless empty) or closes
  // (BeforeClose, AfterClose); the same value does nothing. A failed open leaves
  // the dataset closed. Closing drops an edit or insert unposted, without Cancel.
  void SetActive(bool value);
  void Open() { SetActive(true); }
  void Close() { SetActive(false); }
  // dsInactive while closed.
  TDataSetState State() const { return state_; }
  // Bof: after Open or First, or a move backwards that hit the first record.
  // Eof: after Last, or a move forwards that hit the last record; both while empty.
  bool Bof() const { return bof_; }
  bool Eof() const { return eof_; }
  // No current record (none passes the filter) and not inserting.
  bool IsEmpty() const { return recordCount_ == 0 && state_ != dsInsert; }
  // The subclass's count (GetRecordCount), -1 when it cannot tell; raises when closed.
  int RecordCount();
  // The current record's number from 1 as the subclass counts (-1: unknown);
  // the setter moves there if the subclass can (the base ignores it). Both raise when closed.
  int RecNo();
  void RecNo(int value);
  // A data field changed since the state last changed (Edit, Insert, Post ...).
  bool Modified() const { return modified_; }
  void SetModified(bool value) { modified_ = value; }
  // False for a read-only dataset.
  bool CanModify() { return GetCanModify(); }

  // Navigation; each first posts a modified record or cancels an unmodified one.
  // First sets Bof, Last sets Eof (and the other one too when empty).
  void First();
  void Last();
  // MoveBy(1) and MoveBy(-1).
  void Next() { MoveBy(1); }
  void Prior() { MoveBy(-1); }
  // Moves up to `distance` records (negative: backwards) and returns the signed
  // count moved; hitting an end sets Eof or Bof. At that end already, or for 0,
  // it moves nothing and fires no scroll events.
  int MoveBy(int distance);
  // Re-reads the storage (InternalRefresh) and the current record; if that is
  // gone, the next, else the prior one. BeforeRefresh and AfterRefresh around it.
  void Refresh();

  // Editing.
  // Starts editing the current record (OnEditError may retry); nothing while
  // editing or inserting; on an empty dataset it starts Insert instead. Raises
  // when closed or read-only.
  void Edit();
  // A new record before the current one (Insert) or at the end (Append), with
  // OnNewRecord's defaults; those do not count as Modified, so CheckBrowseMode
  // cancels a new record nobody changed. Raise when closed or read-only.
  void Insert();
  void Append();
  // Adds and stores a record at once, at the end or before the current one:
  // values go to the fields in order (Null or Empty clears one, extra values are
  // ignored). No OnNewRecord, BeforePost or AfterPost; ends in dsBrowse.
  void AppendRecord(const std::vector<rtl::Variant>& values) { AddRecord(values, true); }
  void InsertRecord(const std::vector<rtl::Variant>& values) { AddRecord(values, false); }
  // Stores the edited or inserted record (InternalPost; OnPostError may retry)
  // and returns to dsBrowse. Raises SNotEditing outside dsEdit, dsInsert and
  // dsSetKey; in dsSetKey it only collects the controls' pending values.
  virtual void Post();
  // Drops the edit or insert and re-reads the record; nothing in other states.
  void Cancel();
  // Deletes the current record (OnDeleteError may retry); while inserting it
  // cancels the insert instead. Raises when closed, empty or read-only.
  void Delete();

  // Fields.
  // The fields in their order.
  TFields& Fields() { return fields_; }
  // By name ignoring case: FieldByName raises SFieldNotFound, FindField gives nullptr.
  TField& FieldByName(std::string_view name) { return fields_.FieldByName(name); }
  TField* FindField(std::string_view name) { return fields_.FindField(name); }
  // The definitions of the stored fields and of the indexes.
  TFieldDefs& FieldDefs() { return fieldDefs_; }
  TIndexDefs& IndexDefs() { return indexDefs_; }
  // The fields of a ';'-separated list in its order; an unknown name raises
  // SFieldNotFound, an empty list gives none.
  std::vector<TField*> GetFieldList(std::string_view fieldNames);

  // Bookmarks (an empty bookmark stands for none).
  // The same as GetBookmark and GotoBookmark.
  TBookmark Bookmark() { return GetBookmark(); }
  void SetBookmark(const TBookmark& bookmark) { GotoBookmark(bookmark); }
  // The current record's bookmark; empty without a record, outside dsBrowse and
  // dsEdit, or on a record not yet posted. Raises when closed.
  TBookmark GetBookmark();
  // Posts or cancels, then moves to the bookmarked record; an empty bookmark does
  // nothing, one of the wrong size or of a record gone raises SRecordNotFound.
  void GotoBookmark(const TBookmark& bookmark);
  // Empties the bookmark.
  void FreeBookmark(TBookmark& bookmark) { bookmark.clear(); }
  // -1, 0 or 1 by record order. Here: by bytes; an empty bookmark sorts after any
  // other, two empty ones are equal.
  virtual int CompareBookmarks(const TBookmark& a, const TBookmark& b);
  // The bookmark still names a record; always false here.
  virtual bool BookmarkValid(const TBookmark& bookmark);

  // Filtering and searching.
  // The filter text; only stored here, a subclass applies it while Filtered.
  const std::string& Filter() const { return filter_; }
  void SetFilter(std::string text) { filter_ = std::move(text); }
  // Whether the filter text and OnFilterRecord hide records.
  bool Filtered() const { return filtered_; }
  void Filtered(bool value) { SetFiltered(value); }
  // How the filter text compares (see TFilterOption).
  TFilterOptions FilterOptions;
  // Move to the first, next, prior or last record the filter accepts, also
  // while Filtered is off; they return and set Found. The base finds nothing.
  bool FindFirst() { return FindRecord(true, true); }
  bool FindNext() { return FindRecord(false, true); }
  bool FindPrior() { return FindRecord(false, false); }
  bool FindLast() { return FindRecord(true, false); }
  // The last Find... call found a record.
  bool Found() const { return found_; }
  // Moves to the first record whose ';'-separated `keyFields` hold `keyValues`;
  // false (staying put) if none. The base finds nothing.
  virtual bool Locate(std::string_view keyFields, const std::vector<rtl::Variant>& keyValues,
                      TLocateOptions options);
  // The value of the one result field of the first matching record; Null if none.
  // The current record stays; the base gives Null.
  virtual rtl::Variant Lookup(std::string_view keyFields, const std::vector<rtl::Variant>& keyValues,
                              std::string_view resultFields);

  // Recompute calculated fields on every field change while editing
  // (otherwise only when a record is fetched).
  bool AutoCalcFields = true;

  // Data-aware controls.
  // DisableControls holds back data events to the sources (all but
  // deCheckBrowseMode and deUpdateRecord) until the matching EnableControls;
  // calls nest. The last EnableControls sends deUpdateState if the state changed
  // and deDataSetChange if the dataset was and is open; extra ones do nothing.
  void DisableControls();
  void EnableControls();
  // Inside DisableControls or a temporary state (SetTempState).
  bool ControlsDisabled() const { return disableCount_ > 0; }

  // Services also used by links and helpers.
  // CheckActive raises SDataSetClosed when closed, CheckInactive SDataSetOpen when open.
  void CheckActive() const;
  void CheckInactive() const;
  // Raises when closed; ends an edit or insert: Post when Modified, else Cancel
  // (dsSetKey: Post).
  void CheckBrowseMode();
  // Asks the links for their pending values (deUpdateRecord); raises SNotEditing
  // outside dsEdit, dsInsert and dsSetKey.
  void UpdateRecord();
  // Puts the subclass's cursor back on the active record, if there is one.
  void UpdateCursorPos();
  // Notes that the subclass's cursor has left the active record.
  void CursorPosChanged() { currentRecord_ = -1; }
  // Re-reads the active record at the cursor and sends deDataSetChange. With
  // rmExact it must be there (else SRecordNotFound); without, the next, then the
  // prior record, else none. rmCenter changes nothing: the window holds one record.
  void Resync(TResyncModes mode);
  // Sends an event to the sources (held back while controls are disabled, see
  // DisableControls). deFieldChange of a data or internal-calc field sets
  // Modified; of a data field it recalculates with AutoCalcFields.
  void DataEvent(TDataEvent event, TField* field = nullptr, int info = 0);
  // True when `source` leads, through master sources, back to this dataset.
  // A chain of 1000 steps or more counts as leading back.
  bool IsLinkedTo(const TDataSource* source) const;
  // The source a detail dataset follows; nullptr here.
  virtual TDataSource* GetMasterSource() { return nullptr; }

  // The framework's store of calculated and lookup fields (a flag byte and
  // the native form per field, one area per record buffer); GetFieldData and
  // SetFieldData of a subclass that keeps no such area of its own use these.
  bool GetCalcFieldData(const TField& field, void* buffer);
  // GetCalcFieldData: false for null or no current record (`buffer` nullptr: ask
  // for null only). SetCalcFieldData: nullptr stores null; raises SNotEditing
  // outside dsCalcFields, dsEdit and dsInsert; outside dsCalcFields sends deFieldChange.
  void SetCalcFieldData(TField& field, const void* buffer);
  // Called by TDataSource: joins (once) or leaves the sources that hear DataEvent.
  void AddDataSource(TDataSource* source);
  void RemoveDataSource(TDataSource* source);
  // Adds a field to Fields that the dataset owns (freed by DestroyFields or with
  // the dataset); raises while open.
  void AddOwnedField(std::unique_ptr<TField> field);

  // Field data in native form (see field.h), for every field kind; hooks of the subclass.
  virtual bool GetFieldData(TField& field, void* buffer) = 0;
  // GetFieldData: false for null (`buffer` nullptr: ask for null only);
  // SetFieldData: nullptr stores null.
  virtual void SetFieldData(TField& field, const void* buffer) = 0;
  // A stream over the BLOB field's value in the current record; nullptr here,
  // so the field reads empty and its writes are dropped.
  virtual std::unique_ptr<TStream> CreateBlobStream(TField& field, TBlobStreamMode mode);
  // Called for every BLOB field when an edit is cancelled.
  virtual void CloseBlob(TField&) {}
  // The field belongs to the current index; false here.
  virtual bool GetIsIndexField(TField&) { return false; }

  // Provider operations (answered as a dataset without SQL or transactions).
  // No statement runs (0 rows, no result set), names are quoted with '"', an
  // update failure passes on unchanged, and PSUpdateRecord answers false (not
  // applied, the caller applies the update itself).
  virtual void PSEndTransaction(bool) {}
  virtual int PSExecuteStatement(std::string_view sql, const TParams& params,
                                 std::unique_ptr<TDataSet>* resultSet);
  virtual std::vector<std::pair<std::string, rtl::Variant>> PSGetAttributes() { return {}; }
  virtual std::string PSGetQuoteChar() { return "\""; }
  virtual std::exception_ptr PSGetUpdateException(std::exception_ptr e, std::exception_ptr) { return e; }
  virtual bool PSInTransaction() { return false; }
  virtual bool PSIsSQLBased() { return false; }
  virtual bool PSIsSQLSupported() { return false; }
  virtual void PSReset() {}
  virtual void PSStartTransaction() {}
  virtual bool PSUpdateRecord(TUpdateKind, TDataSet&) { return false; }
  // Command-based providers (queries) answer these; a plain dataset has no command.
  // PSExecute raises SProviderExecuteNotSupported; the others answer none.
  virtual void PSExecute();
  virtual std::unique_ptr<TIndexDef> PSGetDefaultOrder() { return nullptr; }
  virtual TParams* PSGetParams() { return nullptr; }
  virtual std::string PSGetTableName() { return {}; }
  virtual void PSSetCommandText(std::string_view) {}
  virtual void PSSetParams(const TParams&) {}
  // The key fields, ';'-separated: here the fields flagged pfInKey, in field order.
  virtual std::string PSGetKeyFields();
  // The index definitions of any of those types (all with none); none here.
  virtual std::vector<TIndexDef> PSGetIndexDefs(TIndexOptions) { return {}; }

  // Where InternalHandleException sends a failure (default: rethrow it).
  std::function<void(std::exception_ptr)> ExceptionHandler;

  // Events.
  // Raising in a Before... event stops the operation. OnCalcFields sets the
  // calculated fields (in dsCalcFields); OnNewRecord sets a new record's defaults;
  // OnFilterRecord hides records while Filtered; the error events choose after a
  // failed Edit, Post or Delete: daFail raises it, daAbort raises EAbort,
  // daRetry runs the step again.
  TDataSetNotifyEvent BeforeOpen, AfterOpen, BeforeClose, AfterClose, BeforeInsert, AfterInsert,
      BeforeEdit, AfterEdit, BeforePost, AfterPost, BeforeCancel, AfterCancel, BeforeDelete,
      AfterDelete, BeforeRefresh, AfterRefresh, BeforeScroll, AfterScroll, OnCalcFields,
      OnNewRecord;
  TFilterRecordEvent OnFilterRecord;
  TDataSetErrorEvent OnEditError, OnPostError, OnDeleteError;

 protected:
  // Record buffers.
  // A zeroed buffer of GetRecordSize() bytes (at least one); FreeRecordBuffer empties it.
  virtual std::vector<std::uint8_t> AllocRecordBuffer();
  virtual void FreeRecordBuffer(std::vector<std::uint8_t>& buffer) { buffer.clear(); }
  // Makes `buffer` an empty record (all null).
  virtual void InternalInitRecord(TRecordBuffer buffer) = 0;
  // Bytes of a record buffer.
  virtual std::uint32_t GetRecordSize() = 0;
  // Reads the record at, after or before the cursor into `buffer` and moves the
  // cursor there: grBOF or grEOF past an end, grError when the current record is
  // gone. doCheck false asks for no error to be raised.
  virtual TGetResult GetRecord(TRecordBuffer buffer, TGetMode mode, bool doCheck) = 0;
  // Cursor.
  // Here they call InternalOpen and InternalClose; infoQuery (definitions only) is ignored.
  virtual void OpenCursor(bool infoQuery);
  virtual void CloseCursor();
  // Open the storage and make and bind the fields; close it and unbind them.
  // IsCursorOpen: between the two.
  virtual void InternalOpen() = 0;
  virtual void InternalClose() = 0;
  virtual bool IsCursorOpen() = 0;
  // Fills FieldDefs from the storage.
  virtual void InternalInitFieldDefs() = 0;
  // Hands the exception being handled to ExceptionHandler, or rethrows it.
  // For catch blocks: outside one the handler gets a null pointer.
  virtual void InternalHandleException();
  // Put the cursor before the first or after the last record.
  virtual void InternalFirst() = 0;
  virtual void InternalLast() = 0;
  // Puts the cursor on the record `buffer` holds.
  virtual void InternalSetToRecord(TRecordBuffer buffer) = 0;
  // Bookmarks: BookmarkSize() bytes of bookmark data per record buffer.
  virtual void GetBookmarkData(TRecordBuffer buffer, std::uint8_t* data) = 0;
  virtual void SetBookmarkData(TRecordBuffer buffer, const std::uint8_t* data) = 0;
  virtual TBookmarkFlag GetBookmarkFlag(TRecordBuffer buffer) = 0;
  virtual void SetBookmarkFlag(TRecordBuffer buffer, TBookmarkFlag flag) = 0;
  // Puts the cursor on the bookmarked record.
  virtual void InternalGotoBookmark(const std::uint8_t* data) = 0;
  // Editing.
  // A new record starts; its buffer is initialised and flagged already.
  virtual void InternalInsert() {}
  // Stores `buffer` as a new record, at the end or at the cursor.
  virtual void InternalAddRecord(TRecordBuffer buffer, bool append) = 0;
  // Editing of the current record starts.
  virtual void InternalEdit() {}
  // A subclass stores the record after calling this (CheckRequiredFields).
  virtual void InternalPost();  // checks required fields
  // The edit or insert is dropped.
  virtual void InternalCancel() {}
  // Deletes the current record.
  virtual void InternalDelete() = 0;
  // Re-reads the storage.
  virtual void InternalRefresh() {}
  // False for a read-only dataset.
  virtual bool GetCanModify() { return true; }
  // Sets the calculated fields of `buffer` to null.
  virtual void ClearCalcFields(TRecordBuffer buffer);
  // The record count, the current record's number from 1 and the move to a
  // number: -1 (unknown), -1 and ignored here.
  virtual int GetRecordCount() { return -1; }
  virtual int GetRecNo() { return -1; }
  virtual void SetRecNo(int) {}
  // The Find... search from the first or last record (restart) or the next one
  // in that direction; sets Found. Finds nothing here.
  virtual bool FindRecord(bool restart, bool goForward);
  // Fills IndexDefs; nothing here.
  virtual void UpdateIndexDefs() {}
  // Stores the flag; a subclass re-reads its records.
  virtual void SetFiltered(bool value);
  // The scroll and new-record events; a subclass may add its own steps.
  virtual void DoBeforeScroll() { DoEvent(BeforeScroll); }
  virtual void DoAfterScroll() { DoEvent(AfterScroll); }
  virtual void DoOnNewRecord() { DoEvent(OnNewRecord); }

  // Services for subclasses.
  // Calls the event if one is set.
  void DoEvent(const TDataSetNotifyEvent& event) {
    if (event) event(*this);
  }
  // Changes the state, clears Modified and sends deUpdateState; the same state does nothing.
  void SetState(TDataSetState value);
  // Switches for a moment (calculating, filtering, reading old values) to a state
  // whose field access uses `buffer`, controls disabled; returns the state that
  // RestoreState takes back.
  TDataSetState SetTempState(TDataSetState value, TRecordBuffer buffer = nullptr);
  void RestoreState(TDataSetState value);
  // The active record's buffer; nullptr while closed.
  TRecordBuffer ActiveBuffer() { return buffers_[0].empty() ? nullptr : buffers_[0].data(); }
  // The buffer field access works on in the current state (nullptr if none).
  TRecordBuffer ActiveRecordBuffer();
  // The buffer being calculated in dsCalcFields; nullptr in other states.
  TRecordBuffer CalcBuffer() { return state_ == dsCalcFields ? tempBuffer_ : nullptr; }
  // 0 when the subclass's cursor is on the active record, -1 otherwise.
  int CurrentRecord() const { return currentRecord_; }
  // Recalculates the calculated fields of `buffer`: clears them, then OnCalcFields
  // in dsCalcFields; Modified is kept. Nothing without calculated fields.
  void GetCalcFields(TRecordBuffer buffer);
  // A field per definition that has none of its name yet, owned by the dataset.
  void CreateFields();
  // true: binds each data field to the definition of its name (SFieldNotFound;
  // SFieldTypeMismatch when the base kinds differ) and lays out the
  // calculated-fields area; false: unbinds the data fields (FieldNo 0).
  void BindFields(bool binding);
  // Frees the fields the dataset owns (CreateFields, AddOwnedField).
  void DestroyFields();
  // The dataset had no fields when opened, so they come from the definitions.
  bool DefaultFields() const { return defaultFields_; }
  // Bytes of a calculated-fields area: a flag byte and the native form per non-data field.
  int CalcFieldsSize() const { return calcFieldsSize_; }
  // Bytes of a bookmark; the subclass sets it when it opens.
  int BookmarkSize() const { return bookmarkSize_; }
  void SetBookmarkSize(int size) { bookmarkSize_ = size; }
  // Sets what Found answers.
  void SetFound(bool value) { found_ = value; }
  // Raises SFieldRequired for the first required data field that is null and not ReadOnly.
  void CheckRequiredFields();
  // Raises SDataSetReadOnly when GetCanModify says no.
  void CheckCanModify();
  // Refills FieldDefs through InternalInitFieldDefs; nothing while open.
  void InitFieldDefs();
  // Runs `operation` until it succeeds or the error event gives up.
  // The cursor is put back before each try; EAbort and exceptions that are no
  // rtl::Exception pass straight through.
  void CheckOperation(const std::function<void()>& operation, const TDataSetErrorEvent& errorEvent);
  // Moves to an arbitrary cursor position chosen by the subclass, with events.
  // Posts or cancels first; the position must hold a record (else SRecordNotFound).
  void ScrollTo(const std::function<void()>& position);

 private:
  friend class TFieldDefs;
  friend class TIndexDefs;
  void ClearBuffers();
  void FreeBuffers();
  void SetCurrentRecord();
  bool GetNextRecord();
  bool GetPriorRecord();
  bool FetchInto(TGetMode mode, bool doCheck);
  void PrepareInsertBuffer(bool append);
  void BeginInsert(bool atEnd);
  void AddRecord(const std::vector<rtl::Variant>& values, bool append);
  std::vector<std::uint8_t>* CalcAreaFor(TRecordBuffer buffer);

  TDataSetState state_ = dsInactive;
  bool bof_ = true;
  bool eof_ = true;
  bool modified_ = false;
  bool found_ = false;
  bool filtered_ = false;
  bool defaultFields_ = false;
  int recordCount_ = 0;     // records in the window: 0 or 1
  int currentRecord_ = -1;  // 0: the cursor is on the active record
  int disableCount_ = 0;
  TDataSetState disableState_ = dsInactive;
  int calcFieldsSize_ = 0;
  int bookmarkSize_ = 0;
  TRecordBuffer tempBuffer_ = nullptr;
  std::string filter_;
  std::array<std::vector<std::uint8_t>, 2> buffers_;
  std::array<std::vector<std::uint8_t>, 3> calcAreas_;  // per buffer; [2] for any other
  TFields fields_;
  TFieldDefs fieldDefs_;
  TIndexDefs indexDefs_;
  std::vector<std::unique_ptr<TField>> ownedFields_;
  std::vector<TDataSource*> dataSources_;
};

// Calls fn for every record from the first to the last with the controls
// disabled; the current record and the controls are restored afterwards,
// also when fn or the navigation raises.
// A pending edit is posted or cancelled first; without a bookmark to go back to
// (no record, or an unposted one) the dataset ends after the last record.
void ForEachRecord(TDataSet& dataSet, const std::function<void(TDataSet&)>& fn);

}  // namespace ds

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
  using TDataSetErrorEvent = std::function<void(TDataSet&, const rtl::Exception&, TDataAction&)>;
  using TFilterRecordEvent = std::function<void(TDataSet&, bool& accept)>;

  explicit TDataSet(TComponent* owner = nullptr);
  // A subclass closes the dataset in its own destructor (the hooks are its).
  ~TDataSet() override;
  std::string ClassName() const override { return "TDataSet"; }

  // Opening and state.
  bool Active() const { return state_ != dsInactive && state_ != dsOpening; }
  void SetActive(bool value);
  void Open() { SetActive(true); }
  void Close() { SetActive(false); }
  TDataSetState State() const { return state_; }
  bool Bof() const { return bof_; }
  bool Eof() const { return eof_; }
  bool IsEmpty() const { return recordCount_ == 0 && state_ != dsInsert; }
  int RecordCount();
  int RecNo();
  void RecNo(int value);
  bool Modified() const { return modified_; }
  void SetModified(bool value) { modified_ = value; }
  bool CanModify() { return GetCanModify(); }

  // Navigation; each first posts a modified record or cancels an unmodified one.
  void First();
  void Last();
  void Next() { MoveBy(1); }
  void Prior() { MoveBy(-1); }
  int MoveBy(int distance);
  void Refresh();

  // Editing.
  void Edit();
  void Insert();
  void Append();
  void AppendRecord(const std::vector<rtl::Variant>& values) { AddRecord(values, true); }
  void InsertRecord(const std::vector<rtl::Variant>& values) { AddRecord(values, false); }
  virtual void Post();
  void Cancel();
  void Delete();

  // Fields.
  TFields& Fields() { return fields_; }
  TField& FieldByName(std::string_view name) { return fields_.FieldByName(name); }
  TField* FindField(std::string_view name) { return fields_.FindField(name); }
  TFieldDefs& FieldDefs() { return fieldDefs_; }
  TIndexDefs& IndexDefs() { return indexDefs_; }
  std::vector<TField*> GetFieldList(std::string_view fieldNames);

  // Bookmarks (an empty bookmark stands for none).
  TBookmark Bookmark() { return GetBookmark(); }
  void SetBookmark(const TBookmark& bookmark) { GotoBookmark(bookmark); }
  TBookmark GetBookmark();
  void GotoBookmark(const TBookmark& bookmark);
  void FreeBookmark(TBookmark& bookmark) { bookmark.clear(); }
  virtual int CompareBookmarks(const TBookmark& a, const TBookmark& b);
  virtual bool BookmarkValid(const TBookmark& bookmark);

  // Filtering and searching.
  const std::string& Filter() const { return filter_; }
  void SetFilter(std::string text) { filter_ = std::move(text); }
  bool Filtered() const { return filtered_; }
  void Filtered(bool value) { SetFiltered(value); }
  TFilterOptions FilterOptions;
  bool FindFirst() { return FindRecord(true, true); }
  bool FindNext() { return FindRecord(false, true); }
  bool FindPrior() { return FindRecord(false, false); }
  bool FindLast() { return FindRecord(true, false); }
  bool Found() const { return found_; }
  virtual bool Locate(std::string_view keyFields, const std::vector<rtl::Variant>& keyValues,
                      TLocateOptions options);
  // The value of the one result field of the first matching record; Null if none.
  virtual rtl::Variant Lookup(std::string_view keyFields, const std::vector<rtl::Variant>& keyValues,
                              std::string_view resultFields);

  // Recompute calculated fields on every field change while editing
  // (otherwise only when a record is fetched).
  bool AutoCalcFields = true;

  // Data-aware controls.
  void DisableControls();
  void EnableControls();
  bool ControlsDisabled() const { return disableCount_ > 0; }

  // Services also used by links and helpers.
  void CheckActive() const;
  void CheckInactive() const;
  void CheckBrowseMode();
  void UpdateRecord();
  void UpdateCursorPos();
  void CursorPosChanged() { currentRecord_ = -1; }
  void Resync(TResyncModes mode);
  void DataEvent(TDataEvent event, TField* field = nullptr, int info = 0);
  // True when `source` leads, through master sources, back to this dataset.
  bool IsLinkedTo(const TDataSource* source) const;
  virtual TDataSource* GetMasterSource() { return nullptr; }

  // The framework's store of calculated and lookup fields (a flag byte and
  // the native form per field, one area per record buffer); GetFieldData and
  // SetFieldData of a subclass that keeps no such area of its own use these.
  bool GetCalcFieldData(const TField& field, void* buffer);
  void SetCalcFieldData(TField& field, const void* buffer);
  void AddDataSource(TDataSource* source);
  void RemoveDataSource(TDataSource* source);
  void AddOwnedField(std::unique_ptr<TField> field);

  // Field data in native form (see field.h), for every field kind; hooks of the subclass.
  virtual bool GetFieldData(TField& field, void* buffer) = 0;
  virtual void SetFieldData(TField& field, const void* buffer) = 0;
  virtual std::unique_ptr<TStream> CreateBlobStream(TField& field, TBlobStreamMode mode);
  virtual void CloseBlob(TField&) {}
  virtual bool GetIsIndexField(TField&) { return false; }

  // Provider operations (answered as a dataset without SQL or transactions).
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
  virtual void PSExecute();
  virtual std::unique_ptr<TIndexDef> PSGetDefaultOrder() { return nullptr; }
  virtual TParams* PSGetParams() { return nullptr; }
  virtual std::string PSGetTableName() { return {}; }
  virtual void PSSetCommandText(std::string_view) {}
  virtual void PSSetParams(const TParams&) {}

  // Where InternalHandleException sends a failure (default: rethrow it).
  std::function<void(std::exception_ptr)> ExceptionHandler;

  // Events.
  TDataSetNotifyEvent BeforeOpen, AfterOpen, BeforeClose, AfterClose, BeforeInsert, AfterInsert,
      BeforeEdit, AfterEdit, BeforePost, AfterPost, BeforeCancel, AfterCancel, BeforeDelete,
      AfterDelete, BeforeRefresh, AfterRefresh, BeforeScroll, AfterScroll, OnCalcFields,
      OnNewRecord;
  TFilterRecordEvent OnFilterRecord;
  TDataSetErrorEvent OnEditError, OnPostError, OnDeleteError;

 protected:
  // Record buffers.
  virtual std::vector<std::uint8_t> AllocRecordBuffer();
  virtual void FreeRecordBuffer(std::vector<std::uint8_t>& buffer) { buffer.clear(); }
  virtual void InternalInitRecord(TRecordBuffer buffer) = 0;
  virtual std::uint32_t GetRecordSize() = 0;
  virtual TGetResult GetRecord(TRecordBuffer buffer, TGetMode mode, bool doCheck) = 0;
  // Cursor.
  virtual void OpenCursor(bool infoQuery);
  virtual void CloseCursor();
  virtual void InternalOpen() = 0;
  virtual void InternalClose() = 0;
  virtual bool IsCursorOpen() = 0;
  virtual void InternalInitFieldDefs() = 0;
  virtual void InternalHandleException();
  virtual void InternalFirst() = 0;
  virtual void InternalLast() = 0;
  virtual void InternalSetToRecord(TRecordBuffer buffer) = 0;
  // Bookmarks: BookmarkSize() bytes of bookmark data per record buffer.
  virtual void GetBookmarkData(TRecordBuffer buffer, std::uint8_t* data) = 0;
  virtual void SetBookmarkData(TRecordBuffer buffer, const std::uint8_t* data) = 0;
  virtual TBookmarkFlag GetBookmarkFlag(TRecordBuffer buffer) = 0;
  virtual void SetBookmarkFlag(TRecordBuffer buffer, TBookmarkFlag flag) = 0;
  virtual void InternalGotoBookmark(const std::uint8_t* data) = 0;
  // Editing.
  virtual void InternalInsert() {}
  virtual void InternalAddRecord(TRecordBuffer buffer, bool append) = 0;
  virtual void InternalEdit() {}
  virtual void InternalPost();  // checks required fields
  virtual void InternalCancel() {}
  virtual void InternalDelete() = 0;
  virtual void InternalRefresh() {}
  virtual bool GetCanModify() { return true; }
  virtual void ClearCalcFields(TRecordBuffer buffer);
  virtual int GetRecordCount() { return -1; }
  virtual int GetRecNo() { return -1; }
  virtual void SetRecNo(int) {}
  virtual bool FindRecord(bool restart, bool goForward);
  virtual void UpdateIndexDefs() {}
  // Stores the flag; a subclass re-reads its records.
  virtual void SetFiltered(bool value);
  // The scroll and new-record events; a subclass may add its own steps.
  virtual void DoBeforeScroll() { DoEvent(BeforeScroll); }
  virtual void DoAfterScroll() { DoEvent(AfterScroll); }
  virtual void DoOnNewRecord() { DoEvent(OnNewRecord); }

  // Services for subclasses.
  void DoEvent(const TDataSetNotifyEvent& event) {
    if (event) event(*this);
  }
  void SetState(TDataSetState value);
  TDataSetState SetTempState(TDataSetState value, TRecordBuffer buffer = nullptr);
  void RestoreState(TDataSetState value);
  TRecordBuffer ActiveBuffer() { return buffers_[0].empty() ? nullptr : buffers_[0].data(); }
  // The buffer field access works on in the current state (nullptr if none).
  TRecordBuffer ActiveRecordBuffer();
  TRecordBuffer CalcBuffer() { return state_ == dsCalcFields ? tempBuffer_ : nullptr; }
  int CurrentRecord() const { return currentRecord_; }
  void GetCalcFields(TRecordBuffer buffer);
  void CreateFields();
  void BindFields(bool binding);
  void DestroyFields();
  bool DefaultFields() const { return defaultFields_; }
  int CalcFieldsSize() const { return calcFieldsSize_; }
  int BookmarkSize() const { return bookmarkSize_; }
  void SetBookmarkSize(int size) { bookmarkSize_ = size; }
  void SetFound(bool value) { found_ = value; }
  void CheckRequiredFields();
  void CheckCanModify();
  void InitFieldDefs();
  // Runs `operation` until it succeeds or the error event gives up.
  void CheckOperation(const std::function<void()>& operation, const TDataSetErrorEvent& errorEvent);
  // Moves to an arbitrary cursor position chosen by the subclass, with events.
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
void ForEachRecord(TDataSet& dataSet, const std::function<void(TDataSet&)>& fn);

}  // namespace ds

// TMemDataSet: a small in-memory dataset for tests and tools. Rows live in
// a vector and outlive Close; field definitions are added before Open.
// Record buffer: one null byte per field, the fields' native forms in
// definition order, the int32 row id (the bookmark) and the bookmark flag.
// BLOB values (15-18) sit beside each buffer, keyed by the buffer's address;
// calculated fields use the framework's store (TDataSet::GetCalcFieldData).
// No indexes, filter text or master link: OnFilterRecord filters, Locate
// and Lookup scan.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "dataset/dataset.h"

namespace ds {

class TMemDataSet : public TDataSet {
 public:
  explicit TMemDataSet(TComponent* owner = nullptr);
  // Closes; an error while closing is swallowed.
  ~TMemDataSet() override;
  std::string ClassName() const override { return "TMemDataSet"; }

  // Refuses editing, inserting and deleting (CanModify is false).
  bool ReadOnly = false;

  // Data fields live in the record buffer of the current state, other kinds in
  // the framework's store. SetFieldData raises SNotEditing without a record
  // buffer and sends deFieldChange.
  bool GetFieldData(TField& field, void* buffer) override;
  void SetFieldData(TField& field, const void* buffer) override;
  // bmRead: a copy of the value; otherwise a stream writing into the record
  // buffer, refused (SNotEditing) outside dsEdit and dsInsert. Without a current
  // record an empty stream tied to nothing.
  std::unique_ptr<TStream> CreateBlobStream(TField& field, TBlobStreamMode mode) override;
  // Locate scans the rows the filter accepts in order: texts compare by the
  // options, other kinds by value; a Null key matches only null; a value that does
  // not convert, or a key count other than the field count, matches nothing.
  // Lookup searches alike but exact and case-sensitive, and does not move.
  bool Locate(std::string_view keyFields, const std::vector<rtl::Variant>& keyValues,
              TLocateOptions options) override;
  rtl::Variant Lookup(std::string_view keyFields, const std::vector<rtl::Variant>& keyValues,
                      std::string_view resultFields) override;
  // By row position, a deleted row's bookmark first; empty ones as in TDataSet.
  int CompareBookmarks(const TBookmark& a, const TBookmark& b) override;
  // While open, a 4-byte bookmark of a row that still exists.
  bool BookmarkValid(const TBookmark& bookmark) override;

 protected:
  std::vector<std::uint8_t> AllocRecordBuffer() override;
  void FreeRecordBuffer(std::vector<std::uint8_t>& buffer) override;
  void InternalInitRecord(TRecordBuffer buffer) override;
  std::uint32_t GetRecordSize() override { return recordSize_; }
  // doCheck is ignored; gmCurrent gives grError for a row gone or filtered out.
  TGetResult GetRecord(TRecordBuffer buffer, TGetMode mode, bool doCheck) override;
  // Lays the record out from FieldDefs; rows stored under other definitions are dropped.
  void InternalOpen() override;
  void InternalClose() override;
  bool IsCursorOpen() override { return cursorOpen_; }
  void InternalInitFieldDefs() override {}
  void InternalFirst() override { cursor_ = -1; }
  void InternalLast() override { cursor_ = RowCount(); }
  void InternalSetToRecord(TRecordBuffer buffer) override;
  void GetBookmarkData(TRecordBuffer buffer, std::uint8_t* data) override;
  void SetBookmarkData(TRecordBuffer buffer, const std::uint8_t* data) override;
  TBookmarkFlag GetBookmarkFlag(TRecordBuffer buffer) override;
  void SetBookmarkFlag(TRecordBuffer buffer, TBookmarkFlag flag) override;
  void InternalGotoBookmark(const std::uint8_t* data) override;
  // Both check required fields. InternalAddRecord adds the row at the end or
  // the cursor; InternalPost writes an edit's row back or adds an insert's row
  // where its bookmark flag says.
  void InternalAddRecord(TRecordBuffer buffer, bool append) override;
  void InternalPost() override;
  void InternalDelete() override;
  bool GetCanModify() override { return !ReadOnly; }
  // Count and number from 1 among the rows the filter accepts (OnFilterRecord runs
  // over the rows); GetRecNo is -1 outside dsBrowse and dsEdit, when empty or on
  // an unposted record; SetRecNo ignores numbers below 1 or past the last row.
  int GetRecordCount() override;
  int GetRecNo() override;
  void SetRecNo(int value) override;
  // Tests OnFilterRecord whether Filtered or not; without it every row matches.
  bool FindRecord(bool restart, bool goForward) override;
  // While open, a change posts or cancels and moves to the first record.
  void SetFiltered(bool value) override;

 private:
  struct Row {
    std::int32_t id = 0;
    std::vector<std::uint8_t> data;  // null bytes and native forms
    std::vector<std::string> blobs;
  };
  int RowCount() const { return static_cast<int>(rows_.size()); }
  int IndexOfId(std::int32_t id) const;
  std::int32_t BufferId(TRecordBuffer buffer) const;
  void LoadRow(int index, TRecordBuffer buffer);
  void StoreRow(TRecordBuffer buffer, Row& row);
  bool Accept(int index);
  // Runs fn with the row's values readable through the fields.
  template <class Fn>
  auto WithRow(int index, Fn fn);
  bool RowMatches(int index, const std::vector<TField*>& fields, const std::vector<rtl::Variant>& values,
                  TLocateOptions options);
  int FindMatch(std::string_view keyFields, const std::vector<rtl::Variant>& keyValues, TLocateOptions options);
  void InsertRowAt(TRecordBuffer buffer, int position);

  std::vector<Row> rows_;
  std::vector<int> offsets_;  // per definition: offset of its native form
  std::vector<std::pair<TFieldType, int>> layout_;  // type and size per definition of the rows
  std::uint32_t dataSize_ = 0;
  std::uint32_t recordSize_ = 0;
  std::int32_t nextId_ = 1;
  int cursor_ = -1;  // -1 before the first row, RowCount() after the last
  bool cursorOpen_ = false;
  std::map<const std::uint8_t*, std::vector<std::string>> blobs_;
  std::vector<std::uint8_t> scratch_;
};

}  // namespace ds

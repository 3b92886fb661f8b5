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
  ~TMemDataSet() override;
  std::string ClassName() const override { return "TMemDataSet"; }

  bool ReadOnly = false;

  bool GetFieldData(TField& field, void* buffer) override;
  void SetFieldData(TField& field, const void* buffer) override;
  std::unique_ptr<TStream> CreateBlobStream(TField& field, TBlobStreamMode mode) override;
  bool Locate(std::string_view keyFields, const std::vector<rtl::Variant>& keyValues,
              TLocateOptions options) override;
  rtl::Variant Lookup(std::string_view keyFields, const std::vector<rtl::Variant>& keyValues,
                      std::string_view resultFields) override;
  int CompareBookmarks(const TBookmark& a, const TBookmark& b) override;
  bool BookmarkValid(const TBookmark& bookmark) override;

 protected:
  std::vector<std::uint8_t> AllocRecordBuffer() override;
  void FreeRecordBuffer(std::vector<std::uint8_t>& buffer) override;
  void InternalInitRecord(TRecordBuffer buffer) override;
  std::uint32_t GetRecordSize() override { return recordSize_; }
  TGetResult GetRecord(TRecordBuffer buffer, TGetMode mode, bool doCheck) override;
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
  void InternalAddRecord(TRecordBuffer buffer, bool append) override;
  void InternalPost() override;
  void InternalDelete() override;
  bool GetCanModify() override { return !ReadOnly; }
  int GetRecordCount() override;
  int GetRecNo() override;
  void SetRecNo(int value) override;
  bool FindRecord(bool restart, bool goForward) override;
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

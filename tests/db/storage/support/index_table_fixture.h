// Test support of the index tests: an in-memory table behind the index
// code's table interface (records built field by field, reads and progress
// reports counted) and byte encoders of field values.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "db/storage/index/index_build.h"
#include "db/storage/format/table_format.h"
#include "db/storage/support/table_file_fixture.h"

namespace db::testing {

// Turns typed values and text into raw field bytes and keeps a table of records in vectors, so
// that index code can run without a table file. A test adds zeroed records and fills fields at the
// offsets computed once from the field list. The index code then reads them through the interface,
// where reads are counted and progress calls collected.
template <class T>
std::vector<std::uint8_t> Bytes(T value) {
  std::vector<std::uint8_t> b(sizeof value);
  std::memcpy(b.data(), &value, sizeof value);
  return b;
}

inline std::vector<std::uint8_t> TextBytes(const std::string& text) { return {text.begin(), text.end()}; }

inline std::vector<std::uint8_t> WideBytes(const std::u16string& text) {
  std::vector<std::uint8_t> b;
  for (char16_t c : text) {
    // Low byte first and no closing zero: U+20AC gives AC 20.
    b.push_back(static_cast<std::uint8_t>(c & 0xFF));
    b.push_back(static_cast<std::uint8_t>(c >> 8));
  }
  return b;
}

class TMemoryTable : public IIndexedTable {
 public:
  explicit TMemoryTable(std::vector<TFieldHeader> fields, double version = kCurrentTableVersion)
      : fields_(std::move(fields)) {
    header_.Version = version;
    header_.RecordIdName = "ID";
    header_.FieldCount = static_cast<std::int32_t>(fields_.size());
    header_.ChangeCounter = 7;
    // Uses the member, because the parameter has already been moved from.
    geometry_ = ComputeRecordGeometry(fields_, version);
  }

  // A record of zeros with this id; its number.
  std::int32_t Add(std::int32_t id) {
    records_.emplace_back(static_cast<std::size_t>(geometry_.RecordSize), 0);
    // The record id sits directly behind the field data, at RecordDataSize, and has no field
    // number.
    std::memcpy(records_.back().data() + geometry_.RecordDataSize, &id, 4);
    header_.RecordCount = static_cast<std::int32_t>(records_.size());
    return header_.RecordCount - 1;
  }
  void Set(std::int32_t recNo, std::int32_t fieldNo, const std::vector<std::uint8_t>& value) {
    auto& r = records_.at(static_cast<std::size_t>(recNo));
    const auto size = static_cast<std::size_t>(fields_[static_cast<std::size_t>(fieldNo)].Size);
    // Clearing the whole field first keeps the tail of a longer earlier value from showing behind
    // a shorter one. A value longer than the field is cut to its Size, which can leave text
    // without a closing zero. The null bit is not touched, so a field set null before stays null.
    std::memset(r.data() + geometry_.FieldOffsets[static_cast<std::size_t>(fieldNo)], 0, size);
    std::memcpy(r.data() + geometry_.FieldOffsets[static_cast<std::size_t>(fieldNo)], value.data(),
                std::min(size, value.size()));
  }
  void SetNull(std::int32_t recNo, std::int32_t fieldNo) {
    auto& r = records_.at(static_cast<std::size_t>(recNo));
    // Field 10 is bit 2 of bitmap byte 1, mask 4. The value bytes stay as they were.
    r[static_cast<std::size_t>(geometry_.NullBitmapOffset + fieldNo / 8)] |=
        static_cast<std::uint8_t>(1u << (fieldNo % 8));
  }
  const std::uint8_t* Record(std::int32_t recNo) const { return records_.at(static_cast<std::size_t>(recNo)).data(); }
  std::int32_t Id(std::int32_t recNo) const {
    std::int32_t id = 0;
    std::memcpy(&id, Record(recNo) + geometry_.RecordDataSize, 4);
    return id;
  }

  const TTableHeader& TableHeader() const override { return header_; }
  const std::vector<TFieldHeader>& FieldHeaders() const override { return fields_; }
  const TRecordGeometry& Geometry() const override { return geometry_; }
  const std::uint8_t* RecordBuffer(std::int32_t recNo) override {
    ++Reads;
    // Copying into one shared buffer means a pointer kept from an earlier read no longer shows its
    // own record after the next one. Record gives the stored bytes directly and does not count as
    // a read.
    scratch_ = records_.at(static_cast<std::size_t>(recNo));  // valid only until the next call
    return scratch_.data();
  }
  bool IsOpen() const override { return Open; }
  bool ReadOnly() const override { return IsReadOnly; }
  void DoBuildIndexesProgress(bool bStart, bool bFinish, std::int32_t percentDone) override {
    Reports.emplace_back(bStart, bFinish, percentDone);
  }

  TTableHeader& MutableHeader() { return header_; }

  bool Open = true;
  bool IsReadOnly = false;
  std::int64_t Reads = 0;
  std::vector<std::tuple<bool, bool, std::int32_t>> Reports;

 private:
  TTableHeader header_;
  std::vector<TFieldHeader> fields_;
  TRecordGeometry geometry_;
  std::vector<std::vector<std::uint8_t>> records_;
  std::vector<std::uint8_t> scratch_;
};

}  // namespace db::testing

// Test double of the search parser's surroundings: a small in-memory table
// (record layout of the table files) that is at once the parser's table and
// its dataset link. Conditions compare raw record fields with the storage's
// key comparison (a one-field ascending key, case folded under the
// case-insensitive option, strings cut to the operand's length for a
// partial compare) and LIKE with the collation's MatchLike. Every question
// the parser asks is recorded. Header-only so the fuzz target can use it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "db/storage/values/collation.h"
#include "db/storage/table/dataset_link.h"
#include "db/storage/arrays/engine_arrays.h"
#include "db/storage/index/key_compare.h"
#include "db/storage/search/search_parser.h"
#include "db/storage/format/table_format.h"
#include "rtl/exceptions.h"
#include "rtl/rtl_state.h"
#include "rtl/str_to_num.h"
#include "rtl/strutils.h"

namespace db::testing {

// Plays both partners of a search parser over one set of records. The parser looks up field names,
// has each operand converted by PrepareValueBuffer into a buffer laid out like a record, and then
// asks for matches over the whole table or for a single record. Both questions end in Matches,
// which compares record and operand at the same offsets. A test therefore fills the records first,
// runs the parser, and afterwards reads the counters and the recorded calls.
class TSearchTableLink : public IDatasetLink, public ISearchTable {
 public:
  struct TPrepared {  // one PrepareValueBuffer call
    std::int32_t FieldNo;
    // The two differ when a null test was rewritten to soEqual or soNotEqual. They stay equal when
    // the call threw before the rewrite.
    std::uint8_t OperatorIn, OperatorOut;
    std::string Text;
  };

  explicit TSearchTableLink(std::vector<TFieldHeader> fields) : fields_(std::move(fields)) {
    geometry_ = ComputeRecordGeometry(fields_, kCurrentTableVersion);
  }

  // --- The table ---
  // A record with this id and every field 0; its record number.
  std::int32_t AddRecord(std::int32_t id) {
    records_.emplace_back(static_cast<std::size_t>(geometry_.RecordSize), 0);
    std::memcpy(records_.back().data() + geometry_.RecordDataSize, &id, 4);
    return static_cast<std::int32_t>(records_.size()) - 1;
  }
  template <class T>
  void Set(std::int32_t recNo, std::int32_t fieldNo, T value) {
    static_assert(std::is_arithmetic_v<T>);
    // Copies the width of T, not the field's Size, so the caller must pass the exact type: an
    // int32 for an Integer field, a double for a Float field.
    std::memcpy(Field(recNo, fieldNo), &value, sizeof value);
  }
  void SetText(std::int32_t recNo, std::int32_t fieldNo, std::string_view text) {
    const auto size = static_cast<std::size_t>(fields_[static_cast<std::size_t>(fieldNo)].Size);
    std::memset(Field(recNo, fieldNo), 0, size);
    // One byte is held back for the closing zero, so a field of Size 20 keeps at most 19
    // characters. The null bit is left alone.
    std::memcpy(Field(recNo, fieldNo), text.data(), std::min(text.size(), size - 1));
  }
  void SetNull(std::int32_t recNo, std::int32_t fieldNo) {
    records_[static_cast<std::size_t>(recNo)][static_cast<std::size_t>(geometry_.NullBitmapOffset + fieldNo / 8)] |=
        static_cast<std::uint8_t>(1u << (fieldNo % 8));
  }
  const std::uint8_t* Record(std::int32_t recNo) const { return records_[static_cast<std::size_t>(recNo)].data(); }
  const TRecordGeometry& Geometry() const { return geometry_; }

  // --- ISearchTable ---
  std::int32_t InternalGetFieldNo(std::string_view name, bool raiseIfMissing) const override {
    // The record id is no entry of the field list and answers -1. It is tested first, so it wins
    // over a field of the same name. A missing field gives -2, which keeps the two cases apart.
    if (rtl::SameText(name, RecordIdName)) return -1;
    for (std::size_t i = 0; i < fields_.size(); ++i) {
      if (rtl::SameText(name, fields_[i].Name)) return static_cast<std::int32_t>(i);
    }
    if (!raiseIfMissing) return -2;
    throw rtl::Exception("Error in TUlvoDataManager.InternalGetFieldNo - field \"" + std::string(name) +
                         "\" not found!");
  }
  std::int32_t RecordCount() const override { return static_cast<std::int32_t>(records_.size()); }

  // --- IDatasetLink: the search callbacks ---
  void MatchSearchOperation(const TSearchOperation& operation, std::uint8_t options, TBitsArray& matches) override {
    ++MatchCalls;
    Asked.push_back(operation.FieldName);
    for (std::int32_t r = 0; r < RecordCount(); ++r) {
      // Only hits are written. Bits of records that do not match keep their old value, so the
      // caller must pass a cleared array.
      if (Matches(operation, options, Record(r))) matches.SetValue(r, 1);
    }
  }
  bool RecordMatchesOperation(const TSearchOperation& operation, std::uint8_t options,
                              const std::uint8_t* record) override {
    ++RecordCalls;
    // Adds one entry per record asked about, while MatchSearchOperation adds one for the whole
    // table.
    Asked.push_back(operation.FieldName);
    return Matches(operation, options, record);
  }
  void PrepareValueBuffer(std::int32_t fieldNo, std::uint8_t& op, std::vector<std::uint8_t>& valueBuffer,
                          const std::string& text) override {
    // Recorded before the checks, so a call that throws below still shows up in the list.
    Prepared.push_back({fieldNo, op, op, text});
    // A full zeroed record rather than just the value, so that the comparison finds operand and
    // null bits where it finds them in a record.
    valueBuffer.assign(static_cast<std::size_t>(geometry_.RecordSize), 0);
    const TFieldType type = fieldNo < 0 ? ftAutoInc : fields_[static_cast<std::size_t>(fieldNo)].FieldType;
    if ((op == soLike || op == soNotLike) && type != ftString) {
      throw rtl::Exception(
          "Error in TUlvoDataSet.PrepareValueBuffer - 'like / not like' operation call with not AnsiString field!");
    }
    // Comparing for equality or inequality with empty text counts as a null test. Other operators
    // with empty text, such as soLess, get a non-null operand of zero bytes.
    const bool null = op == soIsNull || op == soIsNotNull || ((op == soEqual || op == soNotEqual) && text.empty());
    // IS NULL becomes equality with a null operand, so Matches needs no case for the null
    // operators and would throw on them.
    if (op == soIsNull) op = soEqual;
    if (op == soIsNotNull) op = soNotEqual;
    // Sets or clears the whole bitmap, whichever field the condition names; the record id has no
    // bit of its own.
    std::memset(valueBuffer.data() + geometry_.NullBitmapOffset, null ? 0xFF : 0,
                static_cast<std::size_t>(geometry_.NullBitmapSize));
    // Stored before the text is converted, so it is right even if the conversion throws.
    Prepared.back().OperatorOut = op;
    if (text.empty()) return;
    // A negative number means the record id, which lies behind the field data and must not be used
    // as an index into FieldOffsets.
    std::uint8_t* place = fieldNo < 0 ? valueBuffer.data() + geometry_.RecordDataSize
                                      : valueBuffer.data() + geometry_.FieldOffsets[static_cast<std::size_t>(fieldNo)];
    switch (type) {
      case ftAutoInc:
      case ftInteger: {
        const std::int32_t v = rtl::StrToInt(text);
        std::memcpy(place, &v, 4);
        break;
      }
      case ftFloat: {
        const double v = rtl::StrToFloat(text, rtl::GlobalFormatSettings());
        std::memcpy(place, &v, 8);
        break;
      }
      // Text other than "true", such as "1" or "yes", counts as false and raises no error.
      case ftBoolean:
        *place = rtl::SameText(text, "true") ? 1 : 0;
        break;
      case ftString: {
        const auto size = static_cast<std::size_t>(fields_[static_cast<std::size_t>(fieldNo)].Size);
        // The buffer was zeroed above, so the cut text always ends in a zero.
        std::memcpy(place, text.data(), std::min(text.size(), size - 1));
        break;
      }
      default:
        throw rtl::Exception("Error in TUlvoDataSet.PrepareValueBuffer - unsupported field type!");
    }
  }

  // --- IDatasetLink: connect-time settings, not used by the parser ---
  std::string Password() const override { return {}; }
  bool InMemory() const override { return false; }
  bool Temporary() const override { return false; }
  bool ReadOnly() const override { return false; }
  bool CacheDisabled() const override { return false; }
  std::int32_t CacheSize() const override { return 1000; }
  bool IgnoreBLOBHeaderErrors() const override { return false; }
  void SetReadOnly(bool) override {}
  bool GetEncrypted() const override { return false; }
  void DoBuildIndexesProgress(bool, bool, std::int32_t) override {}

  // Whether a record satisfies one condition (what the callbacks answer).
  bool Matches(const TSearchOperation& operation, std::uint8_t options, const std::uint8_t* record) const {
    const std::int32_t f = operation.FieldNo;
    const bool ci = (options & kSearchCaseInsensitive) != 0;
    if (operation.Operator == soLike || operation.Operator == soNotLike) {
      // A null field satisfies neither LIKE nor NOT LIKE, so this must return before the negation
      // below. PrepareValueBuffer refuses LIKE on the record id, so operands it prepared do not
      // bring a negative field number here.
      if (record[geometry_.NullBitmapOffset + f / 8] & (1u << (f % 8))) return false;
      const bool like = MatchLike(FieldText(record, f), FieldText(operation.ValueBuffer.data(), f), ci);
      return operation.Operator == soLike ? like : !like;
    }
    IndexHeaderType key;
    key.Fields = {f};
    key.AscendingFlags = {1};
    key.CaseFlags = {static_cast<std::uint8_t>(ci ? 1 : 0)};
    const TKeyComparator comparator = TKeyComparator::ForRecords(key, fields_, geometry_);
    // The partial compare shortens the text, which must not change the caller's record.
    std::vector<std::uint8_t> copy(record, record + geometry_.RecordSize);
    if (f >= 0 && operation.Partial != 0 && fields_[static_cast<std::size_t>(f)].FieldType == ftString) {
      const std::size_t length = FieldText(operation.ValueBuffer.data(), f).size();
      const auto size = static_cast<std::size_t>(fields_[static_cast<std::size_t>(f)].Size);
      const auto offset = static_cast<std::size_t>(geometry_.FieldOffsets[static_cast<std::size_t>(f)]);
      // Zeroes the record's text from the operand's length on: with operand "Mil", the record
      // "Miller" is compared as "Mil" and counts as equal.
      std::fill(copy.begin() + static_cast<std::ptrdiff_t>(offset + std::min(length, size)),
                copy.begin() + static_cast<std::ptrdiff_t>(offset + size), 0);
    }
    // The record is the left side, so a negative result means that it sorts before the operand.
    const int c = comparator.Compare(copy.data(), operation.ValueBuffer.data(), 1);
    switch (operation.Operator) {
      case soEqual: return c == 0;
      case soNotEqual: return c != 0;
      case soLessEqual: return c <= 0;
      case soGreaterEqual: return c >= 0;
      case soLess: return c < 0;
      case soGreater: return c > 0;
      default:
        throw rtl::Exception(
            "TUlvoDataSet.IsRecordMatches - Unsupported search operation in TUlvoDataSet.IsRecordMatches");
    }
  }

  std::string RecordIdName = "ID";
  int MatchCalls = 0;                 // MatchSearchOperation calls
  int RecordCalls = 0;                // RecordMatchesOperation calls
  std::vector<std::string> Asked;     // field name of every condition asked about, in order
  std::vector<TPrepared> Prepared;    // PrepareValueBuffer calls in order

 private:
  std::uint8_t* Field(std::int32_t recNo, std::int32_t fieldNo) {
    // Takes real field numbers only; the record id's -1 would index outside FieldOffsets.
    return records_[static_cast<std::size_t>(recNo)].data() + geometry_.FieldOffsets[static_cast<std::size_t>(fieldNo)];
  }
  std::string_view FieldText(const std::uint8_t* record, std::int32_t fieldNo) const {
    const auto* p = reinterpret_cast<const char*>(record + geometry_.FieldOffsets[static_cast<std::size_t>(fieldNo)]);
    const auto size = static_cast<std::size_t>(fields_[static_cast<std::size_t>(fieldNo)].Size);
    // Text filling the whole field without a zero is returned at full Size.
    return std::string_view(p, static_cast<std::size_t>(std::find(p, p + size, '\0') - p));
  }

  std::vector<TFieldHeader> fields_;
  TRecordGeometry geometry_;
  std::vector<std::vector<std::uint8_t>> records_;
};

// Field numbers of SampleSearchTable.
enum : std::int32_t { kFieldA, kFieldB, kFieldC, kFieldName, kFieldPrice, kFieldActive, kFieldNotes, kFieldEs };

// Ten records (ids 1..10): a = i mod 3, b = i mod 2, c = i mod 4 (null for
// i = 5), Name from a list of ten (null for i = 7), Price = i * 1.5,
// Active for odd i, notes = i, es = 10 - i.
inline TSearchTableLink SampleSearchTable() {
  // The order must follow the kField enum, whose values are used as indexes into this list.
  TSearchTableLink t({{"a", ftInteger, 4, 0},
                      {"b", ftInteger, 4, 0},
                      {"c", ftInteger, 4, 0},
                      {"Name", ftString, 20, 0},
                      {"Price", ftFloat, 8, 0},
                      {"Active", ftBoolean, 1, 0},
                      {"notes", ftInteger, 4, 0},
                      {"es", ftInteger, 4, 0}});
  const char* names[] = {"Miller", "O'Neil", "it's", "Mills", "miller", "Adams", "", "Zoe", "Mi*", "Bond"};
  for (std::int32_t i = 1; i <= 10; ++i) {
    // Record numbers start at 0 and ids at 1, so id 5 is record 4.
    const std::int32_t r = t.AddRecord(i);
    t.Set(r, kFieldA, std::int32_t{i % 3});
    t.Set(r, kFieldB, std::int32_t{i % 2});
    t.Set(r, kFieldC, std::int32_t{i % 4});
    // Only the null bit changes; the value 1 from 5 mod 4 stays in the bytes beneath it.
    if (i == 5) t.SetNull(r, kFieldC);
    t.SetText(r, kFieldName, names[i - 1]);
    // Row 7 has an empty name as well, so only the null bit tells it from an empty string.
    if (i == 7) t.SetNull(r, kFieldName);
    t.Set(r, kFieldPrice, i * 1.5);
    t.Set(r, kFieldActive, std::uint8_t{i % 2 == 1});
    t.Set(r, kFieldNotes, i);
    t.Set(r, kFieldEs, std::int32_t{10 - i});
  }
  return t;
}

}  // namespace db::testing

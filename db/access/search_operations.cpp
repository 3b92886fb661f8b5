// Search operations of TUlvoDataset: the records satisfying one compiled
// condition (through an index serving its field, else by a scan), marking
// them in a match set for the search parser, testing one record buffer, and
// Locate's engine (PrepareAndLocate, LocateByOperations).
//
// A condition compares its value V with a record R under a one-field
// ascending order: nulls first, the record id unsigned, String by the rank
// collation and WideString by the wide collator (both optionally as a
// prefix of V's length, optionally without case), every other ordered type
// by the storage's key comparison, so the index path and the scan agree.
#include <algorithm>
#include <cstring>
#include <optional>
#include <utility>

#include "db/access/engine_routines.h"
#include "db/access/session.h"
#include "db/access/ulvo_dataset.h"
#include "db/storage/files/byte_stream.h"
#include "db/storage/values/collation.h"
#include "db/storage/table/data_manager.h"
#include "db/storage/arrays/engine_arrays.h"
#include "db/storage/index/key_compare.h"
#include "db/storage/table/record_cache.h"
#include "rtl/date_format.h"
#include "rtl/exceptions.h"
#include "rtl/float_format.h"

namespace db {

namespace {

// Brings a collation result of unknown size down to -1, 0 or 1, the range TValueCompare promises
// its callers.
std::int32_t SearchSign(int r) { return r < 0 ? -1 : (r > 0 ? 1 : 0); }

// A set bit means null. Field 10 is bit 2 of the second bitmap byte (10 / 8 = 1, 10 % 8 = 2). The
// same test reads value buffers, which are laid out like records.
bool NullAt(const TRecordGeometry& g, const std::uint8_t* record, std::int32_t fieldNo) {
  return (record[g.NullBitmapOffset + fieldNo / 8] >> (fieldNo % 8) & 1) != 0;
}

// The text ends at the first zero byte or at the limit, so a value that fills its field needs no
// terminator. The view points into the buffer and must not outlive the record pin or vector behind
// it.
std::string_view AnsiAt(const std::uint8_t* p, std::size_t limit) {
  const auto* c = reinterpret_cast<const char*>(p);
  return {c, ::strnlen(c, limit)};
}

// Builds each character from two bytes, low byte first, whatever their alignment. The length is in
// bytes: an odd last byte is ignored, and a zero character ends the text early.
std::u16string WideAt(const std::uint8_t* p, std::size_t bytes) {
  std::u16string out;
  for (std::size_t i = 0; i + 1 < bytes; i += 2) {
    const auto ch = static_cast<char16_t>(p[i] | (p[i + 1] << 8));
    if (ch == 0) break;
    out.push_back(ch);
  }
  return out;
}

// The value of one operation against records: -1, 0 or 1 as the value sorts
// before, with or after the record.
class TValueCompare {
 public:
  // Settles the field's type, offset and way of comparing once, so that a scan pays for it a
  // single time. The object keeps references to the operation and to the table's geometry, so both
  // must outlive it.
  TValueCompare(TUlvoDataManager& dm, const TSearchOperation& op, bool caseInsensitive, bool prefix)
      : g_(dm.Geometry()), op_(op), caseIns_(caseInsensitive), prefix_(prefix) {
    const auto& fields = dm.FieldHeaders();
    // A field number outside the stored fields, such as -1, selects the record id, which has no
    // field header to look up.
    isId_ = op.FieldNo < 0 || op.FieldNo >= static_cast<std::int32_t>(fields.size());
    if (isId_) return;
    const TFieldHeader& f = fields[static_cast<std::size_t>(op.FieldNo)];
    type_ = f.FieldType;
    offset_ = static_cast<std::size_t>(g_.FieldOffsets[static_cast<std::size_t>(op.FieldNo)]);
    size_ = static_cast<std::size_t>(f.Size);
    switch (type_) {
      case ftString:
      case ftWideString:
        break;
      case ftSmallint:
      case ftInteger:
      case ftWord:
      case ftBoolean:
      case ftFloat:
      case ftCurrency:
      case ftDate:
      case ftTime:
      case ftDateTime:
      case ftLargeint: {
        // The remaining ordered types borrow the index key comparison through a one-field header:
        // ascending bit set, case bit clear. An index over the field and a plain scan then rank
        // two values alike.
        IndexHeaderType one;
        one.Fields = {op.FieldNo};
        one.AscendingFlags = {1};
        one.CaseFlags = {0};
        comparator_ = TKeyComparator::ForRecords(one, fields, g_);
        break;
      }
      default:
        unordered_ = true;  // BCD, Bytes, AutoInc and the BLOB types
    }
  }

  // ValueBuffer has the layout of a record, so one offset serves both sides. The value is the left
  // operand: value 5 against a record holding 7 gives -1.
  std::int32_t operator()(const std::uint8_t* record) const {
    const std::uint8_t* v = op_.ValueBuffer.data();
    if (isId_) {
      std::uint32_t a = 0, b = 0;
      // The 4-byte record id lies right after the record data. It is copied out because that
      // position need not be aligned for a 32-bit read.
      std::memcpy(&a, v + g_.RecordDataSize, 4);
      std::memcpy(&b, record + g_.RecordDataSize, 4);
      return a < b ? -1 : (a > b ? 1 : 0);
    }
    const bool vn = NullAt(g_, v, op_.FieldNo), rn = NullAt(g_, record, op_.FieldNo);
    // Null must be settled before the field bytes are looked at. Two nulls give 0, a null value
    // against a filled field gives -1, and a filled value against a null field gives 1.
    if (vn || rn) return vn && rn ? 0 : (vn ? -1 : 1);
    if (unordered_) return 0;
    if (type_ == ftString) {
      const std::string_view a = AnsiAt(v + offset_, size_), b = AnsiAt(record + offset_, size_);
      if (prefix_) {
        // The value's own length limits the comparison, so "ab" against a record holding "abc"
        // compares two characters and gives 0.
        const auto n = static_cast<std::int64_t>(a.size());
        return SearchSign(caseIns_ ? CollatedStrLIComp(a, b, n) : CollatedStrLComp(a, b, n));
      }
      return SearchSign(caseIns_ ? CollatedStrIComp(a, b) : CollatedStrComp(a, b));
    }
    if (type_ == ftWideString) {
      const std::u16string a = WideAt(v + offset_, size_);
      std::u16string b = WideAt(record + offset_, size_);
      // The wide comparison takes no length, so a prefix search cuts the record's text to the
      // value's length first. A record shorter than the value stays as it is.
      if (prefix_ && b.size() > a.size()) b.resize(a.size());
      return SearchSign(WideStrComp(a, b, caseIns_));
    }
    return SearchSign(comparator_.Compare(v, record, 1));
  }

 private:
  const TRecordGeometry& g_;
  const TSearchOperation& op_;
  bool caseIns_;
  bool prefix_;
  bool isId_ = false;
  bool unordered_ = false;
  TFieldType type_ = ftUnknown;
  std::size_t offset_ = 0;
  std::size_t size_ = 0;
  TKeyComparator comparator_;
};

// The run of positions 0 .. count-1 where at(position), the value compared
// with the record there, is 0: [first, end), found by a lower and an upper
// bound (at is non-increasing over the positions).
template <class TAt>
std::pair<std::int32_t, std::int32_t> EqualRun(std::int32_t count, const TAt& at) {
  // Take the value 5 over records 3, 5, 5, 8: at gives 1, 0, 0, -1. The first loop stops at 1 and
  // the second at 3, so the run is [1, 3). For the value 6 both stop at 3, an empty run that marks
  // where the value would stand.
  std::int32_t lo = 0, hi = count;
  while (lo < hi) {
    const std::int32_t mid = lo + (hi - lo) / 2;
    if (at(mid) > 0) lo = mid + 1; else hi = mid;
  }
  const std::int32_t first = lo;
  // The second search starts from the lower bound just found, as the end of the run cannot lie
  // before its start.
  hi = count;
  while (lo < hi) {
    const std::int32_t mid = lo + (hi - lo) / 2;
    if (at(mid) >= 0) lo = mid + 1; else hi = mid;
  }
  return {first, lo};
}

// Whether a record satisfies an ordered operator (0 .. 5), given c, the
// value compared with the record.
bool Satisfies(std::uint8_t op, std::int32_t c) {
  // The operator reads as "record op value" while c is "value against record", so the signs look
  // reversed. With value 5 and a record holding 7, c is -1, which meets soGreater through the
  // default branch. Callers must rule out the LIKE codes first, or they would be taken for
  // soGreater.
  switch (op) {
    case soEqual: return c == 0;
    case soNotEqual: return c != 0;
    case soLessEqual: return c >= 0;
    case soGreaterEqual: return c <= 0;
    case soLess: return c > 0;
    default: return c < 0;
  }
}

// The memo value of a record read from the BLOB file; a failed read is empty.
std::string ReadMemoText(TUlvoDataManager& dm, std::int32_t fieldNo, std::int32_t recNo) {
  // The text ends at the first zero byte of the stored value. It is returned as a string of its
  // own because the stream holding the bytes dies with this call.
  TMemoryByteStream stream;
  try {
    dm.ReadBLOBValue(&stream, fieldNo, recNo);
  } catch (const std::exception&) {
    return {};
  }
  const auto& bytes = stream.Bytes();
  return std::string(AnsiAt(bytes.data(), bytes.size()));
}

// LIKE of a String or WideString field's value in the record.
bool LikeInRecord(const TRecordGeometry& g, const TFieldHeader& f, std::int32_t fieldNo, const std::uint8_t* record,
                  const std::vector<std::uint8_t>& value, bool caseIns) {
  // The caller must have dealt with null fields and memo types already, since this reads the
  // field's bytes straight from the record.
  const auto offset = static_cast<std::size_t>(g.FieldOffsets[static_cast<std::size_t>(fieldNo)]);
  const auto size = static_cast<std::size_t>(f.Size);
  if (f.FieldType == ftWideString) {
    return MatchLikeW(WideAt(record + offset, size), WideAt(value.data() + offset, size), caseIns);
  }
  // The pattern's limit is the rest of the value buffer and not the field size, so an 8-bit
  // pattern longer than the column is still read whole. The wide branch above reads its pattern
  // within the field size.
  return MatchLike(AnsiAt(record + offset, size), AnsiAt(value.data() + offset, value.size() - offset), caseIns);
}

}  // namespace

// --- One operation over the table ---------------------------------------------------

void TUlvoDataset::GetMatchedRecordsArray(const TSearchOperation& operation, std::uint8_t options, std::int32_t& count,
                                          std::vector<std::int32_t>& records, std::uint8_t mode) {
  // Mode 0 delivers the matching record numbers, mode 1 is for callers that need only the count,
  // and mode 2 stops at one match. The scan lists records in physical order, the index path in
  // index order, so callers must not rely on one particular order.
  TUlvoDataManager& dm = *dataManager_;
  count = 0;
  records.clear();
  const std::int32_t total = dm.TableHeader().RecordCount;
  // A negative result means that no index serves the field with the wanted case handling, which
  // leads to the scan below.
  std::int32_t index = FindIndexForFields(operation.FieldName, "", (options & kSearchCaseInsensitive) == 0);
  // The wide collator compares by levels, so the texts that begin with a
  // prefix form no run in its order: a prefix search of a wide text scans.
  if (index >= 0 && operation.Partial != 0 && dm.GetFieldDataType(operation.FieldNo) == ftWideString) {
    index = -1;
  }
  if (index < 0) {
    // The comparison is prepared once for the scan; LIKE and unknown codes
    // take the single-record test.
    const bool ordered = operation.Operator <= soGreater;
    const TValueCompare compare(dm, operation, (options & kSearchCaseInsensitive) != 0, operation.Partial != 0);
    for (std::int32_t r = 0; r < total; ++r) {
      const TRecordPin pin = dm.RecordCache().PinRecord(r);
      const bool match = ordered ? Satisfies(operation.Operator, compare(pin.Data()))
                                 : IsRecordMatches(operation, options, pin.Data());
      if (!match) continue;
      records.push_back(r);
      if (mode == 2) break;
    }
    count = static_cast<std::int32_t>(records.size());
    return;
  }
  // The index path finds one run of equal positions and derives its ranges from it, and a pattern
  // match forms no such run. MatchSearchOperation therefore handles LIKE itself and never passes
  // it on to here.
  if (operation.Operator == soLike || operation.Operator == soNotLike) {
    throw rtl::Exception(
        "TUlvoDataSet.GetMatchedRecordsArray - Like operator is not supported in GetMatchedRecordsArray procedure.");
  }
  // The index is prepared before its order is read, because the binary search below relies on the
  // positions being sorted by the current keys.
  PrepareIndex(index);
  const auto& order = dm.Indexes().Order(index);
  const bool prefix = operation.Partial != 0 || (options & kSearchNoPartialCompare) == 0;
  const TValueCompare compare(dm, operation, (options & kSearchCaseInsensitive) != 0, prefix);
  // Each probe pins one record just for its comparison, so a search over a large index does not
  // hold on to the records it passes.
  const auto at = [&](std::int32_t pos) {
    const TRecordPin pin = dm.RecordCache().PinRecord(order.Item(pos));
    return compare(pin.Data());
  };
  const auto [a, lo] = EqualRun(total, at);
  const bool found = a < lo;
  // With a match, first and last enclose the equal run. Without one they become the empty range 0
  // .. -1, and a holds the position where the value would be inserted.
  std::int32_t first = found ? a : 0;
  std::int32_t last = found ? lo - 1 : -1;
  // For records 3, 5, 5, 8 and the value 5 the run is 1 .. 2: soLess takes 0 .. 0, soGreater 3 ..
  // 3, soLessEqual 0 .. 2 and soGreaterEqual 1 .. 3. For the absent value 6, a is 3, so soLess and
  // soLessEqual take 0 .. 2 while soGreater and soGreaterEqual take 3 .. 3.
  switch (operation.Operator) {
    case soEqual:
      break;
    case soLess:
      last = found ? first - 1 : a - 1;
      first = 0;
      break;
    case soGreater:
      first = found ? last + 1 : a;
      last = total - 1;
      break;
    case soLessEqual:
      if (!found) last = a - 1;
      first = 0;
      break;
    case soGreaterEqual:
      if (!found) first = a;
      last = total - 1;
      break;
    default:
      break;
  }
  std::vector<std::int32_t> positions;
  const auto take = [&](std::int32_t from, std::int32_t to) {
    for (std::int32_t p = from; p <= to; ++p) positions.push_back(p);
  };
  // Everything outside the equal run, in two pieces. Without a match the range is 0 .. -1, so the
  // first piece is empty and the second covers the whole table.
  if (operation.Operator == soNotEqual) {
    take(0, first - 1);
    take(last + 1, total - 1);
  } else {
    take(first, last);
  }
  if (mode == 2 && positions.size() > 1) positions.resize(1);
  count = static_cast<std::int32_t>(positions.size());
  // Here the list gets the right length but no record numbers, so a caller using mode 1 may rely
  // on count alone.
  if (mode == 1) {
    records.resize(positions.size());
    return;
  }
  records.reserve(positions.size());
  for (const std::int32_t p : positions) records.push_back(order.Item(p));
}

// Serves a chain of equalities joined by AND from one index, returning the records whose leading
// key fields equal the values. False means that this index cannot serve the chain; records is then
// untouched and the caller has to find them another way.
bool TUlvoDataset::EqualitiesKeyRange(const TSearchOperations& operations, std::int32_t count, std::uint8_t options,
                                      std::int32_t indexNo, std::vector<std::int32_t>& records) {
  TUlvoDataManager& dm = *dataManager_;
  // Conditions sit at even places with a connector between each two, so a valid chain has an odd
  // length. Case-blind and partial searches are turned away because the comparison below is exact.
  if (count <= 0 || count % 2 == 0 || (options & kSearchCaseInsensitive) != 0 ||
      (options & kSearchNoPartialCompare) == 0 || indexNo < 0 || indexNo >= dm.Indexes().IndexCount() ||
      static_cast<std::size_t>(count) > operations.size()) {
    return false;
  }
  const IndexHeaderType& header = dm.Indexes().Header(indexNo);
  if (header.CaseInsensitiveAll != 0 || header.DescendingAll != 0) return false;
  const std::vector<std::int32_t>& fields = header.Fields;
  // A count of 3 gives 2 conditions, at operations 0 and 2, with the connector at 1.
  const auto conditions = static_cast<std::size_t>(count / 2 + 1);
  if (conditions > fields.size()) return false;
  const auto bit = [](const std::vector<std::uint8_t>& flags, std::size_t i) {
    // Flags are packed eight to a byte. A byte beyond the end of the array reads as a clear bit,
    // so a field without a stored ascending flag counts as not ascending and the index is refused.
    return i / 8 < flags.size() && (flags[i / 8] >> (i % 8) & 1) != 0;
  };
  std::vector<TValueCompare> compares;
  compares.reserve(conditions);
  for (std::size_t i = 0; i < conditions; ++i) {
    const TSearchOperation& op = operations[2 * i];
    // EqualRun needs the comparison to fall steadily along the index. A descending or case-blind
    // key field would order the records differently from the exact ascending comparison built
    // here.
    if (!bit(header.AscendingFlags, i) || bit(header.CaseFlags, i)) return false;
    // Conditions must follow the index's field order from its first field without a gap, since
    // only a leading part of the key forms one unbroken run. The buffer must cover a whole record
    // because values are read at record offsets.
    if (op.Kind != skCondition || op.Operator != soEqual || op.Partial != 0 || op.FieldNo != fields[i] ||
        op.ValueBuffer.size() < static_cast<std::size_t>(dm.Geometry().RecordSize)) {
      return false;
    }
    if (i > 0 && operations[2 * i - 1].Kind != skAnd) return false;
    compares.emplace_back(dm, op, false, false);
  }
  // Reached only after every check has passed, so a refusal does not cost the preparation of an
  // index.
  PrepareIndex(indexNo);
  const TIndexOrder& order = dm.Indexes().Order(indexNo);
  const std::int32_t total = std::min(order.Count(), dm.TableHeader().RecordCount);
  // The values against the record at pos, field by field.
  const auto at = [&](std::int32_t pos) {
    const TRecordPin pin = dm.RecordCache().PinRecord(order.Item(pos));
    for (const TValueCompare& compare : compares) {
      // The first field that differs decides, as in the ordering of a multi-field key. Zero means
      // that all the named fields agree.
      if (const std::int32_t c = compare(pin.Data()); c != 0) return c;
    }
    return 0;
  };
  const auto [first, lo] = EqualRun(total, at);
  records.clear();
  records.reserve(static_cast<std::size_t>(lo - first));
  // A cursor walks the run from its first position, which replaces a lookup by position for each
  // record.
  TIndexOrder::TCursor cursor = order.CursorAt(first);
  for (std::int32_t p = first; p < lo && !cursor.AtEnd(); ++p, cursor.Next()) records.push_back(cursor.Value());
  return true;
}

// Only sets bits and never clears any, so results of several operations gather in the same set. A
// caller that wants this operation alone has to pass an empty set.
void TUlvoDataset::MatchSearchOperation(const TSearchOperation& operation, std::uint8_t options, TBitsArray& matches) {
  TUlvoDataManager& dm = *dataManager_;
  const std::int32_t total = dm.TableHeader().RecordCount;
  if (total <= 0) return;
  if (operation.Operator != soLike && operation.Operator != soNotLike) {
    std::int32_t count = 0;
    std::vector<std::int32_t> records;
    GetMatchedRecordsArray(operation, options, count, records, 0);
    for (const std::int32_t r : records) matches.SetValue(r, 1);
    return;
  }
  const bool want = operation.Operator == soLike;
  const bool caseIns = (options & kSearchCaseInsensitive) != 0;
  const TRecordGeometry& g = dm.Geometry();
  // The field number indexes the headers directly, so a LIKE operation must name a stored field
  // and not the record id.
  const TFieldHeader& f = dm.FieldHeaders()[static_cast<std::size_t>(operation.FieldNo)];
  const bool memo = f.FieldType == ftMemo || f.FieldType == ftFmtMemo;
  const auto offset = static_cast<std::size_t>(g.FieldOffsets[static_cast<std::size_t>(operation.FieldNo)]);
  const std::string_view pattern =
      AnsiAt(operation.ValueBuffer.data() + offset, operation.ValueBuffer.size() - offset);
  for (std::int32_t r = 0; r < total; ++r) {
    bool match = false;
    {
      const TRecordPin pin = dm.RecordCache().PinRecord(r);
      // A null field matches neither LIKE nor NOT LIKE, so it is skipped before the wanted outcome
      // is compared.
      if (NullAt(g, pin.Data(), operation.FieldNo)) continue;
      if (!memo) match = LikeInRecord(g, f, operation.FieldNo, pin.Data(), operation.ValueBuffer, caseIns);
    }
    // Memo text lies outside the record and is read after the block above has given up its pin.
    if (memo) {
      TMemoryByteStream stream;
      try {
        dm.ReadBLOBValue(&stream, operation.FieldNo, r);
      } catch (const std::exception&) {
        continue;  // a failed read is no match
      }
      match = MatchLike(AnsiAt(stream.Bytes().data(), stream.Bytes().size()), pattern, caseIns);
    }
    if (match == want) matches.SetValue(r, 1);
  }
}

// --- One record ------------------------------------------------------------------------

bool TUlvoDataset::RecordMatchesOperation(const TSearchOperation& operation, std::uint8_t options,
                                          const std::uint8_t* record) {
  return IsRecordMatches(operation, options, record);
}

// Tests one buffer that need not be a stored record. It agrees with the scan in
// GetMatchedRecordsArray, but prepares the comparison anew on each call, which is why that scan
// keeps a TValueCompare of its own for the ordered operators.
bool TUlvoDataset::IsRecordMatches(const TSearchOperation& operation, std::uint8_t options,
                                   const std::uint8_t* buffer) {
  TUlvoDataManager& dm = *dataManager_;
  const TRecordGeometry& g = dm.Geometry();
  const bool caseIns = (options & kSearchCaseInsensitive) != 0;
  switch (operation.Operator) {
    case soLike:
    case soNotLike: {
      const auto& fields = dm.FieldHeaders();
      if (operation.FieldNo < 0 || operation.FieldNo >= static_cast<std::int32_t>(fields.size())) return false;
      // Returning here, ahead of the negation for soNotLike, keeps a null field from satisfying
      // NOT LIKE.
      if (NullAt(g, buffer, operation.FieldNo)) return false;
      const TFieldHeader& f = fields[static_cast<std::size_t>(operation.FieldNo)];
      bool match = false;
      if (f.FieldType == ftMemo || f.FieldType == ftFmtMemo) {
        FieldByName(operation.FieldName);  // the framework's field-not-found error
        std::string text;
        const auto slot = static_cast<std::size_t>(operation.FieldNo);
        // A memo stream already open for the field comes before the BLOB file, so the test sees
        // the text the dataset holds at the moment.
        if (slot < blobCache_.size() && blobCache_[slot].Stream) {
          text = std::string(AnsiAt(reinterpret_cast<const std::uint8_t*>(blobCache_[slot].Stream->DataString().data()),
                                    blobCache_[slot].Stream->DataString().size()));
        } else {
          // The BLOB read needs a physical record number, which the buffer does not carry. An
          // insert uses the table's last record, an edit the record at the current visible
          // position, and other states look up the id stored in the buffer. If none is found, the
          // text stays empty and is still matched.
          std::int32_t recNo = -1;
          if (State() == ds::dsInsert) {
            recNo = dm.TableHeader().RecordCount - 1;
          } else if (State() == ds::dsEdit) {
            recNo = currentPos_ >= 0 && currentPos_ < VisibleCount() ? VisibleAt(currentPos_)
                                                                     : -1;
          } else {
            recNo = FindRecordByID(RecordIdOf(buffer), false, true);
          }
          if (recNo >= 0) text = ReadMemoText(dm, operation.FieldNo, recNo);
        }
        const auto offset = static_cast<std::size_t>(g.FieldOffsets[slot]);
        match = MatchLike(text, AnsiAt(operation.ValueBuffer.data() + offset, operation.ValueBuffer.size() - offset),
                          caseIns);
      } else {
        match = LikeInRecord(g, f, operation.FieldNo, buffer, operation.ValueBuffer, caseIns);
      }
      return operation.Operator == soLike ? match : !match;
    }
    case soEqual:
    case soNotEqual:
    case soLessEqual:
    case soGreaterEqual:
    case soLess:
    case soGreater: {
      return Satisfies(operation.Operator, TValueCompare(dm, operation, caseIns, operation.Partial != 0)(buffer));
    }
    default:
      throw rtl::Exception(
          "TUlvoDataSet.IsRecordMatches - Unsupported search operation in TUlvoDataSet.IsRecordMatches");
  }
}

// --- Locate ------------------------------------------------------------------------------

namespace {

// The variant type codes of the platform for the kinds Locate refuses.
std::int32_t VariantTypeCode(rtl::VarType t) {
  // Serves the error text of PrepareAndLocate, which reports the type as a number.
  switch (t) {
    case rtl::VarType::Empty: return 0;
    case rtl::VarType::Null: return 1;
    case rtl::VarType::Integer: return 3;
    case rtl::VarType::Double: return 5;
    case rtl::VarType::DateTime: return 7;
    case rtl::VarType::Object: return 9;
    case rtl::VarType::Boolean: return 11;
    case rtl::VarType::Int64: return 20;
    case rtl::VarType::String: return 256;
  }
  return 0;
}

}  // namespace

// Turns each field and value pair into an operation with the same operator and leaves the search
// to LocateByOperations. The result is a physical record number, or -1 when nothing matches.
std::int32_t TUlvoDataset::PrepareAndLocate(const std::string& keyFields, const std::vector<rtl::Variant>& keyValues,
                                            std::uint8_t options, std::uint8_t op) {
  TSessionLock lock(GetSession());
  CheckTableOpen("PrepareAndLocate");
  TUlvoDataManager& dm = *dataManager_;
  const TRecordGeometry& g = dm.Geometry();
  std::vector<std::string> names;
  SplitFieldNames(keyFields, names);
  TSearchOperations operations;
  bool anyNull = false;
  for (std::size_t i = 0; i < names.size(); ++i) {
    TSearchOperation operation;
    operation.FieldName = names[i];
    operation.FieldNo = dm.InternalGetFieldNo(names[i], true);
    operation.Operator = op;
    operation.Partial = (options & kSearchNoPartialCompare) == 0 ? 1 : 0;
    // Both branches yield a temporary, whose life the reference extends to the end of the loop
    // pass. A field without a value at its place gets a default-constructed variant.
    const rtl::Variant& value = i < keyValues.size() ? keyValues[i] : rtl::Variant();
    const rtl::VarType vt = value.Type();
    // A negative field number stands for the record id, which has no header to ask, so it is
    // treated as ftAutoInc.
    const TFieldType type = operation.FieldNo >= 0 ? dm.GetFieldDataType(operation.FieldNo) : ftAutoInc;
    std::string text;
    switch (vt) {
      case rtl::VarType::Null:
        anyNull = true;
        break;
      case rtl::VarType::Integer:
      case rtl::VarType::Int64:
      case rtl::VarType::String:
        text = value.AsString();
        break;
      case rtl::VarType::Double:
        text = rtl::FloatToStr(value.AsDouble());
        break;
      case rtl::VarType::DateTime:
        text = rtl::DateTimeToStr(value.AsDateTime());
        break;
      case rtl::VarType::Boolean:
        text = value.AsBoolean() ? "true" : "false";
        break;
      default:
        throw rtl::Exception("TUlvoDataset.PrepareAndLocate - Unsupported variant type " +
                             std::to_string(VariantTypeCode(vt)));
    }
    // The flag stays set once a null has been met, so later fields get no value buffer either. The
    // loop still runs on, so an unknown field or an unsupported type further along can still raise
    // its error.
    if (anyNull) {
      operations.push_back(std::move(operation));
      continue;
    }
    // Typed passing: a number for a Float or Currency field and a date for a
    // date or time field are stored as they are (no round trip through text).
    const bool numeric = (vt == rtl::VarType::Integer || vt == rtl::VarType::Int64 || vt == rtl::VarType::Double) &&
                         (type == ftFloat || type == ftCurrency);
    const bool dated = vt == rtl::VarType::DateTime && (type == ftDate || type == ftTime || type == ftDateTime);
    if (numeric || dated) {
      operation.ValueBuffer = AllocRecordBuffer();
      if (operation.ValueBuffer.size() < static_cast<std::size_t>(g.RecordSize))
        operation.ValueBuffer.resize(static_cast<std::size_t>(g.RecordSize), 0);
      std::uint8_t* buf = operation.ValueBuffer.data();
      InternalInitRecord(buf);
      // Clearing the id and the whole null bitmap makes the field count as filled. A null bit left
      // over would make TValueCompare ignore the bytes stored below.
      std::memset(buf + g.RecordDataSize, 0, 4);
      std::memset(buf + g.NullBitmapOffset, 0, static_cast<std::size_t>(g.NullBitmapSize));
      std::uint8_t* at = buf + g.FieldOffsets[static_cast<std::size_t>(operation.FieldNo)];
      if (numeric) {
        const double d = value.AsDouble();
        std::memcpy(at, &d, 8);
      } else {
        DateTimeToFieldData(type, at, value.AsDateTime());
      }
    } else {
      PrepareValueBuffer(operation.FieldNo, operation.Operator, operation.ValueBuffer, text);
    }
    operations.push_back(std::move(operation));
  }
  // A null among the key values means no match at all, so the incomplete operations are never run.
  if (anyNull || operations.empty()) return -1;
  return LocateByOperations(operations, options, static_cast<std::int32_t>(operations.size()));
}

// Picks one operation to produce candidates, tests the others on each candidate, keeps the visible
// records and returns the one that comes first in the current order. All operations must hold, as
// if joined by AND.
std::int32_t TUlvoDataset::LocateByOperations(const TSearchOperations& operations, std::uint8_t options,
                                              std::int32_t count) {
  TSessionLock lock(GetSession());
  RefreshIfChanged();
  if (VisibleCount() == 0 || count <= 0) return -1;
  TUlvoDataManager& dm = *dataManager_;
  const bool caseSensitive = (options & kSearchCaseInsensitive) == 0;
  const auto n = static_cast<std::size_t>(std::min<std::int32_t>(count, static_cast<std::int32_t>(operations.size())));
  // Without an index a single condition is tested in visible order, so the first hit is already
  // the answer and the scan can stop there.
  if (n == 1 && FindIndexForFields(operations[0].FieldName, "", caseSensitive) < 0) {
    for (const std::int32_t r : Visible()) {
      const TRecordPin pin = dm.RecordCache().PinRecord(r);
      if (IsRecordMatches(operations[0], options, pin.Data())) return r;
    }
    return -1;
  }
  // The driving operation: the first selecting at most 5 % of the table,
  // else the most selective.
  std::size_t driver = 0;
  // Only counts are needed to choose, hence mode 1. With 1000 records the limit is 50: counts of
  // 400 and then 30 settle on the second operation, and a third is never counted. Below 20 records
  // the limit is 0, so only an operation without matches ends the loop early.
  if (n > 1) {
    const std::int32_t total = dm.TableHeader().RecordCount;
    std::optional<std::int32_t> best;
    std::vector<std::int32_t> scratch;
    for (std::size_t i = 0; i < n; ++i) {
      std::int32_t matched = 0;
      GetMatchedRecordsArray(operations[i], options, matched, scratch, 1);
      if (matched <= total / 20) {
        driver = i;
        break;
      }
      // A strict comparison, so of two equally selective operations the earlier one drives.
      if (!best || matched < *best) {
        best = matched;
        driver = i;
      }
    }
  }
  std::int32_t found = 0;
  std::vector<std::int32_t> candidates;
  GetMatchedRecordsArray(operations[driver], options, found, candidates, 0);
  std::vector<std::int32_t> kept;
  for (const std::int32_t r : candidates) {
    const TRecordPin pin = dm.RecordCache().PinRecord(r);
    bool all = true;
    for (std::size_t i = 0; i < n && all; ++i) {
      // The driving operation is skipped because the candidate list already satisfies it.
      if (i != driver) all = IsRecordMatches(operations[i], options, pin.Data());
    }
    // Visibility is tested last, only for candidates that passed every condition.
    if (all && IsRecordVisible(pin.Data(), true)) kept.push_back(r);
  }
  if (kept.empty()) return -1;
  // With many hits, one walk along the visible records replaces comparing keys hit by hit. The
  // marks make each membership test a single lookup, and the first marked record is the earliest
  // in the current order.
  if (kept.size() > 9) {
    TBitsArray marks(dm.TableHeader().RecordCount);
    for (const std::int32_t r : kept) marks.SetValue(r, 1);
    for (const std::int32_t r : Visible()) {
      if (r >= 0 && r < marks.Size() && marks.GetValue(r) != 0) return r;
    }
    return -1;
  }
  // With at most nine hits, no more than eight key comparisons find the first one, without walking
  // the visible list. On equal keys the earlier candidate stays.
  std::int32_t best = kept.front();
  const std::int32_t fieldCount = CurrentIndexFieldCount();
  for (std::size_t i = 1; i < kept.size(); ++i) {
    const TRecordPin a = dm.RecordCache().PinRecord(kept[i]);
    const TRecordPin b = dm.RecordCache().PinRecord(best);
    if (CompareKeys(a.Data(), b.Data(), fieldCount, currentIndex_) < 0) best = kept[i];
  }
  return best;
}

}  // namespace db

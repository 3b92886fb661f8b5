// The search pieces of TUlvoDataset that opening and reading need: finding
// a record by its record id, choosing an index for a field list, and the
// value buffer of one search operation (PrepareValueBuffer), which the
// search parser calls when it compiles a condition.
#include <algorithm>
#include <cstring>

#include "db/access/engine_routines.h"
#include "db/access/session.h"
#include "db/access/ulvo_dataset.h"
#include "db/storage/table/data_manager.h"
#include "db/storage/values/tbl_exception.h"
#include "rtl/date_format.h"
#include "rtl/encoding.h"
#include "rtl/exceptions.h"
#include "rtl/str_to_num.h"
#include "rtl/strutils.h"

namespace db {

// Finds a record by its id and returns its position in the visible list, or its physical record
// number when physical is set; -1 means not found. The key record is filled in its id slot alone,
// so the searches compare one field. viaIdIndex forces the way through index 0.
std::int32_t TUlvoDataset::FindRecordByID(std::int32_t id, bool viaIdIndex, bool physical) {
  TSessionLock lock(GetSession());
  if (State() != ds::dsEdit && State() != ds::dsInsert) RefreshIfChanged();
  // A running list update is reported by an exception, not by -1, so a caller cannot mistake it
  // for a missing id.
  if (IsRecordListUpdating()) throw UTblException(1089, Name());
  if (dataManager_ == nullptr) return -1;
  TUlvoDataManager& dm = *dataManager_;
  // The key: a record whose id slot holds id (index 0 compares nothing else).
  const TRecordGeometry& g = dm.Geometry();
  std::vector<std::uint8_t> key(static_cast<std::size_t>(g.RecordSize), 0);
  // The id sits straight after the record data: with RecordDataSize 40, id 7 goes into bytes 40 to
  // 43.
  std::memcpy(key.data() + g.RecordDataSize, &id, 4);
  const auto& current = dm.Indexes().Header(currentIndex_);
  // A negative field number stands for the record id. The visible list is sorted by the current
  // index, so the id key can search it directly only when the id leads that index.
  const bool idFirst = !current.Fields.empty() && current.Fields.front() < 0;
  if (!idFirst || viaIdIndex || physical) {
    const std::int32_t position = SearchIndexOrder(key.data(), 0, 1, true, true);
    if (position < 0) return -1;
    const std::int32_t recNo = dm.Indexes().Order(0).Item(position);
    // PhysRecNoToPosition gives -1 for a record that exists but is not in the visible list. A
    // physical result is no visible position and must not be used as one.
    return physical ? recNo : PhysRecNoToPosition(recNo);
  }
  return SearchVisible(key.data(), 1, true, true);
}

// Walks IndexDefs in order and returns the place of the first definition that starts with the
// asked fields in the asked sequence, or -1. Asking for A and B accepts an index on A, B, C but
// not one on B, A.
std::int32_t TUlvoDataset::FindIndexForFields(const std::string& fieldNames, const std::string& descFields,
                                              bool caseSensitive) {
  if (!tableOpen_ || dataManager_ == nullptr || fieldNames.empty()) return -1;
  std::vector<std::string> asked;
  SplitFieldNames(fieldNames, asked);
  bool allStrings = !asked.empty();
  for (const std::string& name : asked) {
    const std::int32_t fieldNo = dataManager_->InternalGetFieldNo(name, false);
    // A name that is not a table field counts as ftAutoInc, which turns off the case test below
    // for the whole list.
    const TFieldType type = fieldNo >= 0 ? dataManager_->GetFieldDataType(fieldNo) : ftAutoInc;
    allStrings = allStrings && (type == ftString || type == ftWideString);
  }
  for (int i = 0; i < IndexDefs().Count(); ++i) {
    const ds::TIndexDef& def = IndexDefs()[i];
    std::vector<std::string> fields;
    SplitFieldNames(def.Fields, fields);
    if (fields.size() < asked.size()) continue;
    bool leading = true;
    for (std::size_t k = 0; k < asked.size() && leading; ++k) leading = rtl::SameText(fields[k], asked[k]);
    if (!leading) continue;
    if (allStrings) {
      // Case-insensitive by the option or by the asked fields' own flags; an
      // index whose asked fields differ in this serves neither kind of search.
      std::vector<std::string> caseIns;
      SplitFieldNames(def.CaseInsFields, caseIns);
      std::size_t flagged = 0;
      for (const std::string& name : asked) {
        flagged += std::any_of(caseIns.begin(), caseIns.end(),
                               [&](const std::string& f) { return rtl::SameText(f, name); })
                       ? 1
                       : 0;
      }
      const bool option = def.Options.Contains(ds::ixCaseInsensitive);
      // With two asked fields, one of them flagged, and no option, both insensitive and sensitive
      // are false, so the index is passed over either way.
      const bool insensitive = option || flagged == asked.size();
      const bool sensitive = !option && flagged == 0;
      if (caseSensitive ? !sensitive : !insensitive) continue;
    }
    // "*" accepts any directions; otherwise the two lists must be the same text, including case
    // and sequence.
    if (descFields != "*" && def.DescFields != descFields) continue;
    return i;
  }
  return -1;
}

// Builds a record image with text converted to the field's stored form at that field's offset, and
// the null bitmap telling whether the operand is null. A field number outside the field list means
// the record id. op may change for the caller: 8 becomes 0 and 9 becomes 1.
void TUlvoDataset::PrepareValueBuffer(std::int32_t fieldNo, std::uint8_t& op, std::vector<std::uint8_t>& valueBuffer,
                                      const std::string& text) {
  if (dataManager_ == nullptr) throw rtl::Exception("Error in TUlvoDataSet.PrepareValueBuffer - table is not opened.");
  const TUlvoDataManager& dm = *dataManager_;
  const TRecordGeometry& g = dm.Geometry();
  const auto& fields = dm.FieldHeaders();
  const bool isId = fieldNo < 0 || fieldNo >= static_cast<std::int32_t>(fields.size());
  if (valueBuffer.empty()) valueBuffer = AllocRecordBuffer();
  if (valueBuffer.empty()) throw rtl::Exception("Error in TUlvoDataSet.PrepareValueBuffer - valueBuffer 0 pointer!");
  if (valueBuffer.size() < static_cast<std::size_t>(g.RecordSize)) valueBuffer.resize(static_cast<std::size_t>(g.RecordSize), 0);
  std::uint8_t* buf = valueBuffer.data();
  const TFieldType type = isId ? ftAutoInc : fields[static_cast<std::size_t>(fieldNo)].FieldType;
  if (!text.empty()) {
    if ((op == 6 || op == 7) && type != ftString && type != ftMemo && type != ftFmtMemo && type != ftWideString) {
      throw rtl::Exception(
          "Error in TUlvoDataSet.PrepareValueBuffer - 'like / not like' operation call with not AnsiString field!");
    }
    if (isId) {
      const std::int32_t id = rtl::StrToInt(text);
      InternalInitRecord(buf);
      std::memcpy(buf + g.RecordDataSize, &id, 4);
    } else {
      std::memset(buf + g.RecordDataSize, 0, 4);
      InternalInitRecord(buf);
    }
  }
  // Decided before op is rewritten, since an 8 that came with text would afterwards look like an
  // ordinary 0.
  const bool makeNull = op == 8 || op == 9 || ((op == 0 || op == 1) && text.empty());
  if (op == 8) op = 0;
  if (op == 9) op = 1;
  // Set bits mean null. The whole bitmap is written, not just this field's bit, and after
  // InternalInitRecord, so the bits left by that call do not matter.
  std::memset(buf + g.NullBitmapOffset, makeNull ? 0xFF : 0x00, static_cast<std::size_t>(g.NullBitmapSize));
  // With empty text the bitmap alone describes the operand. An id already has its value in place,
  // and its number would index fields out of range below.
  if (text.empty() || isId) return;

  const auto& field = fields[static_cast<std::size_t>(fieldNo)];
  const std::size_t offset = static_cast<std::size_t>(g.FieldOffsets[static_cast<std::size_t>(fieldNo)]);
  const auto size = static_cast<std::size_t>(field.Size);
  const auto put = [&](const void* value, std::size_t n) { std::memcpy(buf + offset, value, std::min(n, size)); };
  switch (type) {
    case ftString: {
      // One byte is kept for the closing zero: a field of size 11 takes 10 characters of a
      // 14-character text. Size 0 is tested first because size - 1 would wrap around.
      const std::size_t n = size == 0 ? 0 : std::min(text.size(), size - 1);
      std::memcpy(buf + offset, text.data(), n);
      if (size > 0) buf[offset + n] = 0;
      break;
    }
    case ftMemo:
    case ftFmtMemo:
      // The whole pattern for the LIKE test, however long.
      if (valueBuffer.size() < offset + text.size() + 1) {
        valueBuffer.resize(offset + text.size() + 1, 0);
        buf = valueBuffer.data();
      }
      std::memcpy(buf + offset, text.data(), text.size());
      buf[offset + text.size()] = 0;
      break;
    case ftSmallint: {
      const auto v = static_cast<std::int16_t>(rtl::StrToInt(text));
      put(&v, 2);
      break;
    }
    case ftWord: {
      const auto v = static_cast<std::uint16_t>(rtl::StrToInt(text));
      put(&v, 2);
      break;
    }
    case ftInteger: {
      const std::int32_t v = rtl::StrToInt(text);
      put(&v, 4);
      break;
    }
    case ftBoolean:
      buf[offset] = rtl::SameText(text, "true") ? 1 : 0;
      break;
    case ftFloat:
    case ftCurrency: {
      const double v = rtl::StrToFloat(text);
      put(&v, 8);
      break;
    }
    case ftDate:
    case ftTime:
    case ftDateTime:
      DateTimeToFieldData(type, buf + offset, rtl::StrToDateTime(text));
      break;
    case ftWideString: {
      const std::u16string wide = rtl::cp1252ToUtf16(text);
      // size counts bytes, and one pair is kept for the ending zero: size 22 gives (22 - 2) / 2 =
      // 10 characters.
      const std::size_t chars = size < 2 ? 0 : std::min(wide.size(), (size - 2) / 2);
      for (std::size_t i = 0; i < chars; ++i) {
        buf[offset + 2 * i] = static_cast<std::uint8_t>(wide[i] & 0xFF);
        buf[offset + 2 * i + 1] = static_cast<std::uint8_t>(wide[i] >> 8);
      }
      if (size >= 2) buf[offset + 2 * chars] = buf[offset + 2 * chars + 1] = 0;
      break;
    }
    case ftLargeint: {
      const std::int64_t v = rtl::StrToInt64(text);
      put(&v, 8);
      break;
    }
    // Empty text has returned earlier, so a null test without text on a field of another type does
    // not reach this exception.
    default:
      throw rtl::Exception("Error in TUlvoDataSet.PrepareValueBuffer - unsupported field type!");
  }
}

}  // namespace db

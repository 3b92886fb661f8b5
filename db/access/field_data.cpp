// Field values of a TUlvoDataset's current record: the framework's native
// field data (GetFieldData, SetFieldData, the calculated-fields area) and
// the SQL engine's typed values by storage field number (GetFieldValue,
// SetFieldValue). A field's native form is its stored form, so values move
// byte for byte between the record buffer and the framework; the record's
// null bitmap says which fields have a value. Field numbers are checked
// before any bit or byte of the record is touched.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "db/access/session.h"
#include "db/access/ulvo_dataset.h"
#include "db/storage/files/byte_stream.h"
#include "db/storage/table/data_manager.h"
#include "db/storage/table/record_cache.h"
#include "db/storage/values/tbl_exception.h"
#include "db/storage/values/typed_value.h"
#include "rtl/exceptions.h"

namespace db {

namespace {

// Reads and writes single fields inside a raw record buffer, for the framework by TField and for
// the SQL engine by storage number. Both paths first turn the field into a storage number, where
// the number equal to FieldCount stands for the 4-byte record id kept at RecordDataSize, outside
// the null bitmap. They then consult or change the null bit, and only after that use the bytes at
// the field's offset. Calculated fields lie behind the stored record, each with a flag byte of its
// own in place of a null bit. The writers hold the session lock and finish by raising a
// field-change event in the states that allow one.
constexpr double kDayMSecs = 86400000.0;

template <class T>
T Load(const std::uint8_t* p) {
  // Copied instead of cast, because a field's offset in the record need not be aligned for T.
  T v{};
  std::memcpy(&v, p, sizeof v);
  return v;
}

// A DateTime (milliseconds as a double) whose date part, after rounding
// to whole milliseconds, is 0.
bool DateTimeDayIsZero(const std::uint8_t* p) {
  // Rounding first matters at the end of the day: 86399999.4 becomes 86399999 and is still day 0,
  // while 86399999.6 becomes 86400000 and counts as day 1.
  const double ms = std::round(Load<double>(p));
  return ms > -kDayMSecs && ms < kDayMSecs;
}

// A native value that stands for null: an empty String or WideString, a
// Date of day 0, a DateTime of day 0.
bool IsEmptyValue(TFieldType type, const std::uint8_t* p, std::int32_t size) {
  // A buffer too short to hold the tested bytes counts as empty, so nothing is read past size.
  // Types not listed have no empty form: an integer 0 is a real value.
  switch (type) {
    case ftString: return size < 1 || p[0] == 0;
    case ftWideString: return size < 2 || (p[0] == 0 && p[1] == 0);
    case ftDate: return size < 4 || Load<std::int32_t>(p) == 0;
    case ftDateTime: return size < 8 || DateTimeDayIsZero(p);
    default: return false;
  }
}

bool IsCalcKind(const ds::TField& field) { return field.FieldKind != ds::fkData; }

// In these three states field writes raise no deFieldChange.
bool SendsChangeEvent(ds::TDataSetState state) {
  return state != ds::dsCalcFields && state != ds::dsFilter && state != ds::dsNewValue;
}

// The int32 of an integer-typed value.
std::int32_t TypedValueId(const TTypedValue& value) {
  if (value.Data == nullptr) return AsInteger(value);
  switch (value.FieldType) {
    // Each integer type is loaded at its own width, so a 2-byte value is never read as 4 bytes.
    case ftSmallint: return Load<std::int16_t>(value.Data);
    case ftWord: return Load<std::uint16_t>(value.Data);
    case ftLargeint: {
      const std::int64_t v = Load<std::int64_t>(value.Data);
      if (v < INT32_MIN || v > INT32_MAX) return AsInteger(value);  // raises: not a 32-bit id
      return static_cast<std::int32_t>(v);
    }
    default: return AsInteger(value);
  }
}

}  // namespace

// --- helpers ----------------------------------------------------------------

bool TUlvoDataset::FieldIsNull(const std::uint8_t* record, std::int32_t fieldNo) const {
  // One bit per field, lowest bit first, and a set bit means null: field 10 is bit 2 (mask 4) of
  // the bitmap's second byte. fieldNo is not checked here, so callers must have ruled out the
  // record id and numbers out of range.
  const std::int32_t offset = dataManager_->Geometry().NullBitmapOffset + fieldNo / 8;
  return (record[offset] & (1u << (fieldNo % 8))) != 0;
}

void TUlvoDataset::SetFieldNull(std::uint8_t* record, std::int32_t fieldNo, bool isNull) const {
  std::uint8_t& bits = record[dataManager_->Geometry().NullBitmapOffset + fieldNo / 8];
  const auto mask = static_cast<std::uint8_t>(1u << (fieldNo % 8));
  // Only the field's own bit changes. The field's bytes stay as they are, so a null field may
  // still hold an old value and readers must test the bit first.
  bits = static_cast<std::uint8_t>(isNull ? bits | mask : bits & ~mask);
}

std::int32_t TUlvoDataset::StorageFieldNo(const ds::TField& field) const {
  // Framework field numbers start at 1, storage numbers at 0. A negative field number stays
  // negative, which callers have to reject.
  const std::int32_t n = field.FieldNo() - 1;
  if (fieldMapActive_ && n >= 0 && n < static_cast<std::int32_t>(fieldMap_.size())) {
    const std::int32_t mapped = fieldMap_[static_cast<std::size_t>(n)];
    if (mapped >= 0) return mapped;
    // A negative map entry marks the record id column, which callers know as FieldCount. Without a
    // data manager that count is unavailable, and -1 makes the number invalid.
    return dataManager_ ? dataManager_->TableHeader().FieldCount : -1;
  }
  return n;
}

ds::TField* TUlvoDataset::FieldOfStorageNo(std::int32_t fieldNo) {
  if (!fieldMapActive_) return Fields().FieldByNumber(fieldNo + 1);
  const std::int32_t fieldCount = dataManager_->TableHeader().FieldCount;
  // The reverse of StorageFieldNo: the record id is looked up as -1. With a map of 2, -1, 0 and a
  // FieldCount of 5, storage number 0 gives field 3 and number 5 gives field 2. A storage field
  // absent from the map gives nullptr.
  const std::int32_t wanted = fieldNo == fieldCount ? -1 : fieldNo;
  const auto it = std::find(fieldMap_.begin(), fieldMap_.end(), wanted);
  if (it == fieldMap_.end()) return nullptr;
  return Fields().FieldByNumber(static_cast<int>(it - fieldMap_.begin()) + 1);
}

// Both overloads always throw, and callers depend on it: they go on to use the checked pointer or
// index without a return.
void TUlvoDataset::RaiseNative(std::int32_t code) const { throw UTblException(code, Name(), {tableName_}); }

void TUlvoDataset::RaiseNative(std::int32_t code, std::int32_t n) const {
  throw UTblException(code, Name(), {tableName_, static_cast<std::int64_t>(n)});
}

// --- framework field data -----------------------------------------------------

bool TUlvoDataset::GetFieldData(ds::TField& field, void* buffer) {
  // No session lock (L3): the record was copied under the fetch's lock.
  std::uint8_t* record = GetActiveRecordBuffer();
  // False means "no value" throughout this method, whether the field is null or there is no record
  // to read. A null buffer only asks whether there is a value.
  if (record == nullptr || !tableOpen_ || !dataManager_) return false;
  const std::int32_t fieldCount = dataManager_->TableHeader().FieldCount;
  const std::int32_t n = StorageFieldNo(field);

  if (IsCalcKind(field)) {
    // The flag byte is at offset and the value follows it. With a stored size of 100, a field
    // offset of 5 and 4 data bytes, the flag is at 113 and the value at 114 to 117, so recordSize_
    // must be at least 118.
    const std::int32_t offset = StoredRecordSize() + 8 + field.Offset();
    const std::int32_t size = field.DataSize();
    if (offset + 1 + size > recordSize_ || record[offset] == 0) return false;
    if (buffer != nullptr) std::memcpy(buffer, record + offset + 1, static_cast<std::size_t>(size));
    return true;
  }
  // The record id has neither a null bit nor a field header, so it is handled before both are
  // indexed, and it is always reported as having a value.
  if (n == fieldCount) {
    if (buffer != nullptr) std::memcpy(buffer, record + dataManager_->Geometry().RecordDataSize, 4);
    return true;
  }
  if (n < 0 || n > fieldCount) return false;
  if (FieldIsNull(record, n)) return false;

  const TFieldHeader& header = dataManager_->FieldHeaders()[static_cast<std::size_t>(n)];
  const std::uint8_t* value = record + dataManager_->Geometry().FieldOffsets[static_cast<std::size_t>(n)];
  // A date without a day has no value, also when only asked whether it has one.
  bool hasValue = true;
  if (header.FieldType == ftDate) hasValue = Load<std::int32_t>(value) > 0;
  if (header.FieldType == ftDateTime) hasValue = !DateTimeDayIsZero(value);
  // For a BLOB field only the null state is answered here; its content does not go through this
  // buffer.
  if (buffer == nullptr || IsBLOBFieldType(header.FieldType)) return hasValue;
  // A field bound with another size than the stored one never gets more
  // than its native form holds.
  const std::int32_t size = std::min(header.Size, field.DataSize());
  // A date without a day is still copied out, although the result says there is no value.
  if (size > 0) std::memcpy(buffer, value, static_cast<std::size_t>(size));
  return hasValue;
}

void TUlvoDataset::SetFieldData(ds::TField& field, const void* buffer) {
  TSessionLock lock(GetSession());
  const ds::TDataSetState state = State();
  if (state != ds::dsEdit && state != ds::dsInsert && state != ds::dsSetKey && state != ds::dsCalcFields &&
      state != ds::dsFilter && state != ds::dsNewValue && state != ds::dsInternalCalc) {
    throw UTblException(1085, Name());
  }
  // While a key is being set, only fields of the current index may be written. If there are no
  // index fields, any field whose number is not negative is accepted.
  if (state == ds::dsSetKey &&
      (field.FieldNo() < 0 || (!GetIsIndexField(field) && CurrentIndexFieldCount() > 0))) {
    throw UTblException(1086, Name(), {field.DisplayName()});
  }
  const auto* source = static_cast<const std::uint8_t*>(buffer);
  std::uint8_t* record = GetActiveRecordBuffer();

  if (IsCalcKind(field)) {
    if (record == nullptr || !tableOpen_ || !dataManager_) return;
    const std::int32_t offset = StoredRecordSize() + 8 + field.Offset();
    const std::int32_t size = field.DataSize();
    if (offset + 1 + size > recordSize_) return;
    // The flag is what GetFieldData tests. Clearing the value bytes on null keeps an earlier
    // result from staying behind it.
    record[offset] = source != nullptr ? 1 : 0;
    if (source != nullptr)
      std::memcpy(record + offset + 1, source, static_cast<std::size_t>(size));
    else
      std::memset(record + offset + 1, 0, static_cast<std::size_t>(size));
    if (SendsChangeEvent(state)) DataEvent(ds::deFieldChange, &field);
    return;
  }

  // The framework's SetData has run the field's validation with this buffer.
  if (record == nullptr || !tableOpen_ || !dataManager_) return;
  const std::int32_t fieldCount = dataManager_->TableHeader().FieldCount;
  const std::int32_t n = StorageFieldNo(field);
  // n equal to fieldCount passes on purpose: it is the record id, handled in the else branch
  // below.
  if (n < 0 || n > fieldCount) return;
  const TRecordGeometry& geometry = dataManager_->Geometry();

  if (n < fieldCount) {
    const TFieldHeader& header = dataManager_->FieldHeaders()[static_cast<std::size_t>(n)];
    const std::int32_t size = std::min(header.Size, field.DataSize());
    // Empty text and day 0 are stored as null, so an empty string and a null cannot be told apart
    // afterwards.
    if (source != nullptr && !IsEmptyValue(header.FieldType, source, size)) {
      std::uint8_t* target = record + geometry.FieldOffsets[static_cast<std::size_t>(n)];
      SetFieldNull(record, n, false);
      // The whole field is cleared first, so a shorter value leaves no tail of the old one and
      // text ends in zero bytes.
      std::memset(target, 0, static_cast<std::size_t>(header.Size));
      if (header.FieldType == ftString) {
        // The last stored byte stays 0: the value is cut to the declared size.
        std::memcpy(target, source, static_cast<std::size_t>(std::min(size, header.Size - 1)));
      } else if (header.FieldType == ftWideString) {
        std::int32_t length =
            BufferTextLength(std::span<const unsigned char>(source, static_cast<std::size_t>(size)), true);
        // Two bytes are kept for the closing zero character. With a Size of 22, a length of 20
        // stays and a length of 22 is cut to 20. The max below covers a Size under 2, where the
        // result would be negative.
        if (header.Size < length + 2) length = header.Size - 2;
        std::memcpy(target, source, static_cast<std::size_t>(std::max(length, 0)));
      } else if (!IsBLOBFieldType(header.FieldType)) {
        std::memcpy(target, source, static_cast<std::size_t>(size));
      }
    } else {
      SetFieldNull(record, n, true);
    }
  } else {
    // Outside key setting and without autoIncWriteEnabled_, a new id is ignored without an error.
    // A null buffer leaves the id unchanged.
    if ((state == ds::dsSetKey || autoIncWriteEnabled_) && source != nullptr)
      std::memcpy(record + geometry.RecordDataSize, source, 4);
    // Unless the table's ids are in auto-increment mode, the method ends without a change event,
    // even if the id was written.
    if (dataManager_->TableHeader().RecordIdMode != kRecordIdAutoInc) return;
  }
  if (SendsChangeEvent(state)) DataEvent(ds::deFieldChange, &field);
}

void TUlvoDataset::ClearCalcFields(ds::TRecordBuffer buffer) {
  if (buffer == nullptr || CalcFieldsSize() <= 0 || !dataManager_) return;
  const std::int32_t offset = StoredRecordSize() + 8;
  const std::int32_t size = std::min(CalcFieldsSize(), recordSize_ - offset);
  // Zeroing also resets every flag byte in the area, so GetFieldData reports these fields as
  // having no value until they are set again.
  if (size > 0) std::memset(buffer + offset, 0, static_cast<std::size_t>(size));
}

// --- typed values of the SQL engine --------------------------------------------

const std::uint8_t* TUlvoDataset::EvaluatedRecord() {
  // One filter may read several fields of the same record, so the copy is reused as long as the
  // record number is the same.
  if (evaluatedRecNo_ != evaluatingRecNo_) {
    const auto size = static_cast<std::size_t>(dataManager_->Geometry().RecordSize);
    const TRecordPin pin = dataManager_->RecordCache().PinRecord(evaluatingRecNo_);
    // Copied because the pin ends with this block, after which its data must not be used. The
    // number is set last, so if pinning throws, the old copy still goes with its old number.
    evaluatedRecord_.assign(pin.Data(), pin.Data() + size);
    evaluatedRecNo_ = evaluatingRecNo_;
  }
  return evaluatedRecord_.data();
}

void TUlvoDataset::GetFieldValue(TTypedValue& value, std::int32_t fieldNo, bool copy) {
  TSessionLock lock(GetSession());
  if (!dataManager_) throw rtl::Exception("TUlvoDataSet.GetFieldValue - DMHandle = nil");
  const std::int32_t fieldCount = dataManager_->TableHeader().FieldCount;
  // Both -1 and FieldCount select the record id.
  const std::int32_t n = fieldNo == -1 ? fieldCount : fieldNo;
  Init(value);
  // Without copy, Data points straight into the record, so the value is good only while that
  // buffer keeps the same record.
  value.NotOwned = !copy;
  // While a rebuild evaluates the SQL filter, the stored record under test.
  const bool stored = evaluatingBuffer_ == nullptr && evaluatingRecNo_ >= 0 && tableOpen_;
  const std::uint8_t* record = stored ? EvaluatedRecord() : GetActiveRecordBuffer();
  if (!tableOpen_) RaiseNative(7);
  if (record == nullptr) RaiseNative(8);
  const TRecordGeometry& geometry = dataManager_->Geometry();

  const auto fill = [&](TFieldType type, const std::uint8_t* bytes, std::int32_t size, std::int32_t extra) {
    value.FieldType = type;
    value.Size = size;
    value.IsNull = false;
    if (copy) {
      // The block starts zeroed, so the extra bytes close the text even when it fills the whole
      // field. They are not counted in Size: a 21-byte string gets a block of 22 and a Size of 21.
      value.Block = std::make_unique<unsigned char[]>(static_cast<std::size_t>(size + extra));
      std::memcpy(value.Block.get(), bytes, static_cast<std::size_t>(size));
      value.Data = value.Block.get();
    } else {
      value.Data = const_cast<unsigned char*>(bytes);
    }
  };

  if (n == fieldCount) {
    fill(ftAutoInc, record + geometry.RecordDataSize, 4, 0);
    return;
  }
  if (n < 0 || n > fieldCount) RaiseNative(9, fieldNo);
  const TFieldHeader& header = dataManager_->FieldHeaders()[static_cast<std::size_t>(n)];
  // Set before the null test, so that a null value still carries its field's type.
  value.FieldType = header.FieldType;
  if (FieldIsNull(record, n)) return;

  if (IsBLOBFieldType(header.FieldType)) {
    // The stored value of the record (a record not stored yet has none).
    const std::int32_t recNo = stored ? evaluatingRecNo_ : FindRecordByID(RecordIdOf(record), true, true);
    TMemoryByteStream stream;
    if (recNo >= 0) dataManager_->ReadBLOBValue(&stream, n, recNo);
    // The content is always a block of its own, so the value owns it even when the caller asked
    // for no copy. An empty BLOB whose null bit is clear comes back as not null but without Data.
    value.NotOwned = false;
    value.IsNull = false;
    if (stream.Size() > 0) {
      value.Size = static_cast<std::int32_t>(stream.Size());
      value.Block = std::make_unique<unsigned char[]>(stream.Bytes().size());
      std::memcpy(value.Block.get(), stream.Bytes().data(), stream.Bytes().size());
      value.Data = value.Block.get();
    }
    return;
  }
  const std::uint8_t* bytes = record + geometry.FieldOffsets[static_cast<std::size_t>(n)];
  // Day 0 is reported as null here too, with only the type filled in, to agree with GetFieldData.
  if ((header.FieldType == ftDate && Load<std::int32_t>(bytes) == 0) ||
      (header.FieldType == ftDateTime && DateTimeDayIsZero(bytes))) {
    return;
  }
  const std::int32_t extra = header.FieldType == ftString ? 1 : header.FieldType == ftWideString ? 2 : 0;
  fill(header.FieldType, bytes, header.Size, extra);
}

void TUlvoDataset::GetVisibleFieldValue(TTypedValue& value, std::int32_t column, bool copy) {
  TSessionLock lock(GetSession());
  if (!fieldMapActive_) {
    GetFieldValue(value, column, copy);
    return;
  }
  if (column < 0 || column >= static_cast<std::int32_t>(fieldMap_.size())) RaiseNative(9, column);
  // A map entry of -1 passes through as the record id. GetFieldValue takes the session lock again
  // inside this one, so that lock has to allow nesting.
  GetFieldValue(value, fieldMap_[static_cast<std::size_t>(column)], copy);
}

void TUlvoDataset::SetFieldValue(const TTypedValue& value, std::int32_t fieldNo) {
  TSessionLock lock(GetSession());
  if (!tableOpen_ || !dataManager_) RaiseNative(7);
  const std::int32_t fieldCount = dataManager_->TableHeader().FieldCount;
  const std::int32_t n = fieldNo == -1 ? fieldCount : fieldNo;
  // Negative numbers other than -1 are ignored, while numbers above FieldCount raise.
  if (n < 0) return;
  if (n > fieldCount) RaiseNative(9, fieldNo);
  ds::TField* field = FieldOfStorageNo(n);
  // A storage field the projection does not show cannot take a value.
  if (fieldMapActive_ && field == nullptr && n < fieldCount) RaiseNative(9, fieldNo);
  std::uint8_t* record = GetActiveRecordBuffer();
  const TRecordGeometry& geometry = dataManager_->Geometry();

  if (n < fieldCount) {
    const TFieldHeader& header = dataManager_->FieldHeaders()[static_cast<std::size_t>(n)];
    const bool isNull = value.IsNull;
    if (field != nullptr && !IsBLOBFieldType(header.FieldType)) {
      // Validation sees the value in the field's native form.
      std::vector<std::uint8_t> native(static_cast<std::size_t>(std::max(field->DataSize(), 0)), 0);
      if (!isNull && value.Data != nullptr)
        std::memcpy(native.data(), value.Data,
                    std::min(native.size(), static_cast<std::size_t>(std::max(value.Size, 0))));
      field->Validate(isNull ? nullptr : native.data());
    }
    if (isNull) {
      if (record == nullptr) RaiseNative(18);
      if (IsBLOBFieldType(header.FieldType) && !readOnly_) {
        // The stored value goes at the post, as for an emptied stream.
        if (ds::TStream* stream = OpenBlobSlot(n, ds::bmWrite)) stream->SetSize(0);
      }
      SetFieldNull(record, n, true);
    } else if (IsBLOBFieldType(header.FieldType)) {
      if (readOnly_) throw rtl::Exception("Error in TUlvoBlobStream.Create - Dataset is read only!");
      // Without an active record the stream stays null and the BLOB value is dropped without an
      // error, unlike the other types, which raise 18.
      ds::TStream* stream = record != nullptr ? OpenBlobSlot(n, ds::bmWrite) : nullptr;
      if (stream != nullptr) {
        // Emptied first, so a shorter value leaves no tail of the old content. The null bit then
        // follows the final size, which makes a zero-length BLOB null.
        stream->SetSize(0);
        if (value.Data != nullptr && value.Size > 0) stream->Write(value.Data, value.Size);
        SetFieldNull(record, n, stream->Size() == 0);
      }
    } else if (value.Data != nullptr &&
               ((header.FieldType == ftString && value.Size >= 1 && value.Data[0] == 0) ||
                (header.FieldType == ftWideString && value.Size >= 2 && value.Data[0] == 0 && value.Data[1] == 0) ||
                (header.FieldType == ftDate && value.Size >= 4 && Load<std::int32_t>(value.Data) == 0) ||
                (header.FieldType == ftDateTime && value.Size >= 8 && DateTimeDayIsZero(value.Data)))) {
      // Empty text or a zero day becomes null, as in SetFieldData, and the field's old bytes stay
      // in place.
      if (record == nullptr) RaiseNative(18);
      SetFieldNull(record, n, true);
    } else {
      if (record == nullptr) RaiseNative(18);
      // Both checks come before the null bit and the bytes are changed, so a raise leaves the
      // field as it was.
      if (value.Data == nullptr) RaiseNative(19);
      // Room is left for the closing zero: a String of Size 21 takes 20 bytes and a WideString of
      // Size 22 also takes 20. The clamp below turns a negative value size into a copy of nothing.
      std::int32_t room = header.Size;
      if (header.FieldType == ftString) room = header.Size - 1;
      if (header.FieldType == ftWideString) room = header.Size - 2;
      std::uint8_t* target = record + geometry.FieldOffsets[static_cast<std::size_t>(n)];
      SetFieldNull(record, n, false);
      std::memset(target, 0, static_cast<std::size_t>(header.Size));
      std::memcpy(target, value.Data, static_cast<std::size_t>(std::clamp(value.Size, 0, std::max(room, 0))));
    }
  } else {
    if (record == nullptr) RaiseNative(18);
    const std::int32_t id = TypedValueId(value);
    std::memcpy(record + geometry.RecordDataSize, &id, 4);
    // The table's last id only moves up: with a last id of 10, writing 15 raises it to 15 and
    // writing 7 leaves it alone.
    if (id >= 0 && id > dataManager_->TableHeader().LastAutoInc) SetLastAutoIncValue(id);
    if (dataManager_->TableHeader().RecordIdMode != kRecordIdAutoInc) return;
  }
  // field is null here when the record id was written but the projection has no column for it, so
  // there is no field to report.
  if (field != nullptr && SendsChangeEvent(State())) DataEvent(ds::deFieldChange, field);
}

}  // namespace db

// TField conversions between the native forms and texts, numbers, dates and
// variants; TFields look-up.
#include "dataset/field.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>

#include "dataset/dataset.h"
#include "rtl/date_format.h"
#include "rtl/datetime.h"
#include "rtl/encoding.h"
#include "rtl/float_format.h"
#include "rtl/str_to_num.h"
#include "rtl/strutils.h"

namespace ds {

namespace {
// Converts field values between the raw bytes of a record and strings, numbers, dates and
// variants. Reads of fixed kinds pass through GetData, which asks the dataset or, while a value is
// being validated, the pending buffer. The setters convert or hand the value to one another until
// one has the native form for SetData, which checks the state, validates, stores and then reports
// the change. BLOB kinds go around this path through streams. The list functions at the end keep
// pointers to fields in order and do not delete them.
constexpr int kMaxFieldSize = 1 << 30;  // keeps DataSize() arithmetic in range

bool IsIntegerType(TFieldType t) {
  return t == ftSmallint || t == ftInteger || t == ftWord || t == ftAutoInc || t == ftLargeint;
}
bool IsFloatType(TFieldType t) { return t == ftFloat || t == ftCurrency || t == ftBCD; }
bool IsDateType(TFieldType t) { return t == ftDate || t == ftTime || t == ftDateTime; }

// Copies the bytes because a value in a record buffer need not be aligned for T; reading through a
// cast pointer would be undefined.
template <class T>
T Load(const std::uint8_t* p) {
  T v{};
  std::memcpy(&v, p, sizeof v);
  return v;
}

// Must run before a value is narrowed. The starting limits serve Integer and AutoInc, while
// Largeint holds every int64. For example 40000 fits a Word but raises for a Smallint.
void RangeCheck(const TField& f, std::int64_t v) {
  std::int64_t lo = std::numeric_limits<std::int32_t>::min(), hi = std::numeric_limits<std::int32_t>::max();
  switch (f.DataType()) {
    case ftSmallint: lo = -32768; hi = 32767; break;
    case ftWord: lo = 0; hi = 65535; break;
    case ftLargeint: return;
    default: break;
  }
  if (v < lo || v > hi)
    throw rtl::ERangeError(FormatMessage(
        msg::SFieldRangeError, {rtl::IntToStr(v), f.DisplayName(), rtl::IntToStr(lo), rtl::IntToStr(hi)}));
}

// The text of a String field's bytes: up to the first NUL, at most size.
std::string StringFieldText(const std::uint8_t* p, int size) {
  auto n = static_cast<std::size_t>(size);
  const void* nul = std::memchr(p, 0, n);
  if (nul != nullptr) n = static_cast<std::size_t>(static_cast<const std::uint8_t*>(nul) - p);
  return std::string(reinterpret_cast<const char*>(p), n);
}

// A zeroed buffer for one field value (dataSize plus two spare bytes). Most
// fields fit on the stack; a read is taken often enough that a heap buffer
// per call shows.
class TValueBuffer {
 public:
  explicit TValueBuffer(int dataSize) {
    // A data size of 254 still fits the stack array exactly; from 255 on the vector is used.
    const std::size_t bytes = static_cast<std::size_t>(dataSize) + 2;
    if (bytes > local_.size()) {
      large_.assign(bytes, 0);
      data_ = large_.data();
    } else {
      std::memset(local_.data(), 0, bytes);
    }
  }
  // A copy's pointer would still refer to the local array of the object it was copied from.
  TValueBuffer(const TValueBuffer&) = delete;
  TValueBuffer& operator=(const TValueBuffer&) = delete;
  std::uint8_t* Data() { return data_; }

 private:
  // Left uninitialised on purpose of cost: the constructor clears just the bytes in use.
  std::array<std::uint8_t, 256> local_;
  std::vector<std::uint8_t> large_;
  std::uint8_t* data_ = local_.data();
};
}  // namespace

// Relies on the codes 15 to 18 being exactly Blob, Memo, Graphic and FmtMemo.
bool IsBlobFieldType(TFieldType type) { return type >= ftBlob && type <= ftFmtMemo; }

// Accepts codes 1 to 18, 24 and 25; ftUnknown and the gap from 19 to 23 are refused.
bool IsSupportedFieldType(TFieldType type) {
  return (type >= ftString && type <= ftFmtMemo) || type == ftWideString || type == ftLargeint;
}

TField::TField(TComponent* owner, TFieldType type, int size) : TComponent(owner), dataType_(type) {
  if (!IsSupportedFieldType(type)) DatabaseErrorFmt("Feldtyp %s wird nicht unterst\xFC" "tzt", {rtl::IntToStr(type)});
  SetSize(size);
  // The default of 20 applies at construction only; a later SetSize(0) or BindToDef with size 0
  // leaves a String field at 0.
  if (type == ftString && size_ == 0) size_ = 20;
}

// Takes the pointer out of the dataset's list, which would otherwise keep pointing at a destroyed
// field.
TField::~TField() {
  if (dataSet_ != nullptr) dataSet_->Fields().Remove(this);
}

// Each dataset is checked before its list is touched. Should the second check throw, the field has
// already left the old dataset and belongs to none, so its pointer and the lists still agree.
void TField::SetDataSet(TDataSet* dataSet) {
  if (dataSet == dataSet_) return;
  if (dataSet_ != nullptr) {
    dataSet_->CheckInactive();
    dataSet_->Fields().Remove(this);
    dataSet_ = nullptr;
  }
  if (dataSet != nullptr) {
    dataSet->CheckInactive();
    dataSet->Fields().Add(this);
    dataSet_ = dataSet;
  }
}

// A negative size becomes 0, and the upper limit lets NativeDataSize add its extra bytes without
// int overflow.
void TField::SetSize(int size) { size_ = std::clamp(size, 0, kMaxFieldSize); }

void TField::BindToDef(TFieldType type, int size, int fieldNo) {
  dataType_ = type;
  // The other kinds have a width fixed by their type, or none, so their definition's size is
  // ignored.
  if (type == ftString || type == ftBytes || type == ftVarBytes || type == ftWideString) SetSize(size);
  fieldNo_ = fieldNo;
}

int TField::Index() const { return dataSet_ != nullptr ? dataSet_->Fields().IndexOf(this) : -1; }

void TField::SetIndex(int index) {
  if (dataSet_ == nullptr) return;
  dataSet_->Fields().Move(Index(), index);
}

bool TField::IsBlob() const { return IsBlobFieldType(dataType_); }

// Bytes a value takes in native form. String adds a closing NUL, so size 20 needs 21; VarBytes
// adds a two-byte length in front; WideString counts its size in bytes and adds a two-byte
// terminator. BLOB kinds give 0 because their contents travel through streams.
int NativeDataSize(TFieldType type, int size) {
  switch (type) {
    case ftString: return size + 1;
    case ftSmallint:
    case ftWord:
    case ftBoolean: return 2;
    case ftInteger:
    case ftAutoInc:
    case ftDate:
    case ftTime: return 4;
    case ftFloat:
    case ftCurrency:
    case ftBCD:
    case ftDateTime:
    case ftLargeint: return 8;
    case ftBytes: return size;
    case ftVarBytes: return size + 2;
    case ftWideString: return size + 2;
    default: return 0;
  }
}

int TField::DataSize() const { return NativeDataSize(dataType_, size_); }

TDataSet& TField::CheckDataSet() const {
  if (dataSet_ == nullptr) DatabaseErrorFmt("Feld '%s' hat keine Datenmenge", {DisplayName()});
  return *dataSet_;
}

// Answers for stored fields only: calculated and lookup fields give false here although
// CheckCanWrite accepts writes to them in some states.
bool TField::CanModify() const {
  if (ReadOnly || dataSet_ == nullptr) return false;
  if (FieldKind != fkData) return false;
  return dataSet_->CanModify();
}

void TField::CheckCanWrite() const {
  TDataSet& ds = CheckDataSet();
  TDataSetState st = ds.State();
  // Calculated and lookup values may be set while calculating or editing; ReadOnly is not
  // consulted for them.
  if (FieldKind == fkCalculated || FieldKind == fkLookup) {
    if (st != dsCalcFields && st != dsEdit && st != dsInsert) DatabaseError(msg::SNotEditing, &ds);
    return;
  }
  // ReadOnly protects the record, not search values, so key and filter buffers can still be
  // filled.
  if (ReadOnly && st != dsSetKey && st != dsFilter) DatabaseErrorFmt(msg::SFieldReadOnly, {DisplayName()});
  if (st != dsEdit && st != dsInsert && st != dsSetKey && st != dsFilter && st != dsNewValue)
    DatabaseError(msg::SNotEditing, &ds);
}

// Every kind goes through the dataset's hooks: a subclass may keep the
// calculated fields in its own record buffer or use the framework's store.
bool TField::GetData(void* buffer) const {
  // While OnValidate runs, every getter sees the proposed value, although the record still holds
  // the old one. A null pending buffer means the field is about to become NULL. The caller's
  // buffer must have room for DataSize() bytes.
  if (validating_) {
    if (validateBuffer_ == nullptr) return false;
    if (buffer != nullptr) std::memcpy(buffer, validateBuffer_, static_cast<std::size_t>(DataSize()));
    return true;
  }
  return CheckDataSet().GetFieldData(const_cast<TField&>(*this), buffer);
}

void TField::Validate(const void* buffer) {
  // The second test stops recursion: if the handler sets this same field, that inner write is
  // stored without validation, and the outer SetData then stores its own value over it.
  if (!OnValidate || validating_) return;
  validating_ = true;
  validateBuffer_ = buffer;
  try {
    OnValidate(*this);
  } catch (...) {
    // Both members must be reset before the exception leaves, or later reads would go to a buffer
    // that no longer exists.
    validating_ = false;
    validateBuffer_ = nullptr;
    throw;
  }
  validating_ = false;
  validateBuffer_ = nullptr;
}

// Stores without state check, validation or OnChange; SetData adds those around it.
void TField::SetNative(const void* buffer) { CheckDataSet().SetFieldData(*this, buffer); }

void TField::SetData(const void* buffer) {
  CheckCanWrite();
  if (IsBlob()) {
    // Native form of a BLOB kind is its whole value; nullptr clears it.
    WriteBlob({});
    return;
  }
  // Validation comes before the store so that a throwing handler leaves the record as it was.
  // OnChange comes last so that its handler reads the new value.
  Validate(buffer);
  SetNative(buffer);
  Change();
}

void TField::Change() {
  if (OnChange) OnChange(*this);
}

void TField::Clear() {
  if (IsBlob()) {
    // WriteBlob does not check the state itself, so its callers must do it first.
    CheckCanWrite();
    WriteBlob({});
    return;
  }
  // A null buffer stands for NULL and still passes through OnValidate.
  SetData(nullptr);
}

std::string TField::ReadBlob() const {
  TDataSet& ds = CheckDataSet();
  std::unique_ptr<TStream> s = ds.CreateBlobStream(const_cast<TField&>(*this), bmRead);
  // A dataset that supplies no stream makes the BLOB read as empty.
  if (!s) return {};
  return ReadWholeStream(*s);
}

void TField::WriteBlob(std::string_view value) {
  TDataSet& ds = CheckDataSet();
  {
    std::unique_ptr<TStream> s = ds.CreateBlobStream(*this, bmWrite);
    // Without a stream nothing is written, and neither the event nor OnChange follows.
    if (!s) return;
    // Emptying first keeps the tail of a longer old value from surviving behind a shorter new one.
    s->SetSize(0);
    s->Write(value.data(), static_cast<std::int64_t>(value.size()));
  }
  // Sent after the inner block has destroyed the stream, so whatever the stream does on closing is
  // finished before listeners read the field.
  ds.DataEvent(deFieldChange, this);
  Change();
}

bool TField::IsNull() const {
  if (IsBlob()) {
    TDataSet& ds = CheckDataSet();
    std::unique_ptr<TStream> s = ds.CreateBlobStream(const_cast<TField&>(*this), bmRead);
    // A BLOB of length 0 counts as NULL; AsVariant follows the same rule.
    return !s || s->Size() == 0;
  }
  return !GetData(nullptr);
}

// --- reading ----------------------------------------------------------------

rtl::Variant TField::AsVariant() const {
  if (IsBlob()) {
    std::string v = ReadBlob();
    if (v.empty()) return rtl::Variant::Null();
    return rtl::Variant(std::move(v));
  }
  TValueBuffer value(DataSize());
  std::uint8_t* buf = value.Data();
  if (!GetData(buf)) return rtl::Variant::Null();
  const std::uint8_t* p = buf;
  switch (dataType_) {
    case ftString: return rtl::Variant(StringFieldText(p, size_));
    case ftSmallint: return rtl::Variant(static_cast<std::int32_t>(Load<std::int16_t>(p)));
    // Loaded as unsigned, so the bits stored for 40000 do not come back as -25536.
    case ftWord: return rtl::Variant(static_cast<std::int32_t>(Load<std::uint16_t>(p)));
    case ftBoolean: return rtl::Variant(Load<std::int16_t>(p) != 0);
    case ftInteger:
    case ftAutoInc: return rtl::Variant(Load<std::int32_t>(p));
    case ftLargeint: return rtl::Variant(Load<std::int64_t>(p));
    case ftFloat:
    case ftCurrency:
    case ftBCD: return rtl::Variant(Load<double>(p));
    case ftDate: return rtl::Variant::FromDateTime(NativeDateToDateTime(Load<std::int32_t>(p)));
    case ftTime: return rtl::Variant::FromDateTime(NativeTimeToDateTime(Load<std::int32_t>(p)));
    case ftDateTime: return rtl::Variant::FromDateTime(NativeDateTimeToDateTime(Load<double>(p)));
    case ftBytes: return rtl::Variant(std::string(reinterpret_cast<const char*>(p), static_cast<std::size_t>(size_)));
    case ftVarBytes: {
      // The stored length is capped at the field's size: a length of 30 in a field of size 10
      // yields 10 bytes and never reads beyond the buffer.
      std::size_t n = std::min<std::size_t>(Load<std::uint16_t>(p), static_cast<std::size_t>(size_));
      return rtl::Variant(std::string(reinterpret_cast<const char*>(p + 2), n));
    }
    case ftWideString: {
      std::u16string text;
      // The size is in bytes, so a field of size 10 holds at most 5 UTF-16 units; a zero unit ends
      // the text earlier.
      std::size_t chars = static_cast<std::size_t>(size_) / 2;
      for (std::size_t i = 0; i < chars; ++i) {
        char16_t c = Load<char16_t>(p + 2 * i);
        if (c == 0) break;
        text.push_back(c);
      }
      return rtl::Variant(rtl::utf16ToCp1252(text));
    }
    default: return rtl::Variant::Null();
  }
}

std::string TField::AsString() const {
  if (dataType_ == ftString) {
    // Read in place: the text is the bytes up to the first NUL.
    TValueBuffer value(DataSize());
    std::uint8_t* buf = value.Data();
    if (!GetData(buf)) return {};
    return StringFieldText(buf, size_);
  }
  rtl::Variant v = AsVariant();
  if (v.IsNull()) return {};
  const rtl::FormatSettings& fs = rtl::GlobalFormatSettings();
  switch (dataType_) {
    case ftBoolean: return v.AsBoolean() ? "True" : "False";
    case ftFloat:
    case ftCurrency:
    case ftBCD: return rtl::FloatToStr(v.AsDouble(), fs);
    case ftDate: return rtl::DateToStr(v.AsDateTime(), fs);
    case ftTime: return rtl::TimeToStr(v.AsDateTime(), fs);
    case ftDateTime: return rtl::DateTimeToStr(v.AsDateTime(), fs);
    default:
      // Going through 64 bits lets one branch serve every integer kind, Largeint included.
      if (IsIntegerType(dataType_)) return rtl::IntToStr(v.AsInt64());
      return v.AsString();
  }
}

std::string TField::DisplayText() const {
  // NULL must be caught before formatting, because AsFloat and AsDateTime return 0 for it and the
  // format would show that as a real value.
  if (DisplayFormat.empty() || IsNull()) return AsString();
  const rtl::FormatSettings& fs = rtl::GlobalFormatSettings();
  if (IsFloatType(dataType_) || IsIntegerType(dataType_)) return rtl::FormatFloat(DisplayFormat, AsFloat(), fs);
  if (IsDateType(dataType_)) return rtl::FormatDateTime(DisplayFormat, AsDateTime(), fs);
  return AsString();
}

namespace {

// The fixed-size kinds the typed getters read straight from the record
// buffer; their AsVariant would give Integer, Int64 or Double.
struct TScalar {
  // Starts true, so ReadScalar can return the struct untouched when the field has no value.
  bool Null = true;
  bool Whole = false;      // an integer kind: Int holds it
  std::int64_t Int = 0;
  double Float = 0;        // a floating-point kind
};

bool IsScalarType(TFieldType t) { return IsIntegerType(t) || IsFloatType(t); }

// Call it only for kinds that IsScalarType accepts: any type without a case of its own is read as
// a double.
TScalar ReadScalar(const TField& f) {
  std::array<std::uint8_t, 16> buf{};  // every scalar kind is at most 8 bytes
  TScalar v;
  if (!f.GetData(buf.data())) return v;
  v.Null = false;
  const std::uint8_t* p = buf.data();
  switch (f.DataType()) {
    case ftSmallint: v.Int = Load<std::int16_t>(p); v.Whole = true; break;
    case ftWord: v.Int = Load<std::uint16_t>(p); v.Whole = true; break;
    case ftInteger:
    case ftAutoInc: v.Int = Load<std::int32_t>(p); v.Whole = true; break;
    case ftLargeint: v.Int = Load<std::int64_t>(p); v.Whole = true; break;
    default: v.Float = Load<double>(p); break;
  }
  return v;
}

}  // namespace

std::int32_t TField::AsInteger() const {
  // Largeint is kept off this shortcut because the cast would silently drop its high bits, turning
  // 4294967297 into 1. NULL gives 0, so only IsNull can tell it from a stored zero.
  if (IsIntegerType(dataType_) && dataType_ != ftLargeint) {
    const TScalar s = ReadScalar(*this);
    return s.Null ? 0 : static_cast<std::int32_t>(s.Int);
  }
  rtl::Variant v = AsVariant();
  if (v.IsNull()) return 0;
  if (dataType_ == ftString || dataType_ == ftWideString || dataType_ == ftMemo) return rtl::StrToInt(v.AsString());
  return v.AsInteger();
}

std::int64_t TField::AsLargeInt() const {
  if (IsIntegerType(dataType_)) {
    const TScalar s = ReadScalar(*this);
    return s.Null ? 0 : s.Int;
  }
  rtl::Variant v = AsVariant();
  if (v.IsNull()) return 0;
  // Text kinds are parsed here by the string routines instead of being left to the variant's own
  // conversion.
  if (dataType_ == ftString || dataType_ == ftWideString || dataType_ == ftMemo) return rtl::StrToInt64(v.AsString());
  return v.AsInt64();
}

double TField::AsFloat() const {
  if (IsScalarType(dataType_)) {
    const TScalar s = ReadScalar(*this);
    if (s.Null) return 0;
    // A Largeint beyond 2^53 may be rounded to the nearest double.
    return s.Whole ? static_cast<double>(s.Int) : s.Float;
  }
  rtl::Variant v = AsVariant();
  if (v.IsNull()) return 0;
  if (dataType_ == ftString || dataType_ == ftWideString || dataType_ == ftMemo)
    return rtl::StrToFloat(v.AsString(), rtl::GlobalFormatSettings());
  return v.AsDouble();
}

bool TField::AsBoolean() const {
  rtl::Variant v = AsVariant();
  if (v.IsNull()) return false;
  return v.AsBoolean();
}

rtl::TDateTime TField::AsDateTime() const {
  rtl::Variant v = AsVariant();
  // The 0 returned for NULL is also a real date, midnight of 1899-12-30; test IsNull where that
  // matters.
  if (v.IsNull()) return 0;
  if (dataType_ == ftString || dataType_ == ftWideString || dataType_ == ftMemo)
    return rtl::StrToDateTime(v.AsString(), rtl::GlobalFormatSettings());
  return v.AsDateTime();
}

// --- writing ----------------------------------------------------------------

void TField::SetAsString(std::string_view value) {
  const rtl::FormatSettings& fs = rtl::GlobalFormatSettings();
  // BLOB, string and byte kinds take the text untrimmed; trimming starts further down, for the
  // kinds that are parsed.
  if (IsBlob()) {
    CheckCanWrite();
    WriteBlob(value);
    return;
  }
  switch (dataType_) {
    case ftString: {
      std::vector<std::uint8_t> buf(static_cast<std::size_t>(DataSize()), 0);
      // Longer text is cut without an error: in a field of size 20, 25 characters keep the first
      // 20 and byte 21 stays NUL. Empty text is stored as an empty string, not NULL.
      std::size_t n = std::min(value.size(), static_cast<std::size_t>(size_));
      std::memcpy(buf.data(), value.data(), n);
      SetData(buf.data());
      return;
    }
    case ftBytes:
    case ftVarBytes: {
      std::vector<std::uint8_t> buf(static_cast<std::size_t>(DataSize()), 0);
      std::size_t n = std::min(value.size(), static_cast<std::size_t>(size_));
      if (dataType_ == ftVarBytes) {
        // The length prefix has 16 bits; without this cap a larger count would wrap and disagree
        // with the bytes copied.
        n = std::min<std::size_t>(n, 65535);
        auto len = static_cast<std::uint16_t>(n);
        std::memcpy(buf.data(), &len, 2);
        std::memcpy(buf.data() + 2, value.data(), n);
      } else {
        std::memcpy(buf.data(), value.data(), n);
      }
      SetData(buf.data());
      return;
    }
    case ftWideString: {
      std::u16string text = rtl::cp1252ToUtf16(value);
      std::vector<std::uint8_t> buf(static_cast<std::size_t>(DataSize()), 0);
      // Half the byte size gives the units that fit, and the two extra bytes stay zero as
      // terminator.
      std::size_t n = std::min(text.size(), static_cast<std::size_t>(size_) / 2);
      std::memcpy(buf.data(), text.data(), n * 2);
      SetData(buf.data());
      return;
    }
    default:
      break;
  }
  std::string text = rtl::Trim(value);
  // Blank input clears Boolean, numeric and date fields rather than raising a conversion error.
  if (text.empty()) {
    Clear();
    return;
  }
  if (dataType_ == ftBoolean) {
    static constexpr std::string_view kTrue = "True", kFalse = "False";
    // Any leading part of the word counts, in either case: "t" and "TR" are true, "fa" is false.
    // The text cannot be empty here; an empty one would match True.
    if (text.size() <= kTrue.size() && rtl::SameText(text, kTrue.substr(0, text.size())))
      SetAsBoolean(true);
    else if (text.size() <= kFalse.size() && rtl::SameText(text, kFalse.substr(0, text.size())))
      SetAsBoolean(false);
    else
      throw rtl::EConvertError(FormatMessage(msg::SInvalidBoolValue, {std::string(value), DisplayName()}));
    return;
  }
  if (IsIntegerType(dataType_)) {
    std::int64_t v = 0;
    if (!rtl::TryStrToInt64(text, v)) throw rtl::InvalidInteger(value);
    // Parsed as 64 bits first, so that "40000" for a Smallint raises the range error naming the
    // field and its limits.
    SetAsLargeInt(v);
    return;
  }
  if (IsFloatType(dataType_)) {
    SetAsDouble(rtl::StrToFloat(text, fs));
    return;
  }
  if (dataType_ == ftDate) {
    SetAsDateTime(rtl::StrToDate(text, fs));
  } else if (dataType_ == ftTime) {
    SetAsDateTime(rtl::StrToTime(text, fs));
  } else if (dataType_ == ftDateTime) {
    SetAsDateTime(rtl::StrToDateTime(text, fs));
  }
}

void TField::SetAsLargeInt(std::int64_t value) {
  switch (dataType_) {
    case ftSmallint:
    case ftWord: {
      RangeCheck(*this, value);
      // A Word of 40000 is kept as the 16-bit pattern of -25536; readers load it unsigned and get
      // 40000 again.
      std::int16_t v = dataType_ == ftWord ? static_cast<std::int16_t>(static_cast<std::uint16_t>(value))
                                           : static_cast<std::int16_t>(value);
      SetData(&v);
      return;
    }
    case ftInteger:
    case ftAutoInc: {
      RangeCheck(*this, value);
      auto v = static_cast<std::int32_t>(value);
      SetData(&v);
      return;
    }
    case ftLargeint:
      SetData(&value);
      return;
    case ftBoolean:
      SetAsBoolean(value != 0);
      return;
    default:
      if (IsFloatType(dataType_) || IsDateType(dataType_)) {
        // For a date kind the integer is a day count, so 2 means 1900-01-01.
        SetAsDouble(static_cast<double>(value));
        return;
      }
      SetAsString(rtl::IntToStr(value));
  }
}

void TField::SetAsDouble(double value) {
  if (IsFloatType(dataType_)) {
    SetData(&value);
  } else if (IsDateType(dataType_)) {
    SetAsDateTime(value);
  } else if (IsIntegerType(dataType_)) {
    // Variant does the conversion to a whole number; SetAsLargeInt then applies the limits of the
    // narrower kinds.
    SetAsLargeInt(rtl::Variant(value).AsInt64());
  } else if (dataType_ == ftBoolean) {
    SetAsBoolean(value != 0);
  } else {
    SetAsString(rtl::FloatToStr(value, rtl::GlobalFormatSettings()));
  }
}

void TField::SetAsFloat(double value) { SetAsDouble(value); }

void TField::SetAsBoolean(bool value) {
  if (dataType_ == ftBoolean) {
    // The native Boolean is two bytes wide, so a bool variable could not be passed to SetData.
    std::int16_t v = value ? 1 : 0;
    SetData(&v);
  } else if (IsIntegerType(dataType_)) {
    SetAsLargeInt(value ? 1 : 0);
  } else {
    SetAsString(value ? "True" : "False");
  }
}

void TField::SetAsDateTime(rtl::TDateTime value) {
  // A Date field drops the time and a Time field drops the day: 2.25 is stored as 693596 in the
  // first, as 21600000 in the second.
  switch (dataType_) {
    case ftDate: {
      std::int32_t v = DateTimeToNativeDate(value);
      SetData(&v);
      return;
    }
    case ftTime: {
      std::int32_t v = DateTimeToNativeTime(value);
      SetData(&v);
      return;
    }
    case ftDateTime: {
      double v = DateTimeToNativeDateTime(value);
      SetData(&v);
      return;
    }
    default:
      if (IsFloatType(dataType_)) {
        // Floating-point fields keep the day count itself, fraction included.
        SetData(&value);
        return;
      }
      SetAsString(rtl::DateTimeToStr(value, rtl::GlobalFormatSettings()));
  }
}

void TField::SetAsVariant(const rtl::Variant& value) {
  // The variant's type picks the setter, and that setter adapts the value to the field's type.
  // Object values have no native form and raise.
  switch (value.Type()) {
    case rtl::VarType::Empty:
    case rtl::VarType::Null: Clear(); return;
    case rtl::VarType::Integer:
    case rtl::VarType::Int64: SetAsLargeInt(value.AsInt64()); return;
    case rtl::VarType::Double: SetAsDouble(value.AsDouble()); return;
    case rtl::VarType::Boolean: SetAsBoolean(value.AsBoolean()); return;
    case rtl::VarType::DateTime: SetAsDateTime(value.AsDateTime()); return;
    case rtl::VarType::String: SetAsString(value.AsString()); return;
    case rtl::VarType::Object: throw rtl::InvalidVarCast();
  }
}

void TField::Assign(const TField& source) {
  // NULL is settled first because the raw copy below ignores GetData's result and would store
  // zeros.
  if (source.IsNull()) {
    Clear();
    return;
  }
  // With equal type and width the native bytes are copied unchanged, avoiding any conversion;
  // validation and the state check still run in SetData.
  if (source.DataType() == dataType_ && !IsBlob() && source.DataSize() == DataSize()) {
    // The extra byte keeps the vector from being empty for a Bytes field of size 0, where data()
    // may be null and SetData would take that as NULL.
    std::vector<std::uint8_t> buf(static_cast<std::size_t>(DataSize()) + 1, 0);
    source.GetData(buf.data());
    SetData(buf.data());
    return;
  }
  if (IsBlob() || source.IsBlob()) {
    SetAsString(source.AsString());
    return;
  }
  // Differing kinds go through the variant setters, so their range checks apply: a Largeint of
  // 70000 raises when assigned to a Word.
  SetAsVariant(source.AsVariant());
}

// --- TFields ------------------------------------------------------------------

TField& TFields::operator[](int index) const {
  if (index < 0 || index >= Count()) throw rtl::ListIndexError(index);
  return *list_[static_cast<std::size_t>(index)];
}

TField* TFields::FindField(std::string_view name) const {
  // Names are compared ignoring case, and the first match in list order wins.
  for (TField* f : list_)
    if (rtl::SameText(f->FieldName(), name)) return f;
  return nullptr;
}

TField& TFields::FieldByName(std::string_view name) const {
  TField* f = FindField(name);
  if (f == nullptr) DatabaseErrorFmt(msg::SFieldNotFound, {std::string(name)}, dataSet_);
  return *f;
}

TField* TFields::FieldByNumber(int fieldNo) const {
  for (TField* f : list_)
    if (f->FieldNo() == fieldNo) return f;
  return nullptr;
}

int TFields::IndexOf(const TField* field) const {
  auto it = std::find(list_.begin(), list_.end(), field);
  return it == list_.end() ? -1 : static_cast<int>(it - list_.begin());
}

void TFields::Add(TField* field) {
  // Adding a field twice has no effect, so each pointer stands in the list at most once.
  if (IndexOf(field) < 0) list_.push_back(field);
}

// Compares pointers only and never looks into the field, which matters because the field's
// destructor calls it. A pointer not in the list is ignored.
void TFields::Remove(TField* field) { list_.erase(std::remove(list_.begin(), list_.end(), field), list_.end()); }

void TFields::Move(int from, int to) {
  if (from < 0 || from >= Count()) return;
  // A valid from means the list is not empty, so the upper bound is never negative.
  to = std::clamp(to, 0, Count() - 1);
  TField* f = list_[static_cast<std::size_t>(from)];
  list_.erase(list_.begin() + from);
  // The target is the position after removal: moving index 0 to 2 in A, B, C first leaves B, C and
  // then gives B, C, A.
  list_.insert(list_.begin() + to, f);
}

}  // namespace ds

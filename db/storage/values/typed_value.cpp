// Typed values: block handling, setters and getters, the type table,
// ConvertValue, CommonValueType and CompareValues.
//
// Dates are stored as integer day numbers (day 1 = 0001-01-01, 693594 =
// 1899-12-30) and times as milliseconds since midnight; date-times at the
// interfaces are days since 1899-12-30 as a double. Conversions build the
// result in a separate value and move it in only on success, so a failed
// conversion leaves the value as it was.
#include "db/storage/values/typed_value.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>

#include "db/storage/values/collation.h"
#include "db/storage/engine_state.h"
#include "db/storage/values/tbl_exception.h"
#include "rtl/date_format.h"
#include "rtl/encoding.h"
#include "rtl/exceptions.h"
#include "rtl/float_format.h"
#include "rtl/str_to_num.h"
#include "rtl/strutils.h"

namespace db {

namespace {

// Keeps a value as a type code with a byte block and turns it into native values, variants, texts
// and other types. Setters write through NewBlock and getters read through Read or BlockText, so a
// setter and its getter must agree on the stored C++ type. ConvertValue has Convert fill a fresh
// value with the same setters; CompareValues brings both operands to one type and then compares
// them. ANSI texts compare by the rank tables that InitCollation fills, so it has to run before
// the first such comparison.
constexpr TFieldTypeInfo kFieldTypes[] = {
    {ftAutoInc, "AUTOINC", "AutoInc"},
    {ftInteger, "INTEGER", "Integer"},
    {ftString, "STRING", "String"},
    {ftWideString, "WIDESTRING", "Wide String"},
    {ftDate, "DATE", "Date"},
    {ftTime, "TIME", "Time"},
    {ftDateTime, "DATETIME", "DateTime"},
    {ftCurrency, "CURRENCY", "Currency"},
    {ftBoolean, "LOGICAL", "Logical"},
    {ftMemo, "MEMO", "Memo"},
    {ftFmtMemo, "FMTMEMO", "Formatted Memo"},
    {ftGraphic, "GRAPHIC", "Graphic"},
    {ftBlob, "BLOB", "BLOB"},
    {ftSmallint, "SMALLINT", "Small Integer"},
    {ftWord, "WORD", "Word"},
    {ftFloat, "FLOAT", "Float"},
    {ftBCD, "BCD", "BCD"},
    {ftBytes, "BYTES", "Bytes"},
    {ftLargeint, "LARGEINT", "Large Integer"},
};

// A date-time split into day number and milliseconds since midnight.
struct TimeStamp {
  std::int64_t Date;
  std::int64_t Time;
};

[[noreturn]] void ThrowBadDate() { throw rtl::EConvertError(rtl::msg::SDateEncodeError); }

// Rounds a count of milliseconds; NaN, infinities and counts beyond +-2^62
// are not time stamps.
std::int64_t RoundMilliseconds(double ms) {
  const double m = std::nearbyint(ms);
  if (!std::isfinite(m) || std::fabs(m) > 4.6e18) ThrowBadDate();
  return static_cast<std::int64_t>(m);
}

// Rounding comes before the split, so Time stays within 0 to 86399999: 0.9999999999 rounds to
// 86400000 ms and becomes midnight of the next day.
TimeStamp DateTimeToTimeStamp(double value) {
  const std::int64_t m = RoundMilliseconds(value * MSecsPerDay);
  TimeStamp ts{};
  if (m >= 0) {
    ts.Date = DateDelta + m / MSecsPerDay;
    ts.Time = m % MSecsPerDay;
  } else {
    // Before 1899-12-30 the whole part counts days back while the fraction still counts forward
    // from midnight: -1.25 is -108000000 ms, which gives day 693593 and 21600000 ms, that is
    // 06:00.
    ts.Date = DateDelta - (-m) / MSecsPerDay;
    ts.Time = (-m) % MSecsPerDay;
  }
  // SetDate narrows the day to 32 bits, while the limit on milliseconds alone would let about 53
  // billion days through.
  if (ts.Date < INT32_MIN || ts.Date > INT32_MAX) ThrowBadDate();
  return ts;
}

double TimeStampToDateTime(std::int64_t date, std::int64_t time) {
  // The setters can store a day below 1; it fails here, when the value is read as a date-time.
  if (date < 1 || time < 0) ThrowBadDate();
  const std::int64_t v = (date - DateDelta) * MSecsPerDay;  // |date| < 2^32: no overflow
  // Mirrors the split: day 693593 with 21600000 ms gives (-86400000 - 21600000) / 86400000 = -1.25
  // again. Values between -1 and 0 change sign on the way, as -0.25 splits into day 693594 at
  // 06:00 and comes back as 0.25.
  return v < 0 ? static_cast<double>(v - time) / MSecsPerDay : static_cast<double>(v + time) / MSecsPerDay;
}

// Reads a scalar from the start of the block; missing bytes read as zero.
template <typename T>
T Read(const TTypedValue& v) {
  T r{};
  if (v.Data != nullptr && v.Size > 0)
    std::memcpy(&r, v.Data, std::min<std::size_t>(sizeof(T), static_cast<std::size_t>(v.Size)));
  return r;
}

// Gives V a new zero-filled owned block of `size` bytes and the type.
unsigned char* NewBlock(TTypedValue& v, TFieldType type, std::int32_t size) {
  // The old block is freed before the new one is filled, so bytes handed to a setter must not lie
  // in V's own block.
  Clear(v);
  // make_unique zeroes the bytes; the text setters rely on this for their terminator and write
  // none themselves.
  v.Block = std::make_unique<unsigned char[]>(static_cast<std::size_t>(size));
  v.Data = v.Block.get();
  v.FieldType = type;
  v.Size = size;
  v.IsNull = false;
  v.NotOwned = false;
  return v.Data;
}

// size may be larger than T but never smaller: SetDate puts a 4-byte day in an 8-byte block and
// the rest stays zero.
template <typename T>
void Store(TTypedValue& v, TFieldType type, std::int32_t size, T value) {
  std::memcpy(NewBlock(v, type, size), &value, sizeof(T));
}

// The bytes of the block up to its first zero byte, never beyond Size.
std::string_view BlockText(const TTypedValue& v) {
  if (v.Data == nullptr || v.Size <= 0) return {};
  const auto* p = reinterpret_cast<const char*>(v.Data);
  const std::size_t n = static_cast<std::size_t>(v.Size);
  const void* zero = std::memchr(p, 0, n);
  // A memo block may have no zero byte, and then all Size bytes are the text. The view points into
  // the block and is valid only until v is set, cleared or converted.
  return {p, zero ? static_cast<std::size_t>(static_cast<const char*>(zero) - p) : n};
}

std::int32_t CheckedSize(std::size_t n) {
  // Sizes are kept in 32 bits, so a longer length raises instead of wrapping to a negative size.
  if (n > static_cast<std::size_t>(INT32_MAX)) throw rtl::RangeError();
  return static_cast<std::int32_t>(n);
}

// Integer value of an integer-typed value (Word zero-extended).
std::int64_t IntegerOf(const TTypedValue& v) {
  // Each type is read at its stored width to keep the sign: SmallInt -1 is the bytes FF FF, which
  // zero-filled to a wider integer would read as 65535.
  switch (v.FieldType) {
    case ftSmallint: return Read<std::int16_t>(v);
    case ftWord: return Read<std::uint16_t>(v);
    case ftInteger:
    case ftAutoInc: return Read<std::int32_t>(v);
    default: return Read<std::int64_t>(v);
  }
}

// A double rounded half to even for an integer target; fails outside int64.
std::int64_t RoundToInt64(double d) {
  const double r = std::nearbyint(d);
  // The upper bound is strict because 2^63 exists as a double but not as an int64. Writing the
  // test as a negated range also makes NaN fail, before the cast would be undefined.
  if (!(r >= -9223372036854775808.0 && r < 9223372036854775808.0)) throw rtl::InvalidOp();
  return static_cast<std::int64_t>(r);
}

void SetNumberAsDateTime(TTypedValue& out, TFieldType target, double value) {
  // The setters only check that the day fits 32 bits, so days before 0001-01-01 are refused here:
  // -693593 is day 1 and passes, -693594 is day 0 and raises. The check holds for a time target
  // too, though only the time is kept.
  if (DateTimeToTimeStamp(value).Date < 1) ThrowBadDate();
  if (target == ftDate)
    SetDate(out, value);
  else if (target == ftTime)
    SetTime(out, value);
  else
    SetDateTime(out, value);
}

bool IsDateType(TFieldType t) { return t == ftDate || t == ftTime || t == ftDateTime; }

// Stores an integer in an integer, boolean, float or date target; false for
// the other targets.
bool FromInteger(TTypedValue& out, TFieldType target, std::int64_t x) {
  // Going through unsigned makes narrowing wrap without an error: 70000 becomes 70000 - 65536 =
  // 4464 as SmallInt, and -1 becomes 65535 as Word.
  const auto bits = static_cast<std::uint64_t>(x);
  switch (target) {
    case ftString: SetString(out, rtl::IntToStr(x)); return true;
    case ftWideString: SetWideString(out, rtl::cp1252ToUtf16(rtl::IntToStr(x))); return true;
    case ftSmallint:
      SetSmallInt(out, static_cast<std::int16_t>(static_cast<std::uint16_t>(bits)));
      return true;
    case ftWord: SetWord(out, static_cast<std::uint16_t>(bits)); return true;
    case ftInteger: SetInteger(out, static_cast<std::int32_t>(static_cast<std::uint32_t>(bits))); return true;
    case ftLargeint: SetLargeInt(out, x); return true;
    case ftBoolean: SetBoolean(out, x != 0); return true;
    // Beyond 2^53 a double cannot hold every integer, so 9007199254740993 is stored as
    // 9007199254740992.
    case ftFloat: SetFloat(out, static_cast<double>(x)); return true;
    case ftCurrency: SetCurrency(out, static_cast<double>(x)); return true;
    case ftDate:
    case ftTime:
    // The integer counts days since 1899-12-30: 2 becomes 1900-01-01, and as a time any whole
    // number of days is midnight.
    case ftDateTime: SetNumberAsDateTime(out, target, static_cast<double>(x)); return true;
    default: return false;
  }
}

// Fills `out` with `src` converted to `target`. Returns false for a refused
// pair; a content failure throws. `out` may end with another type than
// `target` (a text parsed for AutoInc).
bool Convert(const TTypedValue& src, TFieldType target, TTypedValue& out) {
  // A false return rules the pair out by type and ends as error 2092 in ConvertValue; an exception
  // means this content failed and ends as 2093. src and out must be different values, since
  // filling out frees its block while src is still read.
  const TFieldType source = src.FieldType;
  switch (source) {
    case ftString: {
      const std::string_view s = BlockText(src);
      switch (target) {
        case ftSmallint:
          // The text only has to parse as a 32-bit integer; the cut to 16 bits then wraps as in
          // FromInteger, so "70000" gives 4464.
          SetSmallInt(out, static_cast<std::int16_t>(
                               static_cast<std::uint16_t>(static_cast<std::uint32_t>(rtl::StrToInt(s)))));
          return true;
        case ftWord:
          SetWord(out, static_cast<std::uint16_t>(static_cast<std::uint32_t>(rtl::StrToInt(s))));
          return true;
        case ftInteger:
        case ftAutoInc: SetInteger(out, rtl::StrToInt(s)); return true;
        case ftLargeint: SetLargeInt(out, rtl::StrToInt64(s)); return true;
        // Any text other than "true" becomes false rather than an error, "1" and "yes" included.
        case ftBoolean: SetBoolean(out, rtl::SameText(s, "true")); return true;
        case ftFloat: SetFloat(out, rtl::StrToFloat(s)); return true;
        case ftCurrency: SetCurrency(out, rtl::StrToFloat(s)); return true;
        case ftDate: SetDate(out, rtl::StrToDate(s)); return true;
        case ftTime: SetTime(out, rtl::StrToTime(s)); return true;
        case ftDateTime: SetDateTime(out, rtl::StrToDateTime(s)); return true;
        case ftMemo:
        case ftFmtMemo:
          // The block is copied with its terminator, so a memo made from a string is one byte
          // longer than its text.
          Assign(src, out);
          out.FieldType = target;
          return true;
        case ftWideString: SetWideString(out, rtl::cp1252ToUtf16(s)); return true;
        default: return false;
      }
    }
    case ftWideString: {
      // Refused before the detour through String, which would accept these targets.
      if (target == ftMemo || target == ftFmtMemo || target == ftAutoInc) return false;
      TTypedValue narrow;
      SetString(narrow, rtl::utf16ToCp1252(AsWideString(src)));
      // This has to be settled before the recursion: Convert has no String to String case and
      // would refuse it.
      if (target == ftString) {
        out = std::move(narrow);
        return true;
      }
      return Convert(narrow, target, out);
    }
    case ftSmallint:
    case ftInteger:
    case ftAutoInc:
    case ftWord:
    case ftLargeint:
      if (target == ftAutoInc) {
        // Integer has the same 4-byte form as AutoInc, so changing the type code is enough; the
        // other integer types are refused, even where the number would fit.
        if (source != ftInteger) return false;
        SetInteger(out, Read<std::int32_t>(src));
        out.FieldType = ftAutoInc;
        return true;
      }
      return FromInteger(out, target, IntegerOf(src));
    case ftBoolean: {
      const bool b = Read<std::uint8_t>(src) != 0;
      switch (target) {
        case ftString: SetString(out, b ? "true" : "false"); return true;
        case ftWideString: SetWideString(out, b ? u"true" : u"false"); return true;
        case ftSmallint:
        case ftInteger:
        case ftWord:
        case ftLargeint: return FromInteger(out, target, b ? 1 : 0);
        case ftFloat: SetFloat(out, b ? 1.0 : 0.0); return true;
        case ftCurrency:
        case ftDate:
        case ftTime:
        // Thrown rather than returned as false, so these pairs are reported as 2093 and not as
        // 2092.
        case ftDateTime: throw rtl::InvalidVarCast();
        default: return false;
      }
    }
    case ftFloat:
    case ftCurrency: {
      const double d = Read<double>(src);
      switch (target) {
        case ftString: SetString(out, rtl::FloatToStr(d)); return true;
        case ftWideString: SetWideString(out, rtl::cp1252ToUtf16(rtl::FloatToStr(d))); return true;
        case ftSmallint:
        case ftInteger:
        case ftWord:
        // Halves go to the even neighbour, 2.5 to 2 and 3.5 to 4, and the result then wraps to the
        // target's width.
        case ftLargeint: return FromInteger(out, target, RoundToInt64(d));
        case ftBoolean: SetBoolean(out, d != 0); return true;
        case ftFloat: SetFloat(out, d); return true;
        case ftCurrency: SetCurrency(out, d); return true;
        case ftDate:
        case ftTime:
        case ftDateTime:
          // Float and Currency share their storage, but only Float may become a date.
          if (source == ftCurrency) throw rtl::InvalidVarCast();
          SetNumberAsDateTime(out, target, d);
          return true;
        default: return false;
      }
    }
    case ftDate:
    case ftDateTime: {
      if (target == ftAutoInc) return false;
      // Numeric targets receive this count of days since 1899-12-30: 1900-01-01 at 18:00 is 2.75,
      // which becomes 3 as an Integer.
      const double t = AsDateTime(src);
      switch (target) {
        case ftString: SetString(out, rtl::DateTimeToStr(t)); return true;
        case ftWideString: SetWideString(out, rtl::cp1252ToUtf16(rtl::DateTimeToStr(t))); return true;
        case ftSmallint:
        case ftInteger:
        case ftWord:
        case ftLargeint: return FromInteger(out, target, RoundToInt64(t));
        case ftBoolean: SetBoolean(out, t != 0); return true;
        case ftFloat: SetFloat(out, t); return true;
        case ftCurrency: SetCurrency(out, t); return true;
        case ftDate: SetDate(out, t); return true;
        case ftTime: SetTime(out, t); return true;
        case ftDateTime: SetDateTime(out, t); return true;
        default: return false;
      }
    }
    case ftTime: {
      if (target == ftAutoInc) return false;
      const double t = AsDateTime(src);
      switch (target) {
        case ftString: SetString(out, rtl::TimeToStr(t)); return true;
        case ftWideString: SetWideString(out, rtl::cp1252ToUtf16(rtl::TimeToStr(t))); return true;
        case ftSmallint:
        case ftInteger:
        case ftWord:
        // A time is less than a day and counts as 0; rounding its fraction would turn 18:00, which
        // is 0.75, into 1.
        case ftLargeint: return FromInteger(out, target, 0);
        // Tests the stored milliseconds, so midnight is the one time that becomes false.
        case ftBoolean: SetBoolean(out, Read<std::int32_t>(src) != 0); return true;
        case ftFloat: SetFloat(out, t); return true;
        case ftCurrency: SetCurrency(out, t); return true;
        // A time carries no day, so the date becomes day zero of the date-time count, 1899-12-30.
        case ftDate: SetDate(out, 0.0); return true;
        case ftDateTime: SetDateTime(out, t); return true;
        default: return false;
      }
    }
    case ftMemo:
    case ftFmtMemo:
      switch (target) {
        case ftString: {
          Assign(src, out);
          if (!out.IsNull) {
            // A memo block need not end in a zero byte but a String block does, so the copy made
            // by Assign is replaced by one a byte longer: 5 bytes become 6, the last left zero.
            const std::int32_t size = CheckedSize(static_cast<std::size_t>(std::max(src.Size, 0)) + 1);
            out.Block = std::make_unique<unsigned char[]>(static_cast<std::size_t>(size));
            if (src.Data != nullptr && src.Size > 0)
              std::memcpy(out.Block.get(), src.Data, static_cast<std::size_t>(src.Size));
            out.Data = out.Block.get();
            out.Size = size;
          }
          out.FieldType = ftString;
          return true;
        }
        case ftMemo:
        case ftFmtMemo: Assign(src, out); return true;  // keeps its own code
        case ftWideString: SetWideString(out, rtl::cp1252ToUtf16(BlockText(src))); return true;
        default: return false;
      }
    default: return false;
  }
}

// The names come from FieldTypeName, so a type without a case there, such as a memo, shows as
// "unknown" in the message.
[[noreturn]] void ThrowConvert(std::int32_t code, TFieldType from, TFieldType to) {
  throw UTblException(code, "", {FieldTypeName(from), FieldTypeName(to)});
}

// Index of a type in the common-type table, -1 when it has no row.
int CommonIndex(TFieldType t) {
  // The position in this list is the row and column number in kCommon. A type added here needs a
  // row and a column there at the same position, and a higher loop bound below.
  constexpr TFieldType kOrder[] = {ftString,  ftSmallint, ftInteger, ftWord,       ftBoolean,
                                   ftFloat,   ftCurrency, ftDate,    ftTime,       ftDateTime,
                                   ftAutoInc, ftMemo,     ftFmtMemo, ftWideString, ftLargeint};
  for (int i = 0; i < 15; ++i)
    if (kOrder[i] == t) return i;
  return -1;
}

// Rows: first type, columns: second type, in the order of CommonIndex.
constexpr TFieldType kCommon[15][15] = {
    {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 24, 1},
    {1, 2, 3, 3, 2, 6, 7, 11, 11, 11, 3, 0, 0, 24, 25},
    {1, 3, 3, 3, 3, 6, 7, 11, 11, 11, 3, 0, 0, 24, 25},
    {1, 3, 3, 4, 4, 6, 7, 11, 11, 11, 3, 0, 0, 24, 25},
    {1, 2, 3, 4, 5, 6, 0, 0, 0, 0, 3, 0, 0, 24, 25},
    {1, 6, 6, 6, 6, 6, 7, 11, 11, 11, 6, 0, 0, 24, 6},
    {1, 7, 7, 7, 7, 7, 7, 0, 0, 0, 7, 0, 0, 24, 7},
    {1, 11, 11, 11, 11, 11, 0, 9, 11, 11, 11, 0, 0, 24, 11},
    {1, 11, 11, 11, 11, 11, 0, 11, 10, 11, 11, 0, 0, 24, 11},
    {1, 11, 11, 11, 11, 11, 0, 11, 11, 11, 11, 0, 0, 24, 11},
    {1, 3, 3, 3, 3, 6, 7, 11, 11, 11, 3, 0, 0, 24, 25},
    {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 24, 0},
    {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 24, 0},
    {24, 24, 24, 24, 24, 24, 24, 24, 24, 24, 24, 24, 24, 24, 24},
    {1, 25, 25, 25, 25, 6, 7, 11, 11, 11, 25, 0, 0, 24, 25},
};

// Gives the result codes of CompareValues: 0 equal, 1 first greater, 2 second greater.
template <typename T>
int Order(T a, T b) {
  return a == b ? 0 : (a > b ? 1 : 2);
}

// Maps the sign of a collation result to the codes of Order, so a negative result becomes 2.
int OrderOfSign(int c) { return c == 0 ? 0 : (c > 0 ? 1 : 2); }

}  // namespace

// The heap block stays where it is when its owner moves, so copying the Data pointer is enough.
// Init must follow, or the source would keep pointing at bytes it no longer owns.
TTypedValue::TTypedValue(TTypedValue&& other) noexcept
    : FieldType(other.FieldType),
      Size(other.Size),
      IsNull(other.IsNull),
      Data(other.Data),
      NotOwned(other.NotOwned),
      Block(std::move(other.Block)) {
  Init(other);
}

TTypedValue& TTypedValue::operator=(TTypedValue&& other) noexcept {
  // Without this test a self-move would end in Init and wipe the value.
  if (this != &other) {
    Block = std::move(other.Block);
    FieldType = other.FieldType;
    Size = other.Size;
    IsNull = other.IsNull;
    Data = other.Data;
    NotOwned = other.NotOwned;
    Init(other);
  }
  return *this;
}

std::span<const TFieldTypeInfo> FieldTypeTable() { return kFieldTypes; }

// Unlike Clear, this drops the block whatever NotOwned says and resets that flag too.
void Init(TTypedValue& V) {
  V.Block.reset();
  V.Data = nullptr;
  V.IsNull = true;
  V.FieldType = ftUnknown;
  V.Size = 0;
  V.NotOwned = false;
}

// NotOwned keeps its value here, so code that gives V a block afterwards has to reset it, as
// NewBlock and Assign do.
void Clear(TTypedValue& V) {
  if (!V.NotOwned) V.Block.reset();
  V.Data = nullptr;
  V.IsNull = true;
  V.FieldType = ftUnknown;
  V.Size = 0;
}

void Assign(const TTypedValue& Source, TTypedValue& Dest) {
  if (&Source == &Dest) {
    // Assigning a value to itself is the way to turn borrowed bytes into owned ones; a value that
    // owns its block is left alone.
    if (Dest.NotOwned && Dest.Data != nullptr) {  // take an owned copy of the borrowed bytes
      TTypedValue copy;
      Assign(Source, copy);
      Dest = std::move(copy);
    }
    Dest.NotOwned = false;
    return;
  }
  // Dest gives up its bytes before the copy, so Source must not borrow from Dest's block. Dest
  // owns the result even when Source only borrows.
  Clear(Dest);
  Dest.NotOwned = false;
  Dest.FieldType = Source.FieldType;
  Dest.IsNull = Source.IsNull;
  if (Source.Data != nullptr) {
    const auto size = static_cast<std::size_t>(std::max(Source.Size, 0));
    // A size of zero still yields a non-null pointer, so a value with an empty block stays
    // distinct from one without data.
    Dest.Block = std::make_unique<unsigned char[]>(size);
    if (size > 0) std::memcpy(Dest.Block.get(), Source.Data, size);
    Dest.Data = Dest.Block.get();
    Dest.Size = Source.Size < 0 ? 0 : Source.Size;
  }
}

// The null keeps a field type, which CompareValues passes over, as it looks at IsNull first.
void SetNull(TTypedValue& V, TFieldType FieldType) {
  Clear(V);
  V.FieldType = FieldType;
}

void SetInteger(TTypedValue& V, std::int32_t Value) { Store(V, ftInteger, 4, Value); }
void SetSmallInt(TTypedValue& V, std::int16_t Value) { Store(V, ftSmallint, 2, Value); }
void SetWord(TTypedValue& V, std::uint16_t Value) { Store(V, ftWord, 2, Value); }
void SetLargeInt(TTypedValue& V, std::int64_t Value) { Store(V, ftLargeint, 8, Value); }
void SetBoolean(TTypedValue& V, bool Value) {
  Store(V, ftBoolean, 1, static_cast<std::uint8_t>(Value ? 1 : 0));
}
void SetFloat(TTypedValue& V, double Value) { Store(V, ftFloat, 8, Value); }
void SetCurrency(TTypedValue& V, double Value) { Store(V, ftCurrency, 8, Value); }

void SetDate(TTypedValue& V, double Value) {
  // The time part is dropped: 2.75 stores day 693596.
  Store(V, ftDate, 8, static_cast<std::int32_t>(DateTimeToTimeStamp(Value).Date));
}

void SetTime(TTypedValue& V, double Value) {
  // The day part is dropped, and its sign with it: 1.25 and -1.25 both store 21600000.
  Store(V, ftTime, 8, static_cast<std::int32_t>(DateTimeToTimeStamp(Value).Time));
}

void SetDateTime(TTypedValue& V, double Value) {
  const TimeStamp ts = DateTimeToTimeStamp(Value);
  // One double counts milliseconds from day 0: 2.75 is stored as 693596 * 86400000 + 64800000.
  // This is exact for days up to about 104 million, where the sum reaches 2^53.
  Store(V, ftDateTime, 8, static_cast<double>(ts.Date) * MSecsPerDay + static_cast<double>(ts.Time));
}

void SetString(TTypedValue& V, std::string_view Value) {
  // An empty text becomes null, so the two cannot be told apart once stored.
  if (Value.empty()) {
    SetNull(V, ftString);
    return;
  }
  // Checked before NewBlock, so a text that is too long raises while V still holds its old value.
  // The extra byte is the terminator: "abc" takes 4 bytes.
  const std::int32_t size = CheckedSize(Value.size() + 1);
  std::memcpy(NewBlock(V, ftString, size), Value.data(), Value.size());
}

void SetWideString(TTypedValue& V, std::u16string_view Value) {
  if (Value.empty()) {
    SetNull(V, ftWideString);
    return;
  }
  // Bounds the length before it is doubled: the longest text let through has 1073741822 units and
  // takes 2 * 1073741823 = 2147483646 bytes, which still fits an int32.
  if (Value.size() >= static_cast<std::size_t>(INT32_MAX / 2)) throw rtl::RangeError();
  const std::int32_t size = CheckedSize(2 * (Value.size() + 1));
  std::memcpy(NewBlock(V, ftWideString, size), Value.data(), 2 * Value.size());
}

std::int32_t AsInteger(const TTypedValue& V) {
  // The typed getters do not convert: null or another type raises, so a caller with mixed types
  // runs ConvertValue first.
  if (V.IsNull || (V.FieldType != ftInteger && V.FieldType != ftAutoInc)) throw UTblException(2107, "");
  return Read<std::int32_t>(V);
}

std::int16_t AsSmallInt(const TTypedValue& V) {
  if (V.IsNull || V.FieldType != ftSmallint) throw UTblException(61, "");
  return Read<std::int16_t>(V);
}

std::uint16_t AsWord(const TTypedValue& V) {
  if (V.IsNull || V.FieldType != ftWord) throw UTblException(63, "");
  return Read<std::uint16_t>(V);
}

std::int64_t AsLargeInt(const TTypedValue& V) {
  if (V.IsNull || V.FieldType != ftLargeint) throw UTblException(62, "");
  return Read<std::int64_t>(V);
}

bool AsBoolean(const TTypedValue& V) {
  if (V.IsNull || V.FieldType != ftBoolean) throw UTblException(2113, "");
  return Read<std::uint8_t>(V) != 0;
}

double AsFloat(const TTypedValue& V) {
  if (V.IsNull || (V.FieldType != ftFloat && V.FieldType != ftCurrency)) throw UTblException(60, "");
  return Read<double>(V);
}

double AsDateTime(const TTypedValue& V) {
  if (V.IsNull || !IsDateType(V.FieldType)) throw UTblException(2140, "");
  switch (V.FieldType) {
    case ftDate: return TimeStampToDateTime(Read<std::int32_t>(V), 0);
    // Placing the time on day 693594, the zero of the date-time count, leaves just the fraction:
    // 21600000 ms gives 0.25.
    case ftTime: return TimeStampToDateTime(DateDelta, Read<std::int32_t>(V));
    default: {
      // The stored double counts from day 0 and not from 1899-12-30, so division yields the day
      // number directly and TimeStampToDateTime does the shift.
      const std::int64_t m = RoundMilliseconds(Read<double>(V));
      return TimeStampToDateTime(m / MSecsPerDay, m % MSecsPerDay);
    }
  }
}

std::string AsString(const TTypedValue& V) {
  if (V.IsNull) return {};
  switch (V.FieldType) {
    case ftString:
    case ftMemo:
    case ftFmtMemo: return std::string(BlockText(V));
    case ftInteger: return rtl::IntToStr(Read<std::int32_t>(V));
    case ftFloat: return rtl::FloatToStr(Read<double>(V));
    // The remaining types give an empty text and no error; ConvertValue to ftString handles dates,
    // booleans and the other numbers.
    default: return {};
  }
}

std::u16string AsWideString(const TTypedValue& V) {
  if (V.IsNull || V.FieldType != ftWideString || V.Data == nullptr || V.Size < 2) return {};
  const std::size_t units = static_cast<std::size_t>(V.Size) / 2;
  std::u16string r;
  for (std::size_t i = 0; i < units; ++i) {
    char16_t u;
    // Copied bytewise because Data is a byte pointer with no promise of alignment for char16_t.
    std::memcpy(&u, V.Data + 2 * i, 2);
    if (u == 0) break;
    r.push_back(u);
  }
  return r;
}

rtl::Variant AsVariant(const TTypedValue& V) {
  if (V.IsNull) return rtl::Variant::Null();
  switch (V.FieldType) {
    case ftString: return rtl::Variant(std::string(BlockText(V)));
    // SmallInt and Word both widen to 32 bits, which keeps -1 and 65535 apart.
    case ftSmallint: return rtl::Variant(static_cast<std::int32_t>(Read<std::int16_t>(V)));
    case ftInteger:
    case ftAutoInc: return rtl::Variant(Read<std::int32_t>(V));
    case ftWord: return rtl::Variant(static_cast<std::int32_t>(Read<std::uint16_t>(V)));
    case ftBoolean: return rtl::Variant(Read<std::uint8_t>(V) != 0);
    case ftFloat:
    case ftCurrency: return rtl::Variant(Read<double>(V));
    case ftDate:
    case ftTime:
    case ftDateTime: return rtl::Variant::FromDateTime(AsDateTime(V));
    case ftWideString: return rtl::Variant(rtl::utf16ToCp1252(AsWideString(V)));
    case ftLargeint: return rtl::Variant(Read<std::int64_t>(V));
    // Memos and the other types without a case come out as Null even when they hold data.
    default: return rtl::Variant::Null();
  }
}

std::string FieldTypeName(TFieldType Code) {
  switch (Code) {
    case ftString: return "String";
    case ftSmallint: return "SmallInt";
    case ftInteger: return "Integer";
    case ftWord: return "Word";
    case ftBoolean: return "Boolean";
    case ftFloat: return "Float";
    case ftCurrency: return "Currency";
    case ftDate: return "Date";
    case ftTime: return "Time";
    case ftDateTime: return "DateTime";
    case ftAutoInc: return "AutoInc";
    case ftWideString: return "WideString";
    case ftLargeint: return "LargeInt";
    default: return "unknown";
  }
}

bool IsNumericType(TFieldType Code) {
  return Code == ftSmallint || Code == ftInteger || Code == ftWord || Code == ftFloat || Code == ftCurrency ||
         Code == ftAutoInc || Code == ftLargeint;
}

bool IsIntegerType(TFieldType Code) {
  return Code == ftSmallint || Code == ftInteger || Code == ftWord || Code == ftAutoInc || Code == ftLargeint;
}

bool IsStringType(TFieldType Code) { return Code == ftString || Code == ftWideString; }

TFieldType FieldTypeBySQLName(std::string_view Name) {
  std::string name = rtl::UpperCase(Name);
  // The type table has one SQL name per type, so synonyms are mapped to that name before the
  // search: "varchar" becomes STRING and finds ftString.
  if (name == "BOOLEAN") name = "LOGICAL";
  if (name == "CHAR" || name == "VARCHAR" || name == "VARCHAR2") name = "STRING";
  for (const TFieldTypeInfo& row : kFieldTypes)
    if (name == row.SQLName) return row.Code;
  return ftUnknown;
}

std::int32_t BufferTextLength(std::span<const unsigned char> Buffer, bool Wide) {
  std::size_t n = 0;
  // The result is in bytes also for wide text, so "ab" gives 4. Stepping by two looks for a zero
  // unit at even offsets only, and an odd last byte is not counted.
  if (Wide) {
    while (n + 1 < Buffer.size() && (Buffer[n] != 0 || Buffer[n + 1] != 0)) n += 2;
  } else {
    while (n < Buffer.size() && Buffer[n] != 0) ++n;
  }
  return CheckedSize(n);
}

std::string BufferToHex(std::span<const unsigned char> Buffer) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string r;
  r.reserve(Buffer.size() * 2);
  for (const unsigned char b : Buffer) {
    r.push_back(kDigits[b >> 4]);
    r.push_back(kDigits[b & 15]);
  }
  return r;
}

std::string RandomName(std::string_view Prefix) {
  // Draws from the engine's shared generator, so each call advances its state. Nothing checks
  // whether a name was drawn before.
  std::uniform_int_distribution<std::int32_t> draw(0, INT32_MAX - 1);
  return std::string(Prefix) + rtl::IntToStr(draw(State().Random));
}

void ConvertValue(TTypedValue& V, TFieldType Target) {
  // A null has no content to convert and takes on the target type, even for a pair that Convert
  // would refuse.
  if (V.IsNull) {
    V.FieldType = Target;
    return;
  }
  if (V.FieldType == Target) return;
  const TFieldType source = V.FieldType;
  TTypedValue result;
  bool done = false;
  // Convert's own errors, such as a bad number or date, are replaced by 2093 with both type names;
  // V is untouched until the move below.
  try {
    done = Convert(V, Target, result);
  } catch (const rtl::Exception&) {
    ThrowConvert(2093, source, Target);
  }
  if (!done) ThrowConvert(2092, source, Target);
  V = std::move(result);
  if (V.FieldType != Target) ThrowConvert(2092, source, Target);
}

TFieldType CommonValueType(TFieldType First, TFieldType Second) {
  const int i = CommonIndex(First);
  const int j = CommonIndex(Second);
  // Types without a row and pairs marked 0, such as Boolean with Currency, give ftUnknown.
  // SmallInt with Word gives Integer, which holds both -1 and 65535.
  return (i < 0 || j < 0) ? ftUnknown : kCommon[i][j];
}

int CompareValues(TTypedValue& A, TTypedValue& B, bool CaseInsensitive, bool Partial) {
  // Nulls are settled before the types are looked at, so they never raise: 5 means both are null,
  // 3 only A, 4 only B.
  if (A.IsNull && B.IsNull) return 5;
  if (A.IsNull) return 3;
  if (B.IsNull) return 4;
  TFieldType t = CommonValueType(A.FieldType, B.FieldType);
  // The table would compare a String and a date as texts; taking the date's type instead orders
  // them by time. A WideString and a date still compare as texts.
  if (A.FieldType == ftString && IsDateType(B.FieldType)) t = B.FieldType;
  if (B.FieldType == ftString && IsDateType(A.FieldType)) t = A.FieldType;
  if (t == ftUnknown) throw UTblException(25, "");
  // The operands are converted in place, so the caller's values keep the common type after the
  // call. If B fails to convert, A may already have changed.
  if (A.FieldType != t) ConvertValue(A, t);
  if (B.FieldType != t) ConvertValue(B, t);
  switch (t) {
    case ftString: {
      const std::string_view a = BlockText(A);
      const std::string_view b = BlockText(B);
      // A partial comparison looks at no more characters than B has: "Smithson" against "Smith"
      // stops after 5 and gives 0, and an empty B matches any A.
      const auto limit = static_cast<std::int64_t>(b.size());
      if (Partial)
        return OrderOfSign(CaseInsensitive ? CollatedStrLIComp(a, b, limit) : CollatedStrLComp(a, b, limit));
      return OrderOfSign(CaseInsensitive ? CollatedStrIComp(a, b) : CollatedStrComp(a, b));
    }
    case ftSmallint:
    case ftInteger:
    case ftAutoInc:
    case ftLargeint:
    case ftWord: return Order(IntegerOf(A), IntegerOf(B));
    case ftFloat:
    case ftCurrency: return Order(Read<double>(A), Read<double>(B));
    case ftBoolean: return Order(Read<std::uint8_t>(A) != 0, Read<std::uint8_t>(B) != 0);
    // Days below 1 are not dates and all count as day 1, so two of them compare equal.
    case ftDate: return Order(std::max(Read<std::int32_t>(A), 1), std::max(Read<std::int32_t>(B), 1));
    case ftTime: return Order(Read<std::int32_t>(A), Read<std::int32_t>(B));
    // Compares whole milliseconds, so fractions left in a stored double cannot make equal times
    // differ.
    case ftDateTime: return Order(std::nearbyint(Read<double>(A)), std::nearbyint(Read<double>(B)));
    case ftWideString: {
      std::u16string a = AsWideString(A);
      const std::u16string b = AsWideString(B);
      // The collator call takes no length limit, so A is cut to B's number of UTF-16 units
      // instead.
      if (Partial && a.size() > b.size()) a.resize(b.size());
      return OrderOfSign(WideStrComp(a, b, CaseInsensitive));
    }
    default: throw UTblException(28, "");
  }
}

}  // namespace db

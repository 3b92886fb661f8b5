// Typed values: storage of the setters, getters and their errors, the type
// table, conversions between types, the common type and comparisons.
#include "db/storage/values/typed_value.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <set>
#include <vector>

#include "db/storage/support/engine_fixture.h"
#include "rtl/datetime.h"

namespace {

using namespace db;

// Copies exactly Size bytes, so string terminators are part of the result. A null Data pointer
// gives an empty vector, which lets nulls share the table with an expected text of "".
std::vector<unsigned char> ValueBytes(const TTypedValue& v) {
  return v.Data ? std::vector<unsigned char>(v.Data, v.Data + v.Size) : std::vector<unsigned char>{};
}

class TypedValue : public EngineTest {};

// Fixes the memory layout of each type byte by byte. Other code may read these blocks directly
// from records, so a changed layout shows up here before it shows up as a wrong value.
TEST_F(TypedValue, SettersStoreTheBlocks) {
  struct Case {
    const char* name;
    std::function<TTypedValue()> make;
    TFieldType type;
    bool isNull;
    std::int32_t size;
    const char* bytes;  // the block in hexadecimal
  };
  // Numbers stand low byte first. Strings include their terminator: "abc" takes 4 bytes, the wide
  // one 3 * 2 + 2 = 8, and an empty string is stored as a null. A Date holds a day number with
  // 0001-01-01 as day 1, so 1899-12-30 is 0x0A955A = 693594. A Time holds milliseconds: 18 *
  // 3600000 = 64800000 = 0x03DCC500. A DateTime is a double of milliseconds, here one day,
  // 86400000.
  const Case cases[] = {
      {"empty String", [] { return Str(""); }, ftString, true, 0, ""},
      {"abc", [] { return Str("abc"); }, ftString, false, 4, "61626300"},
      {"NUL and high bytes", [] { return Str(std::string("\0\xFF", 2)); }, ftString, false, 3, "00FF00"},
      {"wide abc", [] { return Wide(u"abc"); }, ftWideString, false, 8, "6100620063000000"},
      {"empty WideString", [] { return Wide(u""); }, ftWideString, true, 0, ""},
      {"Date 1899-12-30", [] { return DateV(rtl::EncodeDate(1899, 12, 30)); }, ftDate, false, 8,
       "5A950A0000000000"},
      {"Time 18:00", [] { return TimeV(rtl::EncodeTime(18, 0, 0, 0)); }, ftTime, false, 8, "00C5DC0300000000"},
      {"DateTime 0001-01-01", [] { return DateTimeV(rtl::EncodeDate(1, 1, 1)); }, ftDateTime, false, 8,
       "0000000070999441"},
      {"Word", [] { return Word(0xABCD); }, ftWord, false, 2, "CDAB"},
      {"Boolean", [] { return Bool(true); }, ftBoolean, false, 1, "01"},
      {"LargeInt", [] { return Large(-2); }, ftLargeint, false, 8, "FEFFFFFFFFFFFFFF"},
      {"typed null", [] { return Null(ftCurrency); }, ftCurrency, true, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TTypedValue v = c.make();
    EXPECT_EQ(v.FieldType, c.type);
    EXPECT_EQ(v.IsNull, c.isNull);
    EXPECT_EQ(v.Size, c.size);
    // A value filled by a setter owns its block, in contrast to one that points into a record.
    EXPECT_FALSE(v.NotOwned);
    EXPECT_EQ(BufferToHex(ValueBytes(v)), c.bytes);
  }
  // The same value goes through both failing setters, so the last check covers them together. The
  // setters must therefore reject their input before they touch the old type or block.
  TTypedValue v = Int(1);
  EXPECT_THROW(SetDate(v, std::numeric_limits<double>::quiet_NaN()), rtl::EConvertError);
  EXPECT_THROW(SetDateTime(v, 1e300), rtl::EConvertError);
  EXPECT_EQ(Show(v), "Integer 1");  // a failed setter leaves the value alone
}

// Getters do not convert between types. AsInteger takes Integer and AutoInc but refuses SmallInt,
// and a null of the right type fails with the same code as a wrong type.
TEST_F(TypedValue, GettersAcceptTheirTypesOnly) {
  struct Case {
    const char* name;
    std::function<std::string()> get;
    const char* expected;
  };
  // Expected texts with # are engine error codes, others are results or the class of an rtl error.
  // AsString does not raise for AutoInc, Currency or LargeInt but returns an empty string; the
  // brackets make that visible. The Date -700000 can be stored but not read: its day number is
  // 693594 - 700000 = -6406, below day 1.
  const Case cases[] = {
      {"AsDateTime of Time 06:00", [] { return rtl::FloatToStr(AsDateTime(TimeV(0.25))); }, "0.25"},
      {"AsInteger of AutoInc", [] { return rtl::IntToStr(AsInteger(Auto(9))); }, "9"},
      {"AsInteger of SmallInt", [] { return rtl::IntToStr(AsInteger(Small(9))); }, "#2107"},
      {"AsInteger of null Integer", [] { return rtl::IntToStr(AsInteger(Null(ftInteger))); }, "#2107"},
      {"AsSmallInt of Integer", [] { return rtl::IntToStr(AsSmallInt(Int(1))); }, "#61"},
      {"AsWord of SmallInt", [] { return rtl::IntToStr(AsWord(Small(1))); }, "#63"},
      {"AsLargeInt of Integer", [] { return rtl::IntToStr(AsLargeInt(Int(1))); }, "#62"},
      {"AsBoolean of Integer", [] { return std::string(AsBoolean(Int(1)) ? "t" : "f"); }, "#2113"},
      {"AsFloat of Currency", [] { return rtl::FloatToStr(AsFloat(Cur(1.5))); }, "1.5"},
      {"AsFloat of Integer", [] { return rtl::FloatToStr(AsFloat(Int(1))); }, "#60"},
      {"AsDateTime of Float", [] { return rtl::FloatToStr(AsDateTime(Flt(1))); }, "#2140"},
      {"AsDateTime of a Date before day 1", [] { return rtl::FloatToStr(AsDateTime(DateV(-700000))); },
       "EConvertError"},
      {"AsString of AutoInc", [] { return "[" + AsString(Auto(5)) + "]"; }, "[]"},
      {"AsString of Currency", [] { return "[" + AsString(Cur(5)) + "]"; }, "[]"},
      {"AsString of LargeInt", [] { return "[" + AsString(Large(5)) + "]"; }, "[]"},
      {"AsString of Integer 42", [] { return AsString(Int(42)); }, "42"},
      {"AsString of Float", [] { return AsString(Flt(0.1)); }, "0.1"},
      {"AsString of a Memo stops at Size", [] { return AsString(BlockV(ftMemo, "xyz")); }, "xyz"},
      {"AsWideString of String", [] { return "[" + rtl::utf16ToCp1252(AsWideString(Str("a"))) + "]"; }, "[]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Outcome turns a raised error into text, so results and failures can be compared in one
    // table.
    EXPECT_EQ(Outcome(c.get), c.expected);
  }
}

// In a negative date the whole part picks the day and the size of the fraction gives the time of
// day, counted forward. Both directions of the conversion have to follow this, or dates before
// 1899-12-30 shift.
TEST_F(TypedValue, DatesBeforeTheEpochRoundTrip) {
  // -693593 is day 1, the earliest one. Adding 0.999 gives -693592.001, which is day 2 at 0.001 of
  // a day, not a moment late on day 1.
  const double values[] = {-1.25, -693593.0, -693593.0 + 0.999, -1000.5, -36522.125, 0.0, 1.5, 45000.25};
  for (const double d : values) {
    SCOPED_TRACE(d);
    EXPECT_EQ(AsDateTime(DateTimeV(d)), d);
    // Truncation toward zero is right for negative dates too: -1.25 belongs to day -1, while
    // rounding down would give -2, a day too early.
    EXPECT_EQ(AsDateTime(DateV(d)), std::trunc(d));
  }
  // -1.25 is 1899-12-29 06:00: day 693593, 6 hours
  const double stored = 693593.0 * 86400000 + 21600000;
  // Read as a plain offset, -1.25 would be 693594 - 1.25 = 693592.75, that is 18:00 on the day
  // before. Comparing the stored bytes catches this even if setter and getter made the same
  // mistake and the round trip still held.
  const TTypedValue v = DateTimeV(-1.25);
  EXPECT_EQ(std::memcmp(v.Data, &stored, sizeof stored), 0);
}

// Follows one integer through a borrowed value, an owned copy and a move, checking after each step
// who holds the block.
TEST_F(TypedValue, CopiesOwnershipAndMoves) {
  unsigned char record[4];
  const std::int32_t x = 77;
  std::memcpy(record, &x, 4);
  // Built by hand, as the setters make values that own their block. Data points at an array on the
  // stack, so NotOwned must be set before anything clears the value.
  TTypedValue borrowed;
  borrowed.FieldType = ftInteger;
  borrowed.Size = 4;
  borrowed.IsNull = false;
  borrowed.Data = record;
  borrowed.NotOwned = true;

  TTypedValue copy;
  // The source comes first and the target second. The target gets a block of its own, so it stays
  // valid after the source is cleared or its record is reused.
  Assign(borrowed, copy);
  EXPECT_FALSE(copy.NotOwned);
  EXPECT_NE(copy.Data, record);
  EXPECT_EQ(AsInteger(copy), 77);

  Clear(borrowed);  // never frees the owner's memory
  // Clear drops the pointer but leaves the flag set, so the value can't be told from an owning one
  // by Data alone.
  EXPECT_TRUE(borrowed.NotOwned);
  EXPECT_EQ(borrowed.Data, nullptr);

  // The move hands over the block instead of copying it. The source must lose its pointer, or two
  // values would release the same memory.
  TTypedValue moved = std::move(copy);
  EXPECT_EQ(AsInteger(moved), 77);
  EXPECT_TRUE(copy.IsNull);  // NOLINT(bugprone-use-after-move): moved-from is empty
  EXPECT_EQ(copy.Data, nullptr);

  // Assigning a value to itself must keep the contents; clearing the target first would destroy
  // the source as well.
  Assign(moved, moved);
  EXPECT_EQ(AsInteger(moved), 77);
  // A null still carries its type, which conversions and comparisons rely on.
  TTypedValue typedNull = Null(ftDate);
  EXPECT_TRUE(typedNull.IsNull);
  EXPECT_EQ(typedNull.FieldType, ftDate);
}

// Checks which kind of variant each type turns into, since the kind matters to whoever reads it
// and not just the number.
TEST_F(TypedValue, AsVariantOfEveryType) {
  struct Case {
    TTypedValue value;
    rtl::Variant expected;
  };
  // The integer types up to 32 bits, Word included, become a 32-bit variant, and LargeInt a 64-bit
  // one; 1 << 40 would not fit the smaller kind. A Date loses its time, so 45000.75 comes out as
  // 45000. Wide text is turned into single-byte text, U+00E4 becoming E4. A Memo gives a null
  // variant although it holds data.
  Case cases[] = {
      {Null(ftInteger), rtl::Variant::Null()},
      {Str("abc"), rtl::Variant(std::string("abc"))},
      {Small(-5), rtl::Variant(std::int32_t{-5})},
      {Int(100000), rtl::Variant(std::int32_t{100000})},
      {Auto(7), rtl::Variant(std::int32_t{7})},
      {Word(65535), rtl::Variant(std::int32_t{65535})},
      {Bool(true), rtl::Variant(true)},
      {Flt(2.5), rtl::Variant(2.5)},
      {Cur(-1.25), rtl::Variant(-1.25)},
      {DateV(45000.75), rtl::Variant::FromDateTime(45000.0)},
      {TimeV(0.5), rtl::Variant::FromDateTime(0.5)},
      {DateTimeV(-1.25), rtl::Variant::FromDateTime(-1.25)},
      {Wide(u"\u00E4x"), rtl::Variant(std::string("\xE4x"))},
      {Large(1LL << 40), rtl::Variant(std::int64_t{1LL << 40})},
      {BlockV(ftMemo, "m"), rtl::Variant::Null()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Show(c.value));
    EXPECT_EQ(AsVariant(c.value), c.expected);
  }
}

TEST_F(TypedValue, TypeNamesAndClasses) {
  // The look-up ignores case, and several SQL names may lead to one type, as with char, varchar
  // and varchar2. Unknown and empty names give ftUnknown instead of an error.
  const std::pair<const char*, TFieldType> sqlNames[] = {
      {"varchar", ftString},  {"Boolean", ftBoolean},        {"DOUBLE", ftUnknown},  {"char", ftString},
      {"VarChar2", ftString}, {"largeint", ftLargeint},      {"", ftUnknown},        {"bcd", ftBCD},
      {"logical", ftBoolean}, {"Formatted Memo", ftUnknown}, {"fmtmemo", ftFmtMemo},
  };
  for (const auto& [name, code] : sqlNames) EXPECT_EQ(FieldTypeBySQLName(name), code) << name;

  // A set counts distinct codes, so a row repeated by mistake could not make up for a missing
  // type.
  std::set<TFieldType> seen;
  for (const TFieldTypeInfo& row : FieldTypeTable()) seen.insert(row.Code);
  EXPECT_EQ(seen.size(), 19u);
  EXPECT_EQ(FieldTypeName(ftSmallint), "SmallInt");
  // Memo is a usable type with values of its own, yet it gets the same name as a code that has no
  // type, so the name can't serve as a test for validity.
  EXPECT_EQ(FieldTypeName(ftMemo), "unknown");
  EXPECT_EQ(FieldTypeName(13), "unknown");
  EXPECT_TRUE(IsNumericType(ftCurrency));
  // Boolean is not numeric here even though ConvertValue turns true into the Word 1.
  EXPECT_FALSE(IsNumericType(ftBoolean));
  EXPECT_FALSE(IsIntegerType(ftFloat));
  EXPECT_TRUE(IsIntegerType(ftAutoInc));
  EXPECT_TRUE(IsStringType(ftWideString));
  EXPECT_FALSE(IsStringType(ftMemo));
}

TEST_F(TypedValue, BufferHelpersAndRandomNames) {
  // The length ends at the first zero. When the span has none, as in its first two bytes, the
  // length is the whole span and nothing past it is read.
  const unsigned char text[] = {'A', 'B', 0, 'C'};
  // The units are 'A', then a zero byte with 'B', then a zero unit, then 'C'. A search byte by
  // byte would stop at the unaligned pair of zeros. The result counts bytes, not characters.
  const unsigned char wide[] = {'A', 0, 0, 'B', 0, 0, 'C', 0};
  // Three bytes hold one whole unit; the left-over byte is not counted, so the length is 2.
  const unsigned char odd[] = {'A', 0, 'B'};
  EXPECT_EQ(BufferTextLength(text, false), 2);
  EXPECT_EQ(BufferTextLength(std::span(text, 2), false), 2);
  EXPECT_EQ(BufferTextLength(wide, true), 4);  // the zero unit at offset 4, not the pair at 1..2
  EXPECT_EQ(BufferTextLength(odd, true), 2);
  EXPECT_EQ(BufferToHex(text), "41420043");
  EXPECT_EQ(BufferToHex({}), "");
  // The suffix is random, so a single draw would prove little about its form and range.
  for (int i = 0; i < 50; ++i) {
    const std::string name = RandomName("$_IDX_");
    ASSERT_EQ(name.rfind("$_IDX_", 0), 0u);
    // Wider than the limit being checked, so a suffix just above 32 bits shows up as too large
    // instead of wrapping round.
    long long n = 0;
    for (char c : name.substr(6)) {
      ASSERT_TRUE(rtl::IsDigit(c));
      n = n * 10 + (c - '0');
    }
    EXPECT_LT(n, 2147483647);
  }
}

// ConvertValue works in place: it replaces type and block of the value it is given. The table
// covers narrowing, rounding, text parsing and pairs of types that have no conversion.
TEST_F(TypedValue, ConvertValue) {
  struct Case {
    const char* name;
    // Builds a fresh value for each case, because the conversion changes it.
    std::function<TTypedValue()> make;
    TFieldType target;
    const char* expected;  // Show() of the result, or "#code"
    // A failed conversion does not always leave the value as it was. Text to AutoInc goes through
    // Integer first, so "7" has already become Integer 7 when the error is raised.
    const char* after;     // Show() of the value after an error ("" = not checked)
  };
  // Narrowing between integers keeps the low bits: 70000 - 65536 = 4464, and 65537 becomes 1. Text
  // is stricter for Integer, where 2147483648 fails instead of wrapping. Floats round half to
  // even, so 2.5 gives 2 and 3.5 gives 4. A Time passes on its day part, so 0.75 gives 0 and is
  // not rounded up to 1. Wide characters with no single-byte form become '?'. A Date below day 1
  // fails here as it does in AsDateTime.
  const Case cases[] = {
      {"Integer 70000 to SmallInt", [] { return Int(70000); }, ftSmallint, "SmallInt 4464", ""},
      {"Float 2.5 to Integer", [] { return Flt(2.5); }, ftInteger, "Integer 2", ""},
      {"Float 3.5 to Integer", [] { return Flt(3.5); }, ftInteger, "Integer 4", ""},
      {"Time 18:00 to Integer", [] { return TimeV(0.75); }, ftInteger, "Integer 0", ""},
      {"Integer to AutoInc", [] { return Int(5); }, ftAutoInc, "AutoInc 5", ""},
      {"null Integer to String", [] { return Null(ftInteger); }, ftString, "null", ""},
      {"true in mixed case", [] { return Str("TrUe"); }, ftBoolean, "Boolean true", ""},
      {"other text to Boolean", [] { return Str("yes"); }, ftBoolean, "Boolean false", ""},
      {"Boolean to Currency", [] { return Bool(true); }, ftCurrency, "#2093", "Boolean true"},
      {"digit text to AutoInc", [] { return Str("7"); }, ftAutoInc, "#2092", "Integer 7"},
      {"text above 32 bits to LargeInt", [] { return Str("2147483648"); }, ftLargeint, "LargeInt 2147483648",
       ""},
      {"text beyond 64 bits to LargeInt", [] { return Str("9223372036854775808"); }, ftLargeint, "#2093",
       "String 9223372036854775808"},
      {"text above 32 bits to Integer", [] { return Str("2147483648"); }, ftInteger, "#2093", ""},
      {"bad text to Integer", [] { return Str("12x"); }, ftInteger, "#2093", "String 12x"},
      {"text to SmallInt keeps low bits", [] { return Str("65537"); }, ftSmallint, "SmallInt 1", ""},
      {"text to Float", [] { return Str("-2.5e3"); }, ftFloat, "Float -2500", ""},
      {"text to Date", [] { return Str("12/25/2024"); }, ftDate, "Date 45651", ""},
      {"text to Time", [] { return Str("18:00:00"); }, ftTime, "Time 0.75", ""},
      {"bad text to Date", [] { return Str("31/31/2024"); }, ftDate, "#2093", ""},
      {"NaN to Integer", [] { return Flt(std::nan("")); }, ftInteger, "#2093", ""},
      {"1e19 to LargeInt", [] { return Flt(1e19); }, ftLargeint, "#2093", "Float 1E19"},
      {"Currency -2.5 to SmallInt", [] { return Cur(-2.5); }, ftSmallint, "SmallInt -2", ""},
      {"Float before day 1 to Date", [] { return Flt(-700000); }, ftDate, "#2093", ""},
      {"Float to DateTime", [] { return Flt(-1.25); }, ftDateTime, "DateTime -1.25", ""},
      {"Currency to Date", [] { return Cur(1.5); }, ftDate, "#2093", ""},
      {"Float to AutoInc", [] { return Flt(1); }, ftAutoInc, "#2092", "Float 1"},
      {"Word 65535 to SmallInt", [] { return Word(65535); }, ftSmallint, "SmallInt -1", ""},
      {"SmallInt -1 to Word", [] { return Small(-1); }, ftWord, "Word 65535", ""},
      {"SmallInt -1 to LargeInt", [] { return Small(-1); }, ftLargeint, "LargeInt -1", ""},
      {"Word 65535 to Integer", [] { return Word(65535); }, ftInteger, "Integer 65535", ""},
      {"LargeInt to Integer keeps low bits", [] { return Large((1LL << 32) + 5); }, ftInteger, "Integer 5",
       ""},
      {"Word to String", [] { return Word(40000); }, ftString, "String 40000", ""},
      {"Boolean to String", [] { return Bool(false); }, ftString, "String false", ""},
      {"Boolean to Word", [] { return Bool(true); }, ftWord, "Word 1", ""},
      {"Float to String", [] { return Flt(1.0 / 3); }, ftString, "String 0.333333333333333", ""},
      {"Integer to Time", [] { return Int(2); }, ftTime, "Time 0", ""},
      {"Date to String", [] { return DateV(45651); }, ftString, "String 12/25/2024", ""},
      {"DateTime to String", [] { return DateTimeV(45651.75); }, ftString, "String 12/25/2024 18:00:00", ""},
      {"DateTime to Integer", [] { return DateTimeV(2.5); }, ftInteger, "Integer 2", ""},
      {"Time to String", [] { return TimeV(0.75); }, ftString, "String 18:00:00", ""},
      {"Time to Date", [] { return TimeV(0.75); }, ftDate, "Date 0", ""},
      {"Time to DateTime", [] { return TimeV(0.75); }, ftDateTime, "DateTime 0.75", ""},
      {"Time to Boolean", [] { return TimeV(0); }, ftBoolean, "Boolean false", ""},
      {"Date before day 1 to Float", [] { return DateV(-700000); }, ftFloat, "#2093", ""},
      {"Memo to String", [] { return BlockV(ftMemo, "memo"); }, ftString, "String memo", ""},
      {"Memo to FmtMemo", [] { return BlockV(ftMemo, "memo"); }, ftFmtMemo, "#2092", "Memo memo"},
      {"Memo to WideString", [] { return BlockV(ftMemo, "\xE4"); }, ftWideString, "WideString \xE4", ""},
      {"Memo to Integer", [] { return BlockV(ftMemo, "1"); }, ftInteger, "#2092", "Memo 1"},
      {"String to Memo", [] { return Str("m"); }, ftMemo, "Memo m", ""},
      {"Blob to String", [] { return BlockV(ftBlob, "b"); }, ftString, "#2092", ""},
      {"WideString to Integer", [] { return Wide(u"12"); }, ftInteger, "Integer 12", ""},
      {"WideString to String", [] { return Wide(u"\u00E4\u20AC\u4E00"); }, ftString, "String \xE4\x80?", ""},
      {"WideString to Memo", [] { return Wide(u"x"); }, ftMemo, "#2092", "WideString x"},
      {"String to WideString", [] { return Str("\x80"); }, ftWideString, "WideString \x80", ""},
      {"to no type", [] { return Int(1); }, ftUnknown, "#2092", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TTypedValue v = c.make();
    // The lambda works on v by reference, so after an error the value can still be inspected
    // below.
    EXPECT_EQ(Outcome([&] {
                ConvertValue(v, c.target);
                return Show(v);
              }),
              c.expected);
    // An empty text means the state after the error is left open for that case, not that the value
    // should be empty.
    if (*c.after) {
      EXPECT_EQ(Show(v), c.after);
    }
  }
  // A null only takes the new type; the error names both types.
  TTypedValue v = Null(ftInteger);
  ConvertValue(v, ftString);
  EXPECT_EQ(v.FieldType, ftString);
  EXPECT_TRUE(v.IsNull);
  // The table compares codes only, so the full message is checked here. No component is named,
  // hence no prefix.
  TTypedValue b = Bool(true);
  try {
    ConvertValue(b, ftCurrency);
    // Reached only when nothing was thrown; without it a conversion that succeeds would pass
    // unnoticed.
    ADD_FAILURE();
  } catch (const UTblException& e) {
    EXPECT_EQ(e.Message(), "Can't convert data type from 'Boolean' to 'Currency' - Native error: 02093");
  }
}

TEST_F(TypedValue, CommonValueTypeIsSymmetricButForBoolean) {
  // Every ordered pair of these codes is tried, each type with itself included.
  const TFieldType types[] = {1, 2, 3, 4, 5, 6, 7, 9, 10, 11, 14, 16, 18, 24, 25};
  for (const TFieldType a : types)
    for (const TFieldType b : types) {
      // With Boolean on the left these four types have no common type, while in the other order
      // they do: Currency and Boolean give Currency, Boolean and Currency give 0. Callers
      // therefore can't swap the arguments freely.
      const bool booleanFirst =
          a == ftBoolean && (b == ftCurrency || b == ftDate || b == ftTime || b == ftDateTime);
      const bool booleanSecond =
          b == ftBoolean && (a == ftCurrency || a == ftDate || a == ftTime || a == ftDateTime);
      if (!booleanFirst && !booleanSecond) {
        // Unary plus promotes the codes to int, so they are printed as numbers even if the type is
        // as small as a character.
        EXPECT_EQ(CommonValueType(a, b), CommonValueType(b, a)) << +a << "," << +b;
      }
    }
  struct Case {
    TFieldType a, b, common;
  };
  // The result 0 means that there is no common type. Word and SmallInt meet in Integer, as neither
  // holds the other's range: one reaches 65535, the other goes below zero. Two AutoIncs give a
  // plain Integer. Two Memos share no type, although a Memo and a WideString do.
  const Case cases[] = {
      {ftBoolean, ftCurrency, 0},
      {ftCurrency, ftBoolean, ftCurrency},
      {ftDate, ftBoolean, ftDateTime},
      {ftBoolean, ftDate, 0},
      {ftWord, ftSmallint, ftInteger},
      {ftWord, ftWord, ftWord},
      {ftMemo, ftMemo, 0},
      {ftBlob, ftBlob, 0},
      {ftMemo, ftWideString, ftWideString},
      {ftLargeint, ftFloat, ftFloat},
      {ftAutoInc, ftAutoInc, ftInteger},
      {ftDate, ftTime, ftDateTime},
      {ftString, ftDate, ftString},
      {ftBCD, ftString, 0},
      {ftSmallint, ftBoolean, ftSmallint},
  };
  for (const Case& c : cases) EXPECT_EQ(CommonValueType(c.a, c.b), c.common) << +c.a << "," << +c.b;
}

// Runs the common type, the conversion and the comparison together, so errors from each stage
// appear: #25 when no common type exists, #2093 when converting to it fails. This is why Boolean
// with Currency and Currency with Boolean end in different codes.
TEST_F(TypedValue, CompareValues) {
  // Text is read as a date by these global settings, which makes "25.12.2024" valid and
  // "12/25/2024" an error. The ConvertValue table needs the form with slashes, so the two tests
  // depend on different settings.
  rtl::GlobalFormatSettings().ShortDateFormat = "dd.MM.yyyy";
  rtl::GlobalFormatSettings().DateSeparator = '.';
  struct Case {
    const char* name;
    std::function<TTypedValue()> a;
    std::function<TTypedValue()> b;
    bool caseInsensitive;
    // Lets the first text match when it merely begins with the second, as "abcdef" does with
    // "abc".
    bool partial;
    const char* expected;  // result code or "#code"
  };
  // Results: 0 equal, 1 first greater, 2 first smaller, 3 first null, 4 second null, 5 both null.
  // Text does not follow byte order: "abc" sorts before "ABC", and the umlaut E4 before "b",
  // though its byte is larger. A String against a Date is compared as a date although their common
  // type is String. Dates below day 1 are raised to day 1, where AsDateTime would raise an error.
  const Case cases[] = {
      {"Integer 5 and Float 5.0", [] { return Int(5); }, [] { return Flt(5); }, false, false, "0"},
      {"Word 40000 and Integer 100000", [] { return Word(40000); }, [] { return Int(100000); }, false, false,
       "2"},
      {"Word above SmallInt", [] { return Word(40000); }, [] { return Small(-1); }, false, false, "1"},
      {"Boolean and Currency", [] { return Bool(true); }, [] { return Cur(1); }, false, false, "#25"},
      {"Currency and Boolean", [] { return Cur(1); }, [] { return Bool(true); }, false, false, "#2093"},
      {"Memo and Memo", [] { return BlockV(ftMemo, "a"); }, [] { return BlockV(ftMemo, "a"); }, false, false,
       "#25"},
      {"Memo and String", [] { return BlockV(ftMemo, "a"); }, [] { return Str("a"); }, false, false, "0"},
      {"null and value", [] { return Null(ftInteger); }, [] { return Int(1); }, false, false, "3"},
      {"value and null", [] { return Int(1); }, [] { return Null(ftInteger); }, false, false, "4"},
      {"two nulls", [] { return Null(ftString); }, [] { return Null(ftBlob); }, false, false, "5"},
      {"String against a Date", [] { return Str("25.12.2024"); }, [] { return DateV(45651); }, false, false,
       "0"},
      {"Date against a later String", [] { return DateV(45651); }, [] { return Str("26.12.2024"); }, false,
       false, "2"},
      {"String not a date", [] { return Str("12/25/2024"); }, [] { return DateV(45651); }, false, false,
       "#2093"},
      {"case matters", [] { return Str("abc"); }, [] { return Str("ABC"); }, false, false, "2"},
      {"case ignored", [] { return Str("abc"); }, [] { return Str("ABC"); }, true, false, "0"},
      {"partial", [] { return Str("abcdef"); }, [] { return Str("abc"); }, false, true, "0"},
      {"partial ignoring case", [] { return Str("ABCdef"); }, [] { return Str("abc"); }, true, true, "0"},
      {"not partial", [] { return Str("abcdef"); }, [] { return Str("abc"); }, false, false, "1"},
      {"umlaut before b", [] { return Str("\xE4"); }, [] { return Str("b"); }, false, false, "2"},
      {"wide partial", [] { return Wide(u"abcdef"); }, [] { return Wide(u"ABC"); }, true, true, "0"},
      {"wide case", [] { return Wide(u"abc"); }, [] { return Wide(u"ABC"); }, false, false, "2"},
      {"wide and String", [] { return Str("b"); }, [] { return Wide(u"\u00E4"); }, false, false, "1"},
      {"Boolean", [] { return Bool(false); }, [] { return Bool(true); }, false, false, "2"},
      {"dates below day 1 count as day 1", [] { return DateV(-700000); }, [] { return DateV(-693593); },
       false, false, "0"},
      {"Time", [] { return TimeV(0.5); }, [] { return TimeV(0.25); }, false, false, "1"},
      {"DateTime", [] { return DateTimeV(1.5); }, [] { return DateV(1); }, false, false, "1"},
      {"LargeInt signed", [] { return Large(-1); }, [] { return Word(1); }, false, false, "2"},
      {"no common type", [] { return BlockV(ftBlob, "a"); }, [] { return BlockV(ftBlob, "a"); }, false, false,
       "#25"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Named variables are needed because CompareValues may convert both sides in place.
    TTypedValue a = c.a();
    TTypedValue b = c.b();
    EXPECT_EQ(Outcome([&] { return std::to_string(CompareValues(a, b, c.caseInsensitive, c.partial)); }),
              c.expected);
  }
  // Shows the side effect: the Integer operand is a Float afterwards. A caller that still needs
  // the original types has to compare copies.
  TTypedValue a = Int(5);
  TTypedValue b = Flt(5);
  CompareValues(a, b, false, false);
  EXPECT_EQ(a.FieldType, ftFloat);
  EXPECT_EQ(b.FieldType, ftFloat);
}

}  // namespace

// Value arithmetic and functions: results and types, overflow and division
// errors, shifts at the edges of each width, HEX formats and the operator
// texts.
#include "db/storage/values/value_ops.h"

#include <gtest/gtest.h>

#include <functional>

#include "db/storage/support/engine_fixture.h"
#include "rtl/datetime.h"

namespace {

using namespace db;

class ValueOps : public EngineTest {};

using Binary = void (*)(TTypedValue&, const TTypedValue&);

// The operations write their result into the first operand. Taking it by value gives them a copy
// to overwrite, so the cases can pass temporaries.
std::string Apply(Binary op, TTypedValue a, const TTypedValue& b) {
  op(a, b);
  return Show(a);
}

// The overload for operations with one operand; the type of the function pointer selects it.
std::string Apply(void (*op)(TTypedValue&), TTypedValue a) {
  op(a);
  return Show(a);
}

// Drops the third argument so that the function fits Binary. With false, a null on either side
// makes the sum null.
void Add(TTypedValue& a, const TTypedValue& b) { AddValues(a, b, false); }
// True says that a digit count is given. The result is then a Float even for 0 digits: 2.5 gives
// Float 3. A negative count acts like 0, so 1234.5678 with -1 gives 1235 and not 1230.
void Round2(TTypedValue& a, const TTypedValue& digits) { RoundValue(a, digits, true); }
// Cuts toward zero, so -2.789 with 2 digits becomes -2.78, and a Currency comes out as Float.
void Trunc2(TTypedValue& a, const TTypedValue& digits) { TruncateValue(a, digits, true); }
// The flag says that no digits are given, and a merely fills the parameter. Halves go upward, as
// in rounding down x + 0.5: 2.5 gives 3 and -2.5 gives -2. This differs from ConvertValue, which
// takes 2.5 to 2. A Float becomes a LargeInt, so 1e19 overflows, while an Integer stays as it is.
void RoundWhole(TTypedValue& a) { RoundValue(a, a, false); }
void TruncWhole(TTypedValue& a) { TruncateValue(a, a, false); }
// The width follows the type: 4 digits for Word and SmallInt, 8 for Integer, 16 for LargeInt. A
// negative SmallInt is widened first and so gets 8, -2 giving FFFFFFFE.
void Hex(TTypedValue& a) { HexValue(a, a, false); }
// Format 1 puts $ in front, 2 puts 0x in front and uses small letters, and 3 falls back to the
// plain form. The format must be an Integer or AutoInc; a Float fails with the code AsInteger
// raises. Wide text is shown byte by byte, low byte first, without its terminator.
void HexWith(TTypedValue& a, const TTypedValue& format) { HexValue(a, format, true); }

TEST_F(ValueOps, Table) {
  struct Case {
    const char* name;
    std::function<std::string()> run;
    // The type name is part of the text, so a right number in the wrong type fails. Errors appear
    // as an rtl class name or as # with the engine code.
    const char* expected;
  };
  // 2024 is a leap year, so two days after February 28 is March 1.
  const double feb28 = rtl::EncodeDate(2024, 2, 28);
  // A named string, because the table keeps only the pointer from c_str(); it has to live until
  // the loop below is done.
  const std::string mar1 = "DateTime " + rtl::FloatToStr(rtl::EncodeDate(2024, 3, 1));
  // Overflow is checked at the width of the result type. Two equal integer types divide to a
  // truncated whole, but 7 / SmallInt 2 gives Float 3.5, so the two zero divisions raise different
  // errors. A power stays a LargeInt when the base is an integer and the exponent is whole, even
  // if written as 3.0; hence 2 ^ -1 is 0. 2 ^ 63 overflows, while -2 ^ 63 just fits. Times wrap:
  // 0.75 + 0.5 = 1.25 leaves 0.25.
  const Case cases[] = {
      // addition and concatenation
      {"1 + null", [] { return Apply(Add, Int(1), Null(ftInteger)); }, "null"},
      {"null + 1", [] { return Apply(Add, Null(ftInteger), Int(1)); }, "null"},
      {"SUM of 1, null, 2",
       [] {
         // Starts without a value, as a total does before its first row.
         TTypedValue sum;
         // Null rows are skipped here by the caller. The flag true lets the first row take the
         // place of the empty total; with false the null would carry through to the end.
         for (const TTypedValue& row : {Int(1), Null(ftInteger), Int(2)})
           if (!row.IsNull) AddValues(sum, row, true);
         return Show(sum);
       },
       "Integer 3"},
      {"2147483647 + 1", [] { return Apply(Add, Int(2147483647), Int(1)); }, "EIntOverflow"},
      {"SmallInt 32767 + 1", [] { return Apply(Add, Small(32767), Small(1)); }, "EIntOverflow"},
      {"Word 65535 + Word 1", [] { return Apply(Add, Word(65535), Word(1)); }, "EIntOverflow"},
      {"LargeInt max + 1", [] { return Apply(Add, Large(INT64_MAX), Int(1)); }, "EIntOverflow"},
      {"SmallInt + Word", [] { return Apply(Add, Small(-1), Word(65535)); }, "Integer 65534"},
      {"Strings concatenate", [] { return Apply(Add, Str("ab"), Str("cd")); }, "String abcd"},
      {"String + Integer", [] { return Apply(Add, Str("n"), Int(5)); }, "String n5"},
      {"WideStrings concatenate", [] { return Apply(Add, Wide(u"a"), Str("b")); }, "WideString ab"},
      {"Booleans", [] { return Apply(Add, Bool(true), Bool(false)); }, "#2091"},
      {"Boolean + Currency", [] { return Apply(Add, Bool(true), Cur(1)); }, "#2092"},
      {"Float sum", [] { return Apply(Add, Flt(0.5), Int(2)); }, "Float 2.5"},
      {"Float overflow", [] { return Apply(Add, Flt(1.7e308), Flt(1.7e308)); }, "EOverflow"},
      {"Date + 2", [=] { return Apply(Add, DateV(feb28), Int(2)); }, mar1.c_str()},
      {"Time wraps at midnight", [] { return Apply(Add, TimeV(0.75), TimeV(0.5)); }, "Time 0.25"},
      // negation
      {"-SmallInt min", [] { return Apply(NegateValue, Small(INT16_MIN)); }, "EIntOverflow"},
      {"-Integer min", [] { return Apply(NegateValue, Int(INT32_MIN)); }, "EIntOverflow"},
      {"-LargeInt min", [] { return Apply(NegateValue, Large(INT64_MIN)); }, "EIntOverflow"},
      {"-Word 5", [] { return Apply(NegateValue, Word(5)); }, "EIntOverflow"},
      {"-Word 0", [] { return Apply(NegateValue, Word(0)); }, "Word 0"},
      {"-AutoInc", [] { return Apply(NegateValue, Auto(4)); }, "AutoInc -4"},
      {"-Float", [] { return Apply(NegateValue, Flt(2.5)); }, "Float -2.5"},
      {"-Currency", [] { return Apply(NegateValue, Cur(1)); }, "#2089"},
      {"-null", [] { return Apply(NegateValue, Null(ftCurrency)); }, "null"},
      // multiplication and division
      {"AutoInc * AutoInc", [] { return Apply(MultiplyValues, Auto(6), Auto(7)); }, "AutoInc 42"},
      {"Integer * String", [] { return Apply(MultiplyValues, Int(6), Str("7")); }, "null"},
      {"SmallInt product overflow", [] { return Apply(MultiplyValues, Small(200), Small(200)); },
       "EIntOverflow"},
      {"Integer product overflow", [] { return Apply(MultiplyValues, Int(65536), Int(32768)); },
       "EIntOverflow"},
      {"LargeInt product overflow", [] { return Apply(MultiplyValues, Large(1LL << 62), Int(2)); },
       "EIntOverflow"},
      {"Currency * Integer", [] { return Apply(MultiplyValues, Cur(1.5), Int(3)); }, "Currency 4.5"},
      {"7 / 2", [] { return Apply(DivideValues, Int(7), Int(2)); }, "Integer 3"},
      {"-7 / 2", [] { return Apply(DivideValues, Int(-7), Int(2)); }, "Integer -3"},
      {"7 / SmallInt 2", [] { return Apply(DivideValues, Int(7), Small(2)); }, "Float 3.5"},
      {"min / -1", [] { return Apply(DivideValues, Int(INT32_MIN), Int(-1)); }, "EIntOverflow"},
      {"Integer / 0", [] { return Apply(DivideValues, Int(1), Int(0)); }, "EDivByZero"},
      {"Integer / SmallInt 0", [] { return Apply(DivideValues, Int(1), Small(0)); }, "EZeroDivide"},
      {"Float / 0", [] { return Apply(DivideValues, Flt(1), Flt(0)); }, "EZeroDivide"},
      {"Float / null", [] { return Apply(DivideValues, Flt(1), Null(ftFloat)); }, "null"},
      // remainder and power
      {"-7 mod 3", [] { return Apply(ModValues, Int(-7), Int(3)); }, "LargeInt -1"},
      {"min mod -1", [] { return Apply(ModValues, Large(INT64_MIN), Large(-1)); }, "LargeInt 0"},
      {"mod 0", [] { return Apply(ModValues, Int(5), Small(0)); }, "EDivByZero"},
      {"Float mod", [] { return Apply(ModValues, Flt(7.6), Int(3)); }, "LargeInt 2"},
      {"2 ^ 0.5", [] { return Apply(PowerValues, Int(2), Flt(0.5)); }, "Float 1.4142135623731"},
      {"2 ^ 3.0", [] { return Apply(PowerValues, Int(2), Flt(3.0)); }, "LargeInt 8"},
      {"2.0 ^ 3", [] { return Apply(PowerValues, Flt(2.0), Int(3)); }, "Float 8"},
      {"2 ^ 62", [] { return Apply(PowerValues, Int(2), Int(62)); }, "LargeInt 4611686018427387904"},
      {"2 ^ 63", [] { return Apply(PowerValues, Int(2), Int(63)); }, "EIntOverflow"},
      {"-2 ^ 63", [] { return Apply(PowerValues, Int(-2), Int(63)); }, "LargeInt -9223372036854775808"},
      {"2 ^ -1", [] { return Apply(PowerValues, Int(2), Int(-1)); }, "LargeInt 0"},
      {"-1 ^ -3", [] { return Apply(PowerValues, Int(-1), Int(-3)); }, "LargeInt -1"},
      {"0 ^ 0", [] { return Apply(PowerValues, Int(0), Int(0)); }, "LargeInt 1"},
      {"0 ^ -1", [] { return Apply(PowerValues, Int(0), Int(-1)); }, "EZeroDivide"},
      {"0.0 ^ -2", [] { return Apply(PowerValues, Flt(0), Int(-2)); }, "EZeroDivide"},
      {"-8.0 ^ 0.5", [] { return Apply(PowerValues, Flt(-8), Flt(0.5)); }, "EInvalidOp"},
      {"-2 ^ 0.5", [] { return Apply(PowerValues, Int(-2), Flt(0.5)); }, "EInvalidOp"},
      {"10.0 ^ 400", [] { return Apply(PowerValues, Flt(10), Int(400)); }, "EOverflow"},
      // single-value functions
      {"abs Currency -5", [] { return Apply(AbsValue, Cur(-5)); }, "Currency -5"},
      {"abs SmallInt", [] { return Apply(AbsValue, Small(-5)); }, "SmallInt 5"},
      {"abs LargeInt min", [] { return Apply(AbsValue, Large(INT64_MIN)); }, "EIntOverflow"},
      {"abs Integer min", [] { return Apply(AbsValue, Int(INT32_MIN)); }, "EIntOverflow"},
      {"abs Float", [] { return Apply(AbsValue, Flt(-0.5)); }, "Float 0.5"},
      {"abs String", [] { return Apply(AbsValue, Str("-1")); }, "null"},
      {"ceiling 2.1", [] { return Apply(CeilingValue, Flt(2.1)); }, "Integer 3"},
      {"ceiling Integer 7", [] { return Apply(CeilingValue, Int(7)); }, "Integer 7"},
      {"floor -2.1", [] { return Apply(FloorValue, Cur(-2.1)); }, "Integer -3"},
      {"ceiling 3e9", [] { return Apply(CeilingValue, Flt(3e9)); }, "EIntOverflow"},
      {"floor -3e9", [] { return Apply(FloorValue, Flt(-3e9)); }, "EIntOverflow"},
      {"sign -0.1", [] { return Apply(SignValue, Flt(-0.1)); }, "Integer -1"},
      {"sign Word", [] { return Apply(SignValue, Word(40000)); }, "Integer 1"},
      {"sign 0", [] { return Apply(SignValue, Large(0)); }, "Integer 0"},
      // rounding
      {"round 2.345, 2", [] { return Apply(Round2, Flt(2.345), Int(2)); }, "Float 2.35"},
      {"round -2.341, 2", [] { return Apply(Round2, Flt(-2.341), Int(2)); }, "Float -2.34"},
      {"round 2.5", [] { return Apply(RoundWhole, Flt(2.5)); }, "LargeInt 3"},
      {"round -2.5", [] { return Apply(RoundWhole, Flt(-2.5)); }, "LargeInt -2"},
      {"round -2.4", [] { return Apply(RoundWhole, Flt(-2.4)); }, "LargeInt -2"},
      {"round Integer 5", [] { return Apply(RoundWhole, Int(5)); }, "Integer 5"},
      {"round 2.5, 0 stays Float", [] { return Apply(Round2, Flt(2.5), Int(0)); }, "Float 3"},
      {"round 1234.5678, -1", [] { return Apply(Round2, Flt(1234.5678), Int(-1)); }, "Float 1235"},
      {"round with null digits", [] { return Apply(Round2, Flt(2.5), Null(ftInteger)); }, "null"},
      {"round 1e300, 12", [] { return Apply(Round2, Flt(1e300), Int(12)); }, "Float 1E300"},
      {"round 0.125, 16 digits: unchanged", [] { return Apply(Round2, Flt(0.125), Int(16)); }, "Float 0.125"},
      {"round 1e19", [] { return Apply(RoundWhole, Flt(1e19)); }, "EIntOverflow"},
      {"round NaN", [] { return Apply(RoundWhole, Flt(std::nan(""))); }, "EInvalidOp"},
      {"truncate -2.789, 2", [] { return Apply(Trunc2, Cur(-2.789), Int(2)); }, "Float -2.78"},
      {"truncate -2.7", [] { return Apply(TruncWhole, Flt(-2.7)); }, "LargeInt -2"},
      {"truncate 0.1234567890123, 12", [] { return Apply(Trunc2, Flt(0.1234567890123), Int(12)); },
       "Float 0.123456789012"},
      // bit operations
      {"and", [] { return Apply(BitAndValues, Int(12), Int(10)); }, "Integer 8"},
      {"or", [] { return Apply(BitOrValues, Small(12), Word(3)); }, "Integer 15"},
      {"xor", [] { return Apply(XorValues, Large(-1), Int(1)); }, "LargeInt -2"},
      {"and Float", [] { return Apply(BitAndValues, Int(1), Flt(1)); }, "null"},
      {"not SmallInt", [] { return Apply(BitNotValue, Small(0)); }, "SmallInt -1"},
      {"not Word", [] { return Apply(BitNotValue, Word(1)); }, "Word 65534"},
      {"not LargeInt", [] { return Apply(BitNotValue, Large(0)); }, "LargeInt -1"},
      {"not String", [] { return Apply(BitNotValue, Str("1")); }, "null"},
      {"shl SmallInt 1 by 16", [] { return Apply(ShlValues, Small(1), Small(16)); }, "SmallInt 0"},
      {"shr SmallInt -2 by 1", [] { return Apply(ShrValues, Small(-2), Small(1)); }, "SmallInt -1"},
      {"shl by a negative count", [] { return Apply(ShlValues, Int(1), Int(-1)); }, "Integer -2147483648"},
      // HEX
      {"hex 255", [] { return Apply(Hex, Int(255)); }, "String 000000FF"},
      {"hex 255 format 1", [] { return Apply(HexWith, Int(255), Int(1)); }, "String $000000FF"},
      {"hex 255 format 2", [] { return Apply(HexWith, Int(255), Int(2)); }, "String 0x000000ff"},
      {"hex 255 format 3", [] { return Apply(HexWith, Int(255), Auto(3)); }, "String 000000FF"},
      {"hex format not Integer", [] { return Apply(HexWith, Int(255), Flt(1)); }, "#2107"},
      {"hex AB", [] { return Apply(Hex, Str("AB")); }, "String 4142"},
      {"hex wide A", [] { return Apply(HexWith, Wide(u"A\u20AC"), Int(2)); }, "String 0x4100ac20"},
      {"hex Word", [] { return Apply(Hex, Word(255)); }, "String 00FF"},
      {"hex SmallInt", [] { return Apply(Hex, Small(255)); }, "String 00FF"},
      {"hex negative SmallInt", [] { return Apply(Hex, Small(-2)); }, "String FFFFFFFE"},
      {"hex SmallInt 5 digits", [] { return Apply(Hex, Small(0x7FFF)); }, "String 7FFF"},
      {"hex LargeInt", [] { return Apply(Hex, Large(-1)); }, "String FFFFFFFFFFFFFFFF"},
      {"hex Float", [] { return Apply(Hex, Flt(1)); }, "null"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The operation runs inside Outcome, so an error becomes the text to compare instead of ending
    // the loop.
    EXPECT_EQ(Outcome(c.run), c.expected);
  }
}

TEST_F(ValueOps, SecondValueIsNeverChanged) {
  // Integer by SmallInt is worked out in Float, so the divisor needs converting too. That has to
  // happen on a copy, as b is the caller's.
  TTypedValue a = Int(7);
  const TTypedValue b = Small(2);
  DivideValues(a, b);
  EXPECT_EQ(Show(b), "SmallInt 2");
  // Both operands are one object here. The right side must be read before the result overwrites
  // it, or the product would come out wrong.
  TTypedValue self = Int(3);
  MultiplyValues(self, self);
  EXPECT_EQ(Show(self), "Integer 9");
  // The sum has to be checked before it is stored, so that an overflow leaves the left operand
  // intact.
  TTypedValue failed = Int(INT32_MAX);
  EXPECT_THROW(AddValues(failed, Int(1), false), rtl::EIntOverflow);
  EXPECT_EQ(Show(failed), "Integer 2147483647");
}

TEST_F(ValueOps, ShiftCountsAtTheEdgesOfEachWidth) {
  // These counts lie on both sides of 16, 32 and 64 bits, and 255 is far beyond each width.
  const int counts[] = {0, 15, 16, 31, 32, 63, 64, 255};
  struct Case {
    TFieldType type;
    bool left;
    std::int64_t value;
    // One result for each entry of counts, in the same order; the loop relies on both having
    // eight.
    std::int64_t expected[8];
  };
  // Types up to 32 bits use the count modulo 32, so 32 and 64 shift by 0, and 63 and 255 by 31.
  // LargeInt uses 63 as it is and gives 0 from 64 on. Right shifts fill with zeros: Integer -1 by
  // 15 is 131071. A SmallInt is first widened with its sign, so -1 by 16 leaves 0000FFFF, whose
  // low 16 bits are -1 again, and only 31 brings it down to 1.
  const Case cases[] = {
      {ftSmallint, true, 1, {1, -32768, 0, 0, 1, 0, 1, 0}},
      {ftWord, true, 1, {1, 32768, 0, 0, 1, 0, 1, 0}},
      {ftInteger, true, 1, {1, 32768, 65536, INT32_MIN, 1, INT32_MIN, 1, INT32_MIN}},
      {ftLargeint, true, 1, {1, 32768, 65536, 1LL << 31, 1LL << 32, INT64_MIN, 0, 0}},
      {ftSmallint, false, -1, {-1, -1, -1, 1, -1, 1, -1, 1}},
      {ftWord, false, 65535, {65535, 1, 0, 0, 65535, 0, 65535, 0}},
      {ftInteger, false, -1, {-1, 131071, 65535, 1, -1, 1, -1, 1}},
      {ftLargeint, false, -1, {-1, 562949953421311, 281474976710655, 8589934591, 4294967295, 1, 0, 0}},
  };
  // Builds operand, count and expected value alike, so all three have the type under test. Another
  // type would fall through each branch and come back without a value, so a new row type needs a
  // line here.
  const auto make = [](TFieldType type, std::int64_t x) {
    TTypedValue v;
    if (type == ftSmallint) SetSmallInt(v, static_cast<std::int16_t>(x));
    if (type == ftWord) SetWord(v, static_cast<std::uint16_t>(x));
    if (type == ftInteger) SetInteger(v, static_cast<std::int32_t>(x));
    if (type == ftLargeint) SetLargeInt(v, x);
    return v;
  };
  for (const Case& c : cases) {
    for (int i = 0; i < 8; ++i) {
      SCOPED_TRACE(FieldTypeName(c.type) + (c.left ? " shl " : " shr ") + std::to_string(counts[i]));
      TTypedValue a = make(c.type, c.value);
      (c.left ? ShlValues : ShrValues)(a, make(c.type, counts[i]));
      // Comparing the shown texts checks the type as well as the number: a shift must not widen
      // its operand.
      EXPECT_EQ(Show(a), Show(make(c.type, c.expected[i])));
    }
  }
}

// The first argument is both input and output: it brings the upper bound and is overwritten by the
// result.
TEST_F(ValueOps, RandomValues) {
  for (int i = 0; i < 200; ++i) {
    // The bound itself is excluded, so 10 allows 0 to 9. The result is a LargeInt although the
    // bound was an Integer.
    TTypedValue bounded = Int(10);
    RandomValue(bounded, true);
    // Has to hold before the next lines, since AsLargeInt raises an error for other types.
    ASSERT_EQ(bounded.FieldType, ftLargeint);
    EXPECT_GE(AsLargeInt(bounded), 0);
    EXPECT_LT(AsLargeInt(bounded), 10);
    // With false no bound is read, so a value without contents will do; the result is a Float from
    // 0 up to but not including 1.
    TTypedValue unit;
    RandomValue(unit, false);
    EXPECT_GE(AsFloat(unit), 0.0);
    EXPECT_LT(AsFloat(unit), 1.0);
  }
  // A bound that is not positive gives null instead of an error. The last one is large as a whole
  // but counts as 0, because only its low half is used.
  const TTypedValue bounds[] = {Int(0), Int(-5), Large(1LL << 32)};  // low 32 bits: 0, -5, 0
  for (const TTypedValue& bound : bounds) {
    TTypedValue v;
    // RandomValue overwrites its argument and the bounds are const, so each one is copied first.
    Assign(bound, v);
    RandomValue(v, true);
    EXPECT_TRUE(v.IsNull);
  }
  TTypedValue nullArg = Null(ftInteger);
  RandomValue(nullArg, true);
  EXPECT_TRUE(nullArg.IsNull);
}

TEST_F(ValueOps, OperatorNames) {
  // Picks codes from the groups and from the gaps between them, such as 10, 19, 25 and 32. A table
  // that closed a gap would shift the names after it, and codes outside the table must give
  // "unknown" too.
  const std::pair<TExprOperator, const char*> cases[] = {
      {1, "="},         {6, "<="},       {10, "unknown"},  {15, "NOT LIKE"}, {18, "IS NOT NULL"},
      {19, "unknown"},  {21, "+"},       {25, "unknown"},  {26, "||"},       {32, "unknown"},
      {40, "COUNT(*)"}, {41, "unknown"}, {57, "MSECOND"},  {67, "unknown"},  {70, "SHL"},
      {73, "HEX"},      {0, "unknown"},  {255, "unknown"},
  };
  for (const auto& [code, text] : cases) EXPECT_EQ(OperatorName(code), text) << +code;
}

}  // namespace

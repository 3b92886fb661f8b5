// SQL functions over one sample row: string functions with their errors and
// nulls, case mapping of the engine locale (also Turkish), the date parts,
// TODATE and TOSTRING, the clock functions, ISNULL, and the numeric
// functions with their types and ranges.
#include <gtest/gtest.h>

#include <string>

#include "db/sql/support/expr_eval.h"
#include "rtl/datetime.h"
#include "rtl/float_format.h"
#include "rtl/rtl_state.h"

namespace db::testing {
namespace {

// Each test turns a short SQL text into one printed result and compares it whole: the type name
// and the value, "null" and the type name, or the message of the error. FunctionValue does this
// over a new sample row. The random and arithmetic tests run the steps themselves, because they
// need the raw value, repeated reads or a row of extreme numbers. The steps have a fixed order:
// NextCommand loads the statement, ParseValue builds the tree, Bind ties its columns to a node,
// and GetValue computes. The locale and clock tests first replace engine-wide state, which later
// evaluations in the same test then see.
class Functions : public EngineTest {};

// Value holds a result or an error message in the same field, so a row that expects an error fails
// as soon as the expression yields a value, and the other way round.
struct FunctionCase {
  const char* Sql;
  const char* Value;
};

// An empty string result is a null String, as for TRIM of blanks or a SUBSTRING start past the
// end, while LENGTH of a null is 0. A SUBSTRING start of 0 counts as 1. Sunday is 1 for WEEKDAY
// but 7 for DAYOFWEEK. ISNULL needs a replacement of the matching type: fn takes 0.0 and refuses
// 0. In the bit rows, 6 is 110 and 3 is 011, so ^ gives 101, which is 5. A \x escape swallows
// every hex digit after it, so the character that follows must not be one.
const FunctionCase kFunctionCases[] = {
    // string functions
    {"UPPER('abc')", "String ABC"},
    {"UPPER(c)", "null String"},
    {"UPPER(5)", "String 5"},
    {"LOWER('AbC')", "String abc"},
    {"TRIM('   ')", "null String"},
    {"LTRIM('  a ')", "String a "},
    {"RTRIM(' a ')", "String  a"},
    {"TRIM(s || '  ')", "String abc"},
    {"LENGTH(c)", "Integer 0"},
    {"LENGTH(s)", "Integer 3"},
    {"LENGTH(w)", "Integer 3"},
    {"LENGTH(5)", "#2121 Not string argument in function 'LENGTH'"},
    {"POS('b' IN 'abc')", "Integer 2"},
    {"POSITION('b', 'abc')", "Integer 2"},
    {"POS('x' IN 'abc')", "Integer 0"},
    {"POS('' IN 'abc')", "Integer 0"},
    {"POS('\xFC' IN w)", "Integer 3"},
    {"POS(w IN 'x\xE4\xF6\xFC')", "Integer 2"},
    {"POS(1 IN 'abc')", "#2122 Not string argument in function 'POS'"},
    {"POS(1 IN w)", "#2123 Not string argument in function 'POS'"},
    {"POS('a' IN 5)", "#2124 Not string argument in function 'POS'"},
    {"SUBSTRING('abcdef' FROM 2 FOR 3)", "String bcd"},
    {"SUBSTRING('abcdef', 5)", "String ef"},
    {"SUBSTRING('abc' FROM 5)", "null String"},
    {"SUBSTRING('abc' FROM 2 FOR)", "String bc"},
    {"SUBSTRING('abc' FROM 0 FOR 2)", "String ab"},
    {"SUBSTRING('abc' FROM 2 FOR -1)", "null String"},
    {"SUBSTRING(w FROM 2)", "WideString \xF6\xFC"},
    {"SUBSTRING('abc' FROM 1.5)", "#2107 Not Integer data type"},
    {"SUBSTRING('abc' FROM n)", "#2107 Not Integer data type"},
    {"SUBSTRING(5 FROM 1 FOR 1)", "#2125 Not string argument in function 'SUBSTRING'"},
    {"'a' + 1", "String a1"},
    // date parts: d is Sunday 2024-09-01, dt the same day at 13:45:30.250
    {"YEAR(d)", "Word 2024"},
    {"YEAR(CAST(NULL AS DATE))", "null Word"},
    {"DAYNAME(CAST(NULL AS DATE))", "null String"},
    {"YEAR('2020-01-01')", "#2140 Not DateTime data type"},
    {"QUARTER(d)", "Word 3"},
    {"QUARTER(TODATE('15.05.2024', 'DD.MM.YYYY'))", "Word 2"},
    {"EXTRACT(MONTH FROM d)", "Word 9"},
    {"DAY(dt)", "Word 1"},
    {"WEEKDAY(d)", "Word 1"},
    {"DAYOFWEEK(d)", "Word 7"},
    {"DAYNAME(d)", "String Sunday"},
    {"MONTHNAME(TODATE('01.03.2024', 'DD.MM.YYYY'))", "String March"},
    {"HOUR(dt)", "Word 13"},
    {"MINUTE(dt)", "Word 45"},
    {"SECOND(dt)", "Word 30"},
    {"MSECOND(dt)", "Word 250"},
    {"TOSTRING(d, 'DD.MM.YYYY')", "String 01.09.2024"},
    {"TOSTRING(dt FROM 'HH24:NN')", "String 13:45"},
    {"TOSTRING(CAST(NULL AS DATE), 'DD')", "null String"},
    {"TOSTRING(s, 'DD')", "#2140 Not DateTime data type"},
    {"TODATE('31.02.2024', 'DD.MM.YYYY')", "Ung\xFCltiges Argument f\xFCr Datumskodierung"},
    // ISNULL
    {"ISNULL(n)", "Boolean true"},
    {"ISNULL(i)", "Boolean false"},
    {"ISNULL(i, 0)", "Integer 7"},
    {"ISNULL(n, 0)", "Integer 0"},
    {"ISNULL(f, 0)", "Float 2.5"},
    {"ISNULL(fn, 0)", "#68 Types mismatches in SQL function ISNULL: 6, 3"},
    {"ISNULL(fn, 0.0)", "Float 0"},
    {"ISNULL(c, s)", "String abc"},
    // numeric functions
    {"HEX(255)", "String 000000FF"},
    {"HEX(255, 1)", "String $000000FF"},
    {"HEX(255, 2)", "String 0x000000ff"},
    {"MOD(7, 3)", "LargeInt 1"},
    {"7 % 3", "LargeInt 1"},
    {"7 MOD 3", "LargeInt 1"},
    {"CEILING(1.2)", "Integer 2"},
    {"CEIL(5)", "Integer 5"},
    {"FLOOR(-1.5)", "Integer -2"},
    {"ABS(-i)", "Integer 7"},
    {"SIGN(-f)", "Integer -1"},
    {"ROUND(f)", "LargeInt 3"},
    {"TRUNCATE(f * 3, 1)", "Float 7.5"},
    {"POWER(2, 0.5)", "Float 1.4142135623731"},
    {"POW(2, 10)", "LargeInt 1024"},
    {"6 & 3", "Integer 2"},
    {"6 | 3", "Integer 7"},
    {"6 ^ 3", "Integer 5"},
    {"1 << 4", "Integer 16"},
    {"~0", "Integer -1"},
};

// The node is held here until Evaluated has returned its string, since only a raw pointer is
// passed on. A new node for each call keeps one expression from affecting the next.
std::string FunctionValue(const char* sql) {
  const auto node = SampleRowNode();
  return Evaluated(sql, node.get());
}

TEST_F(Functions, EdgeCasesOverOneRow) {
  for (const FunctionCase& c : kFunctionCases) {
    // All rows fail at the same source line, so the trace is what names the expression.
    SCOPED_TRACE(c.Sql);
    EXPECT_EQ(FunctionValue(c.Sql), c.Value);
  }
}

// Letters are single bytes. \xDF has no capital form in one byte and stays as it is, while \xFF
// maps down to \x9F, so case mapping cannot be a fixed offset between the two ranges.
TEST_F(Functions, UpperAndLowerFollowTheEngineLocale) {
  EXPECT_EQ(FunctionValue("UPPER('\xE4\xF6\xFC\xDF\xFF')"), "String \xC4\xD6\xDC\xDF\x9F");
  EXPECT_EQ(FunctionValue("LOWER('\xC4\xD6\xDC')"), "String \xE4\xF6\xFC");
  EXPECT_EQ(FunctionValue("UPPER('i')"), "String I");
  // From here on the same letter 'i' gives \xDD, the dotted capital, and the dotless \xFD gives a
  // plain I. The check that expects "String I" must therefore run before this call.
  InitCollation("tr_TR");
  EXPECT_EQ(FunctionValue("UPPER('i\xFD')"), "String \xDDI");
  EXPECT_EQ(FunctionValue("LOWER('I\xDD')"), "String \xFDi");
}

TEST_F(Functions, TodateReadsMonthNames) {
  EXPECT_EQ(FunctionValue("TODATE('05-Sep-2024', 'DD-MON-YYYY')"),
            "DateTime " + rtl::FloatToStr(rtl::EncodeDate(2024, 9, 5)));
}

TEST_F(Functions, ClockFunctionsReadTheClockEachTime) {
  const double moment = rtl::EncodeDate(2024, 9, 5) + rtl::EncodeTime(10, 30, 0, 0);
  // The clock is pinned to one moment, so the results can be compared exactly. The moment is a
  // date plus a time of day: NOW returns the sum, CURRENT_DATE just the first term and
  // CURRENT_TIME just the second.
  rtl::State().Clock = [&] { return moment; };
  EXPECT_EQ(FunctionValue("NOW"), "DateTime " + rtl::FloatToStr(moment));
  EXPECT_EQ(FunctionValue("SYSDATE"), "DateTime " + rtl::FloatToStr(moment));
  EXPECT_EQ(FunctionValue("CURRENT_TIMESTAMP"), "DateTime " + rtl::FloatToStr(moment));
  EXPECT_EQ(FunctionValue("CURRENT_DATE"), "Date " + rtl::FloatToStr(rtl::EncodeDate(2024, 9, 5)));
  EXPECT_EQ(FunctionValue("CURRENT_TIME"), "Time " + rtl::FloatToStr(rtl::EncodeTime(10, 30, 0, 0)));
}

TEST_F(Functions, RandomStaysInItsRange) {
  const auto node = SampleRowNode();
  for (const char* sql : {"RANDOM", "RAND(10)"}) {
    TUlvoLexer lexer(sql, nullptr);
    lexer.NextCommand();
    TUTblExpression e(&lexer);
    e.ParseValue();
    e.Bind(node.get());
    for (int k = 0; k < 200; ++k) {
      // The tree is parsed and bound once, then read 200 times. The type of the value picks the
      // range to check: a Float lies in 0 to below 1, and a LargeInt from RAND(10) lies in 0 to 9,
      // so the argument itself is excluded.
      const TTypedValue& v = e.GetValue(nullptr);
      if (v.FieldType == ftFloat) {
        EXPECT_GE(AsFloat(v), 0.0);
        EXPECT_LT(AsFloat(v), 1.0);
      } else {
        ASSERT_EQ(v.FieldType, ftLargeint);
        EXPECT_GE(AsLargeInt(v), 0);
        EXPECT_LE(AsLargeInt(v), 9);
      }
    }
  }
}

struct CheckedCase {
  const char* Sql;
  const char* Error;
};

// Overflow and division by zero in SQL text raise the run-time library's
// errors, never a signal or a wrapped value.
const CheckedCase kCheckedCases[] = {
    {"1 / 0", "EDivByZero"},
    {"1.0 / 0", "EZeroDivide"},
    {"MOD(1, 0)", "EDivByZero"},
    {"lo / m1", "EIntOverflow"},
    {"2147483647 + 1", "EIntOverflow"},
    {"hi + 1", "EIntOverflow"},
    {"CEILING(1e12)", "EIntOverflow"},
    {"FLOOR(-1e12)", "EIntOverflow"},
    {"-lo", "EIntOverflow"},
};

// Integer and Float division by zero raise different errors. For the limits, -2147483648 / -1 and
// the negation of -2147483648 both give 2147483648, one more than a 32-bit Integer holds, and so
// does hi + 1. CEILING and FLOOR return an Integer, so 1e12 does not fit either.
TEST_F(Functions, CheckedArithmeticRaisesTheNamedErrors) {
  TMemoryNode node("T");
  node.AddField("lo", ftInteger);
  node.AddField("m1", ftInteger);
  node.AddField("hi", ftInteger);
  // The lowest Integer comes from a column because SQL text cannot write it directly: the digits
  // 2147483648 alone are already a LargeInt constant, and the minus sign is applied afterwards.
  node.AddRow(MemRow(::Int(INT32_MIN), ::Int(-1), ::Int(INT32_MAX)));
  for (const CheckedCase& c : kCheckedCases) {
    SCOPED_TRACE(c.Sql);
    EXPECT_EQ(Outcome([&] {
                TUlvoLexer lexer(c.Sql, nullptr);
                lexer.NextCommand();
                TUTblExpression e(&lexer);
                e.ParseValue();
                e.Bind(&node);
                return ShowTyped(e.GetValue(nullptr));
              }),
              c.Error);
  }
}

}  // namespace
}  // namespace db::testing

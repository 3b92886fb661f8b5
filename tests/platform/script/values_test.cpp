// Values and operators: each row is one expression, printed with print()
// (VarToStr), or the exception class and message it raises.
#include "rtl/format_settings.h"
#include "script_fixture.h"

namespace script::testing {
namespace {

struct ExprCase {
  const char* expr;
  const char* expected;  // the printed text, or "<Class>: <message>"
};

const ExprCase kExpressions[] = {
    // integers: 64 bits, checked
    {"9223372036854775807", "9223372036854775807"},
    {"9223372036854775807 + 1", "EIntOverflow: Integer\xFC" "berlauf"},
    {"-9223372036854775807 - 2", "EIntOverflow: Integer\xFC" "berlauf"},
    {"4294967296 * 4294967296", "EIntOverflow: Integer\xFC" "berlauf"},
    {"-7 div 2", "-3"},
    {"-7 mod 2", "-1"},
    {"7.5 div 2", "4"},
    {"1 div 0", "EDivByZero: Division durch Null"},
    {"5 mod 0", "EDivByZero: Division durch Null"},
    {"1 shl 63", "-9223372036854775808"},
    {"-1 shr 60", "15"},
    {"1 shl 64", "ERangeError: Fehler bei Bereichspr\xFC" "fung"},
    {"1 shr -1", "ERangeError: Fehler bei Bereichspr\xFC" "fung"},
    {"6 and 3", "2"},
    {"6 or 3", "7"},
    {"6 xor 3", "5"},
    {"not 0", "-1"},
    {"True + 1", "2"},
    // floats
    {"7 / 2", "3.5"},
    {"1 / 0", "EZeroDivide: Gleitkommadivision durch Null"},
    {"0 / 0", "EInvalidOp: Ung\xFC" "ltige Gleitkommaoperation"},
    {"1e308 * 10", "EOverflow: Gleitkomma\xFC" "berlauf"},
    {"Sqrt(-1)", "EInvalidOp: Ung\xFC" "ltige Gleitkommaoperation"},
    {"Ln(0)", "EZeroDivide: Gleitkommadivision durch Null"},
    {"Round(2.5)", "2"},
    {"Round(-2.5)", "-2"},
    {"Round(3.5)", "4"},
    {"Round(1e19)", "EInvalidOp: Ung\xFC" "ltige Gleitkommaoperation"},
    {"Trunc(-2.7)", "-2"},
    {"Abs(-3)", "3"},
    {"Max(2, 7.5)", "7.5"},
    // texts meeting numbers
    {"'1' + '2'", "12"},
    {"'1' + 2", "3"},
    {"'1.5' * 2", "3"},
    {"'abc' + 1", "EVariantTypeCastError: Ung\xFC" "ltige Variant-Typumwandlung"},
    {"'b' > 'a'", "True"},
    {"'B' < 'a'", "True"},
    {"Length('Z\xFC" "nder')", "6"},
    // Null and Unassigned
    {"Null + 1", ""},
    {"VarIsNull(Null * 2)", "True"},
    {"Null = Null", "True"},
    {"Null = 0", "False"},
    {"Null < 1", "False"},
    {"Null >= Null", "False"},
    {"VarToStr(Null)", ""},
    {"Unassigned + 1", "1"},
    {"Unassigned + 'a'", "a"},
    {"VarType(1)", "3"},
    {"VarType(5000000000)", "20"},
    {"VarType('x')", "256"},
    // conversions
    {"IntToStr(-5)", "-5"},
    {"StrToInt('12')", "12"},
    {"StrToInt('x')", "EConvertError: 'x' ist kein g\xFC" "ltiger Integerwert"},
    {"StrToIntDef('x', 7)", "7"},
    {"StrToFloat('2.5') * 2", "5"},
    {"FloatToStr(0.1 + 0.2)", "0.3"},
    {"FloatToStr(1e20)", "1E20"},
    {"FormatFloat('0.00', 2.5)", "2.50"},
    {"FormatFloat('#,##0.0', 1234.56)", "1,234.6"},
    {"Format('%.2f', [16.0])", "16.00"},
    {"Format('%d-%s-%5.1f|%-4d|%x', [3, 'a', 2.25, 7, 255])", "3-a-  2.3|7   |FF"},
    {"Format('%d', [1.5])", "EConvertError: Format '%d' ung\xFC" "ltig oder nicht kompatibel mit Argument"},
    {"Format('%s %s', ['a'])", "EConvertError: Format '%s %s' ung\xFC" "ltig oder nicht kompatibel mit Argument"},
    {"Copy('abc', 0, 2)", "ab"},
    {"Copy('abc', 2, 100)", "bc"},
    {"Pos('c', 'abc')", "3"},
    {"StringReplace('aAa', 'a', 'x', [rfReplaceAll, rfIgnoreCase])", "xxx"},
    {"StringReplace('aAa', 'a', 'x', [])", "xAa"},
    {"QuotedStr('it''s')", "'it''s'"},
    {"Chr(65) + UpperCase('b')", "AB"},
    {"Ord('A')", "65"},
    {"FormatDateTime('yyyy-mm-dd hh:nn', EncodeDate(2024, 2, 29) + EncodeTime(13, 5, 0, 0))", "2024-02-29 13:05"},
    {"DayOfWeek(EncodeDate(2024, 1, 7))", "1"},
    {"EncodeDate(2023, 2, 29)", "EConvertError: Ung\xFC" "ltiges Argument f\xFC" "r Datumskodierung"},
};

class ValuesTest : public ScriptTest, public ::testing::WithParamInterface<ExprCase> {};

TEST_P(ValuesTest, Evaluates) {
  const ExprCase& c = GetParam();
  const RunResult r = Run(std::string("begin print(") + c.expr + ") end.");
  if (r.error.empty()) {
    EXPECT_EQ(Joined(r.lines), c.expected) << c.expr;
  } else {
    std::string msg = r.error.substr(0, r.error.rfind(" (line"));
    EXPECT_EQ(r.errorClass + ": " + msg, c.expected) << c.expr;
  }
}

INSTANTIATE_TEST_SUITE_P(Expressions, ValuesTest, ::testing::ValuesIn(kExpressions));

// Values keep their kind when assigned; declared types only give the start value.
TEST_F(ScriptTest, DeclaredTypesGiveStartValues) {
  const RunResult r = Run(
      "var i: Integer; d: Double; s: string; b: Boolean; v: Variant;\n"
      "begin print(i); print(d); print('[' + s + ']'); print(b); print(VarIsEmpty(v)); i := 'text'; print(i) end.");
  EXPECT_EQ(Joined(r.lines), "0|0|[]|False|True|text");
}

TEST_F(ScriptTest, NullAsConditionBoundOrIndexFails) {
  for (const char* src : {"begin if Null then print(1) end.", "var i: Integer; begin for i := 1 to Null do end.",
                          "var a: array of Integer; begin SetLength(a, 2); print(a[Null]) end."}) {
    EXPECT_EQ(Run(src).errorClass, "EVariantTypeCastError") << src;
  }
}

TEST_F(ScriptTest, IndexOutsideStringOrArrayIsRangeError) {
  for (const char* src : {"var s: string; begin s := 'ab'; print(s[3]) end.",
                          "var a: array[1..2] of Integer; begin a[0] := 1 end.",
                          "var a: array of Integer; begin print(a[0]) end."}) {
    EXPECT_EQ(Run(src).errorClass, "ERangeError") << src;
  }
}

TEST_F(ScriptTest, NumbersFollowTheProgramsDecimalSeparator) {
  rtl::GlobalFormatSettings().DecimalSeparator = ',';
  rtl::GlobalFormatSettings().ThousandSeparator = '.';
  EXPECT_EQ(Joined(Run("begin print(1.5); print(FormatFloat('#,##0.00', 1234.5)); print(StrToFloat('2,5') + 1) end.").lines),
            "1,5|1.234,50|3,5");
  rtl::GlobalFormatSettings().DecimalSeparator = '.';
  rtl::GlobalFormatSettings().ThousandSeparator = ',';
  EXPECT_EQ(Joined(Run("begin print(1.5); print(FormatFloat('#,##0.00', 1234.5)) end.").lines), "1.5|1,234.50");
}

TEST_F(ScriptTest, FormatDateTimeUsesTheSeparators) {
  rtl::GlobalFormatSettings().DateSeparator = '.';
  EXPECT_EQ(Joined(Run("begin print(FormatDateTime('dd/mm/yyyy', EncodeDate(2024, 3, 1))) end.").lines), "01.03.2024");
  rtl::GlobalFormatSettings().DateSeparator = ',';
  EXPECT_EQ(Joined(Run("begin print(FormatDateTime('dd/mm/yyyy', EncodeDate(2024, 3, 1))) end.").lines), "01,03,2024");
}

}  // namespace
}  // namespace script::testing

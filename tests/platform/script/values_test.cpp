// Values and operators: each row is one expression, printed with print()
// (VarToStr), or the exception class and message it raises.
#include <iterator>

#include "rtl/exceptions.h"
#include "rtl/format_settings.h"
#include "script/operators.h"
#include "script_fixture.h"

namespace script::testing {
namespace {

// Scripts go through the fixture's Run, and what they print, or the exception class and message
// they end with, is compared with expected text. A table of single expressions feeds one
// parameterised test; the tests after it run whole programs for start values, bad conditions and
// indexes, deep nesting and separators. The separator tests change the global format settings,
// which the whole process shares. The last test gets its expected lines by calling Binary in C++
// for the same operands.
struct ExprCase {
  const char* expr;
  const char* expected;  // the printed text, or "<Class>: <message>"
};

// The umlaut is the single byte 0xFC. Each literal is split after it because a hex escape swallows
// all hex digits that follow, so the b and e of "berlauf" would otherwise join the escape. Some
// rows pin down rounding: 7.5 div 2 rounds 7.5 to 8 first and gives 4, where truncation would give
// 3, while -7 div 2 cuts -3.5 to -3. Round takes halves to the even neighbour (2.5 to 2, 3.5 to
// 4), but '%5.1f' prints 2.25 as 2.3.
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

// Joins the script fixture with a table row as parameter, so that Run can be used inside TEST_P.
class ValuesTest : public ScriptTest, public ::testing::WithParamInterface<ExprCase> {};

TEST_P(ValuesTest, Evaluates) {
  const ExprCase& c = GetParam();
  const RunResult r = Run(std::string("begin print(") + c.expr + ") end.");
  // An empty error means the script ran to its end; otherwise the row must name the failure.
  if (r.error.empty()) {
    EXPECT_EQ(Joined(r.lines), c.expected) << c.expr;
  } else {
    // Cuts the position that follows the message. rfind takes the last " (line", so the same text
    // inside a message survives; if there is none, npos makes substr keep the whole error.
    std::string msg = r.error.substr(0, r.error.rfind(" (line"));
    EXPECT_EQ(r.errorClass + ": " + msg, c.expected) << c.expr;
  }
}

// Each row becomes a test of its own, so one wrong expression does not hide the others.
INSTANTIATE_TEST_SUITE_P(Expressions, ValuesTest, ::testing::ValuesIn(kExpressions));

// Values keep their kind when assigned; declared types only give the start value.
TEST_F(ScriptTest, DeclaredTypesGiveStartValues) {
  // The brackets make the empty start value of s visible. The last print shows that an Integer
  // variable holds a text unchanged after assignment, with no conversion to the declared type.
  const RunResult r = Run(
      "var i: Integer; d: Double; s: string; b: Boolean; v: Variant;\n"
      "begin print(i); print(d); print('[' + s + ']'); print(b); print(VarIsEmpty(v)); i := 'text'; print(i) end.");
  EXPECT_EQ(Joined(r.lines), "0|0|[]|False|True|text");
}

// Comparisons with Null give False in the table above, but Null itself converts neither to a
// condition nor to a number. The array gets two elements first, so the index is at fault and not
// an empty array.
TEST_F(ScriptTest, NullAsConditionBoundOrIndexFails) {
  for (const char* src : {"begin if Null then print(1) end.", "var i: Integer; begin for i := 1 to Null do end.",
                          "var a: array of Integer; begin SetLength(a, 2); print(a[Null]) end."}) {
    EXPECT_EQ(Run(src).errorClass, "EVariantTypeCastError") << src;
  }
}

// Covers one past the end (s[3] of 'ab'), one below a declared lower bound of 1, and a dynamic
// array that still has length 0.
TEST_F(ScriptTest, IndexOutsideStringOrArrayIsRangeError) {
  for (const char* src : {"var s: string; begin s := 'ab'; print(s[3]) end.",
                          "var a: array[1..2] of Integer; begin a[0] := 1 end.",
                          "var a: array of Integer; begin print(a[0]) end."}) {
    EXPECT_EQ(Run(src).errorClass, "ERangeError") << src;
  }
}

// Arrays nested 300,000 deep are compared and freed without recursion.
TEST_F(ScriptTest, DeeplyNestedArraysAreComparedAndFreed) {
  // Each pass wraps the previous value in a one-element array. The two chains are built
  // separately, so the comparison has two distinct structures to walk. Assigning 0 to a drops its
  // chain, and 'freed' is printed only if the script survives that.
  const RunResult r = Run(
      "var a, b: Variant; i: Integer;\n"
      "begin a := 1; b := 1; for i := 1 to 300000 do begin a := VarArrayOf([a]); b := VarArrayOf([b]) end;\n"
      "print(a = b); a := 0; print('freed') end.");
  EXPECT_EQ(r.error, "");
  EXPECT_EQ(Joined(r.lines), "True|freed");
}

TEST_F(ScriptTest, NumbersFollowTheProgramsDecimalSeparator) {
  // The settings affect printing and parsing, not script source: the literal stays 1.5 and the
  // format keeps '.' and ',' as placeholders, while '2,5' is read as 2.5.
  rtl::GlobalFormatSettings().DecimalSeparator = ',';
  rtl::GlobalFormatSettings().ThousandSeparator = '.';
  EXPECT_EQ(Joined(Run("begin print(1.5); print(FormatFloat('#,##0.00', 1234.5)); print(StrToFloat('2,5') + 1) end.").lines),
            "1,5|1.234,50|3,5");
  // Switching back within one test also shows that a later run follows the current settings
  // instead of those seen first.
  rtl::GlobalFormatSettings().DecimalSeparator = '.';
  rtl::GlobalFormatSettings().ThousandSeparator = ',';
  EXPECT_EQ(Joined(Run("begin print(1.5); print(FormatFloat('#,##0.00', 1234.5)) end.").lines), "1.5|1,234.50");
}

// The '/' in the format stands for DateSeparator and is not copied literally.
TEST_F(ScriptTest, FormatDateTimeUsesTheSeparators) {
  rtl::GlobalFormatSettings().DateSeparator = '.';
  EXPECT_EQ(Joined(Run("begin print(FormatDateTime('dd/mm/yyyy', EncodeDate(2024, 3, 1))) end.").lines), "01.03.2024");
  rtl::GlobalFormatSettings().DateSeparator = ',';
  EXPECT_EQ(Joined(Run("begin print(FormatDateTime('dd/mm/yyyy', EncodeDate(2024, 3, 1))) end.").lines), "01,03,2024");
}

}  // namespace
}  // namespace script::testing

namespace script::testing {
namespace {

// Operators on routine locals and constants take fast paths of their own;
// they must give exactly what the general operator rules give (Binary),
// values and failures alike, as value and as condition.
TEST_F(ScriptTest, OperatorFastPathsAgreeWithTheGeneralRules) {
  // The literal goes into the script and the value into Binary, so both must denote the same
  // operand.
  struct Operand {
    const char* literal;
    Value value;
  };
  // Chosen to reach failures as well as results: zero divisors, integer and float overflow, a
  // numeric text, a non-numeric one, and Null.
  const Operand operands[] = {
      {"7", Value(7)},           {"-7", Value(-7)},   {"0", Value(0)},
      {"2.5", Value(2.5)},       {"-2.5", Value(-2.5)}, {"'3'", Value("3")},
      {"'x'", Value("x")},       {"Null", Value::Null()}, {"True", Value(true)},
      {"9223372036854775807", Value(std::int64_t{9223372036854775807})}, {"1e308", Value(1e308)},
  };
  struct Op {
    const char* text;
    BinOp op;
  };
  const Op ops[] = {{"+", BinOp::Add}, {"-", BinOp::Sub},  {"*", BinOp::Mul}, {"/", BinOp::Div},
                    {"div", BinOp::IntDiv}, {"mod", BinOp::Mod}, {"<", BinOp::Lt}, {"<=", BinOp::Le},
                    {">", BinOp::Gt},  {">=", BinOp::Ge}, {"=", BinOp::Eq},  {"<>", BinOp::Ne}};
  // Mirrors the generated script: a failure becomes '!' plus its message, in the same form as the
  // except branch prints it. asCondition is passed as true only for comparisons.
  auto expected = [](BinOp op, const Value& a, const Value& b, bool asCondition) -> std::string {
    try {
      const Value r = Binary(op, a, b);
      if (!asCondition) return r.ToText();
      return r.RawBool() ? "T" : "F";
    } catch (const rtl::Exception& e) {
      return "!" + e.Message();
    }
  };
  for (const Op& op : ops) {
    // Relies on the order of BinOp: the comparisons used here lie at Eq or above, the arithmetic
    // operators below it.
    const bool comparison = op.op >= BinOp::Eq;
    // Local op local, local op constant, and the same as a condition.
    std::string src = "procedure LL(a, b: Variant);\nbegin\n  try print(a " + std::string(op.text) +
                      " b) except on E: Exception do print('!' + E.Message) end;\n";
    if (comparison) {
      src += "  try if a " + std::string(op.text) +
             " b then print('T') else print('F') except on E: Exception do print('!' + E.Message) end;\n";
    }
    src += "end;\n";
    // A constant operand has to stand in the source beside the operator, so each operand gets its
    // own procedure LCk.
    for (std::size_t k = 0; k < std::size(operands); ++k) {
      src += "procedure LC" + std::to_string(k) + "(a: Variant);\nbegin\n  try print(a " + op.text + " " +
             operands[k].literal + ") except on E: Exception do print('!' + E.Message) end;\nend;\n";
    }
    src += "begin\n";
    std::vector<std::string> want;
    for (std::size_t i = 0; i < std::size(operands); ++i) {
      for (std::size_t k = 0; k < std::size(operands); ++k) {
        const Operand& a = operands[i];
        const Operand& b = operands[k];
        src += "  LL(" + std::string(a.literal) + ", " + b.literal + ");\n";
        // The pushes must follow the order of printing: LL's value, LL's condition for
        // comparisons, then LC's value.
        want.push_back(expected(op.op, a.value, b.value, false));
        if (comparison) want.push_back(expected(op.op, a.value, b.value, true));
        src += "  LC" + std::to_string(k) + "(" + a.literal + ");\n";
        want.push_back(expected(op.op, a.value, b.value, false));
      }
    }
    src += "end.";
    const RunResult r = Run(src);
    // Operator failures are caught inside the procedures, so an error here means the generated
    // script itself did not run through.
    ASSERT_EQ(r.error, "") << op.text;
    // Must hold before the loop indexes r.lines by want's positions.
    ASSERT_EQ(r.lines.size(), want.size()) << op.text;
    for (std::size_t k = 0; k < want.size(); ++k) EXPECT_EQ(r.lines[k], want[k]) << op.text << " line " << k;
  }
}

}  // namespace
}  // namespace script::testing

// Math for scripts: one table of expressions (printed with print, or the
// exception class and message they raise), then the array kinds every
// array routine accepts, by-reference results, and errors that stop one
// run without spoiling the next.
#include <algorithm>

#include "script_fixture.h"

namespace script::testing {
namespace {

// Passes each table expression to Evaluated, which gives back either the printed text or the
// exception class and message with the position cut off. Rows that succeed and rows that raise can
// therefore share one string comparison. The tests after the table call Run directly, because they
// need declared variables, several prints or the error position. Where one test calls Run more
// than once, the same engine is used again, so state left behind by a failed run would show in the
// next.
constexpr const char* kNotEnough = "EInvalidArgument: Not enough values";
// A hex escape in C++ goes on through all hex digits that follow it, which is why these texts are
// split after the escaped byte. In the overflow messages below, an unsplit literal would take the
// "be" of "berlauf" into the escape.
constexpr const char* kInvalidOp = "EInvalidOp: Ung\xFC" "ltige Gleitkommaoperation";
constexpr const char* kZeroDivide = "EZeroDivide: Gleitkommadivision durch Null";

// Sample and population forms differ in the divisor. For 2, 4, 4, 4, 5, 5, 7, 9 the mean is 5 and
// the squared deviations add up to 32, so Variance gives 32 / 7 = 4.571... and PopnVariance 32 / 8
// = 4. The row around 1000000000 has deviations -2, 0 and 2, hence 8 / 2 = 4; the squares of the
// values themselves are too large for a double to hold exactly. Overflow is not uniform: IntPower
// and Power give INF, while Hypot, Cosh and Sum raise EOverflow.
const ExprCase kMath[] = {
    // Ceil and Floor on negative values, Sign of each kind
    {"Ceil(-2.5)", "-2"},
    {"Floor(-2.5)", "-3"},
    {"Ceil(-0.1)", "0"},
    {"Floor(-3)", "-3"},
    {"Ceil(2.1)", "3"},
    {"Sign(-7)", "-1"},
    {"Sign(0.0)", "0"},
    {"Sign(2.5)", "1"},
    // trigonometry, logarithms, powers
    {"Hypot(3, 4)", "5"},
    {"Hypot(1.5e308, 1.5e308)", "EOverflow: Gleitkomma\xFC" "berlauf"},
    {"Log2(8)", "3"},
    {"Log2(0)", kZeroDivide},
    {"LogN(10, 1000)", "3"},
    {"LogN(1, 5)", kZeroDivide},
    {"LogN(2, -1)", kInvalidOp},
    {"IntPower(2, 10)", "1024"},
    {"IntPower(2, -2)", "0.25"},
    {"IntPower(-2, 3)", "-8"},
    {"IntPower(10, 400)", "INF"},
    {"IntPower(-10, 401)", "-INF"},
    {"IntPower(0, -1)", kZeroDivide},
    {"Power(10, 400)", "INF"},
    {"Power(2, 0.5) * Power(2, 0.5)", "2"},
    {"Power(-8, 1 / 3)", kInvalidOp},
    {"ArcSin(1) * 2 = Pi", "True"},
    {"ArcCos(1)", "0"},
    {"ArcSin(2)", kInvalidOp},
    {"ArcTan2(1, 1) * 4 = Pi", "True"},
    {"ArcTan2(0, -1) = Pi", "True"},
    {"Tan(0)", "0"},
    {"Cotan(Pi / 4)", "1"},
    {"Cotan(0)", kZeroDivide},
    {"Sinh(0) + Cosh(0) + Tanh(0)", "1"},
    {"Tanh(1000)", "1"},
    {"Cosh(1000)", "EOverflow: Gleitkomma\xFC" "berlauf"},
    {"DegToRad(180) = Pi", "True"},
    {"RadToDeg(Pi / 2)", "90"},
    // rounding and comparing
    {"SimpleRoundTo(1.235)", "1.24"},
    {"SimpleRoundTo(-1.235, -2)", "-1.24"},
    {"SimpleRoundTo(1234567, 3)", "1235000"},
    {"SimpleRoundTo(1, 38)", "ERangeError: Fehler bei Bereichspr\xFC" "fung"},
    {"InRange(5, 1, 5)", "True"},
    {"InRange(0.5, 1, 5)", "False"},
    {"InRange(9223372036854775807, 0, 9223372036854775806)", "False"},
    {"EnsureRange(7, 1, 5)", "5"},
    {"EnsureRange(-1.5, 0, 1)", "0"},
    {"EnsureRange(0.25, 0, 1)", "0.25"},
    {"VarType(EnsureRange(3, 1, 5))", "3"},
    {"IsNan(NaN)", "True"},
    {"IsNan(1)", "False"},
    {"IsInfinite(Infinity)", "True"},
    {"IsInfinite(IntPower(10, 400))", "True"},
    {"IsInfinite(1e308)", "False"},
    {"SameValue(0.1 + 0.2, 0.3)", "True"},
    {"SameValue(1, 1.001)", "False"},
    {"SameValue(1, 1.001, 0.01)", "True"},
    {"CompareValue(1, 2)", "-1"},
    {"CompareValue(9223372036854775807, 9223372036854775806)", "1"},
    {"CompareValue(0.1 + 0.2, 0.3)", "0"},
    {"CompareValue(2.5, 2.4, 0.2)", "0"},
    {"CompareValue(2.5, 2.4)", "1"},
    // routines over arrays
    {"Sum([])", "0"},
    {"Sum([1, 2.5, '3'])", "6.5"},
    {"Mean([1, 2, 3, 4])", "2.5"},
    {"Mean([])", kNotEnough},
    {"Variance([2, 4, 4, 4, 5, 5, 7, 9])", "4.57142857142857"},
    {"Variance([1000000002, 1000000004, 1000000006])", "4"},
    {"Variance([5])", kNotEnough},
    {"StdDev([5])", kNotEnough},
    {"StdDev([2, 4, 4, 4, 5, 5, 7, 9])", "2.1380899352994"},
    {"PopnVariance([2, 4, 4, 4, 5, 5, 7, 9])", "4"},
    {"PopnStdDev([2, 4, 4, 4, 5, 5, 7, 9])", "2"},
    {"PopnStdDev([5])", "0"},
    {"PopnVariance([])", kNotEnough},
    {"PopnStdDev([])", kNotEnough},
    {"SumOfSquares([1, 2, 3])", "14"},
    {"Norm([3, 4])", "5"},
    {"Norm([])", "0"},
    {"MaxValue([3, -1.5, 7])", "7"},
    {"MinValue([3, -1.5, 7])", "-1.5"},
    {"MaxValue([])", kNotEnough},
    {"MaxIntValue([3, 9223372036854775807])", "9223372036854775807"},
    {"MinIntValue([3, -4])", "-4"},
    {"MinIntValue([])", kNotEnough},
    {"SumInt([1, 2, 3])", "6"},
    {"SumInt([9223372036854775807, 1])", "EIntOverflow: Integer\xFC" "berlauf"},
    {"Sum([1e308, 1e308])", "EOverflow: Gleitkomma\xFC" "berlauf"},
    // wrong kinds
    {"Sum(5)", kCast},
    {"Mean('1, 2')", kCast},
    {"Sum([1, 'x'])", kCast},
    {"Sum([1, Null])", kCast},
    {"MaxValue([[1, 2]])", kCast},
    {"Hypot('x', 1)", kCast},
    {"Sign([1])", kCast},
};

class MathTest : public ScriptTest, public ::testing::WithParamInterface<ExprCase> {};

// The expression is streamed into the assertion because the generated test names carry just a row
// number.
TEST_P(MathTest, Evaluates) {
  const ExprCase& c = GetParam();
  EXPECT_EQ(Evaluated(c.expr), c.expected) << c.expr;
}

INSTANTIATE_TEST_SUITE_P(Math, MathTest, ::testing::ValuesIn(kMath));

// Literal, dynamic, static and variant arrays all reach the routines alike.
TEST_F(ScriptTest, ArrayRoutinesTakeEveryArrayKind) {
  // All four arrays hold 2, 4, 9: the sum is 15, the mean 5 and the variance (9 + 1 + 16) / 2 =
  // 13. The static array starts at index 1, so a routine that assumed a lower bound of 0 would
  // fail here.
  const RunResult r = Run(
      "var d: array of Double; s: array[1..3] of Integer; v: Variant;\n"
      "begin SetLength(d, 3); d[0] := 2; d[1] := 4; d[2] := 9; s[1] := 2; s[2] := 4; s[3] := 9;\n"
      "v := VarArrayOf([2, 4, 9]);\n"
      "print(Sum([2, 4, 9])); print(Sum(d)); print(Sum(s)); print(Sum(v));\n"
      "print(MaxValue(d)); print(SumInt(s)); print(Variance(v)); print(MinIntValue(v)) end.");
  EXPECT_EQ(r.error, "");
  EXPECT_EQ(Joined(r.lines), "15|15|15|15|9|15|13|2");
}

TEST_F(ScriptTest, ByReferenceResults) {
  // DivMod truncates toward zero. 3725 is 62 * 60 + 5, and -7 is -3 * 2 - 1, so the remainder
  // takes the sign of the dividend; rounding down would give -4 and 1 instead.
  const RunResult r = Run(
      "var s, q, m, d: Double; res, rem: Integer;\n"
      "begin SumsAndSquares([1, 2, 3], s, q); print(s); print(q);\n"
      "MeanAndStdDev([2, 4, 4, 4, 5, 5, 7, 9], m, d); print(m); print(d);\n"
      "DivMod(3725, 60, res, rem); print(res); print(rem);\n"
      "DivMod(-7, 2, res, rem); print(res); print(rem) end.");
  EXPECT_EQ(r.error, "");
  EXPECT_EQ(Joined(r.lines), "6|14|5|2.1380899352994|62|5|-3|-1");
}

TEST_F(ScriptTest, MathErrorsStopAtTheLineAndTheNextRunWorks) {
  RunResult r = Run("var m, d: Double;\nbegin\n  MeanAndStdDev([1], m, d)\nend.");
  EXPECT_EQ(r.errorClass, "EInvalidArgument");
  // Evaluated cuts the position off, so it is checked here: the call starts after two spaces on
  // the third line.
  EXPECT_EQ(r.error, "Not enough values (line 3, column 3)");
  r = Run("var q, rem: Integer;\nbegin DivMod(1, 0, q, rem) end.");
  EXPECT_EQ(r.errorClass, "EDivByZero");
  r = Run("begin print(StdDev([1, 3])) end.");
  EXPECT_EQ(r.error, "");
  // The mean is 2 and both deviations are 1, so the result is the square root of 2 / 1.
  EXPECT_EQ(Joined(r.lines), "1.4142135623731");
}

TEST_F(ScriptTest, StatisticsErrorsCanBeCaughtByClass) {
  // The handler names EMathError but the printed class is EInvalidArgument, so the handler has to
  // match by ancestry and not by the exact class.
  const RunResult r = Run(
      "begin try print(Variance([1])) except on E: EMathError do print(E.ClassName + ': ' + E.Message) end end.");
  EXPECT_EQ(Joined(r.lines), "EInvalidArgument: Not enough values");
}

TEST_F(ScriptTest, MathNamesAreVisibleForCompletion) {
  std::vector<std::string> names = engine->VisibleNames("");
  // The listed names and the wanted ones both go through NameKey, so the test compares keys and
  // does not depend on the spelling the engine lists.
  for (std::string& n : names) n = NameKey(n);
  for (const char* name : {"Variance", "SimpleRoundTo", "DivMod", "IntPower", "MaxIntValue", "NaN", "Infinity"}) {
    EXPECT_NE(std::find(names.begin(), names.end(), NameKey(name)), names.end()) << name;
  }
}

}  // namespace
}  // namespace script::testing

// KXLIB_MATH: the listed edge cases and the error paths, each group as a
// table of (label, result, expected).
#include "kxlib/math/kxlib_math.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <functional>
#include <limits>

#include "rtl/exceptions.h"

namespace {

// An input in these tables, not an expected result: NaN compares unequal to itself, so a row that
// wanted NaN could not pass.
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// The got column is computed while the table is built, before the loop runs. A call that throws
// there ends the test with no row checked, so throwing calls belong in the error table.
struct BoolCase {
  const char* what;
  bool got;
  bool want;
};

struct IntCase {
  const char* what;
  long long got;
  long long want;
};

struct DoubleCase {
  const char* what;
  double got;
  double want;
};

// Innerhalb takes the upper bound before the lower one. The Stellen rows turn on the factor: times
// 100, 1.004 and 1 both come to 100, times 1000 they are 1004 and 1000. The rgleich family rounds
// at n decimals first: for n=3, 1.234 and 1.2341 both give 1234, for n=4 they give 12340 and
// 12341. A half goes to even, so 1.25 at one decimal gives 12, as 1.24 does. Only the low byte of
// n counts, and above 7 it acts as 7.
TEST(KxlibMath, Comparisons) {
  // RealGroesser and RealKleiner carry a tolerance: a gap of 1e-9 counts as equal, one of 2e-8
  // does not. The rows near 300 pass the 32-bit limit: 300 at seven decimals is 3000000000, above
  // 2147483647, and 300.0000001 gives 3000000001, still one greater.
  const BoolCase cases[] = {
      {"Innerhalb(5,5,5)", kx::Innerhalb(5, 5, 5), true},
      {"Innerhalb(5,4,6) upper below lower", kx::Innerhalb(5, 4, 6), false},
      {"Innerhalb(NaN,1,0)", kx::Innerhalb(kNaN, 1, 0), false},
      {"RealGroesserStellen(1.004,1,100)", kx::RealGroesserStellen(1.004, 1.0, 100), false},
      {"RealGroesserStellen(1.004,1,1000)", kx::RealGroesserStellen(1.004, 1.0, 1000), true},
      {"RealKleinerStellen(1,1.004,1000)", kx::RealKleinerStellen(1.0, 1.004, 1000), true},
      {"RealKleinerStellen(1,1.004,100)", kx::RealKleinerStellen(1.0, 1.004, 100), false},
      {"RealGroesser(1+2e-8,1)", kx::RealGroesser(1 + 2e-8, 1), true},
      {"RealGroesser(1+1e-9,1)", kx::RealGroesser(1 + 1e-9, 1), false},
      {"RealKleiner(1,1+2e-8)", kx::RealKleiner(1, 1 + 2e-8), true},
      {"rgleich(1.234,1.2341,3)", kx::rgleich(1.234, 1.2341, 3), true},
      {"rgleich(1.234,1.2341,4)", kx::rgleich(1.234, 1.2341, 4), false},
      {"rgleich n=9 as n=7", kx::rgleich(1.23456781, 1.23456784, 9), true},
      {"rgleich n=9 differs at 7", kx::rgleich(1.2345671, 1.2345672, 9), false},
      {"rgleich n=-1 is byte 255, as 7", kx::rgleich(1.2345671, 1.2345672, -1), false},
      {"rgleich n=256 is byte 0", kx::rgleich(1.2, 1.4, 256), true},
      {"rungleich(1.234,1.2341,4)", kx::rungleich(1.234, 1.2341, 4), true},
      {"rgroesser(1.26,1.24,1)", kx::rgroesser(1.26, 1.24, 1), true},
      {"rgroesserGleich(1.25,1.24,1) halves to even", kx::rgroesserGleich(1.25, 1.24, 1), true},
      {"rkleiner(1.0,1.04,1)", kx::rkleiner(1.0, 1.04, 1), false},
      {"rkleinergleich(1.0,1.04,1)", kx::rkleinergleich(1.0, 1.04, 1), true},
      {"rgleich beyond int32 compares as int64", kx::rgleich(300.0, 300.00000001, 7), true},
      {"rgroesser beyond int32", kx::rgroesser(300.0000001, 300.0, 7), true},
  };
  // A failure is reported at this one line for the whole table, so the streamed label is what
  // tells the rows apart. EXPECT lets the later rows run after a failure.
  for (const BoolCase& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
}

// Rund reduces modulo 360 and lifts negative remainders: INT_MIN leaves -128, and 360 - 128 is
// 232. testbit looks at the low byte of both arguments: 260 becomes 4, which has bit 2 set, and
// -249 becomes 7, the bit worth 128.
TEST(KxlibMath, IntegerResults) {
  const IntCase cases[] = {
      {"FloatCompare(1,1+1e-9)", kx::FloatCompare(1, 1 + 1e-9), 0},
      {"FloatCompare(1,1.00000002)", kx::FloatCompare(1, 1.00000002), -1},
      {"FloatCompare(1.00000002,1)", kx::FloatCompare(1.00000002, 1), 1},
      {"FloatCompareTol(1,1.5,1)", kx::FloatCompareTol(1, 1.5, 1), 0},
      {"FloatCompareTol(3,1.5,1)", kx::FloatCompareTol(3, 1.5, 1), 1},
      {"Rund(-400)", kx::Rund(-400), 320},
      {"Rund(720)", kx::Rund(720), 0},
      {"Rund(-360)", kx::Rund(-360), 0},
      {"Rund(INT_MIN)", kx::Rund(INT_MIN), 232},
      {"testbit(5,0)", kx::testbit(5, 0), 1},
      {"testbit(5,1)", kx::testbit(5, 1), 0},
      {"testbit(255,8)", kx::testbit(255, 8), 0},
      {"testbit(256+4,2) low byte", kx::testbit(260, 2), 1},
      {"testbit(128,-249) n low byte 7", kx::testbit(128, -249), 1},
      {"Vorkomma(0.999)", kx::Vorkomma(0.999), 0},
      {"Vorkomma(0.5)", kx::Vorkomma(0.5), 0},
      {"Vorkomma(123.4)", kx::Vorkomma(123.4), 3},
      {"Vorkomma(-123.4)", kx::Vorkomma(-123.4), 3},
      {"Vorkomma(0)", kx::Vorkomma(0), 0},
      {"Vorkomma(1.5e308)", kx::Vorkomma(1.5e308), 309},
      {"Nachkomma(0.5)", kx::Nachkomma(0.5), 1},
      {"Nachkomma(1.25)", kx::Nachkomma(1.25), 2},
      {"Nachkomma(3)", kx::Nachkomma(3), 0},
      {"Nachkomma(0.1)", kx::Nachkomma(0.1), 1},
      {"Nachkomma(-1.25)", kx::Nachkomma(-1.25), 2},
      {"Nachkomma(0.3) just below an integer", kx::Nachkomma(0.3), 1},
      {"Nachkomma(12.34)", kx::Nachkomma(12.34), 2},
      {"Nachkomma(2.675)", kx::Nachkomma(2.675), 3},
      {"Nachkomma(1e-20) counts as an integer", kx::Nachkomma(1e-20), 0},
      {"Nachkomma(NaN)", kx::Nachkomma(kNaN), 0},
      {"Nachkomma(inf)", kx::Nachkomma(kInf), 0},
  };
  for (const IntCase& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
}

// The two rounding functions differ on halves. runde goes to even: 2.5 gives 2, and 0.125 at two
// decimals is 12.5, so 0.12. GerundeteZahl goes away from zero: 3, -3 and 0.13. Its n may be
// negative, where 1234 at -2 becomes 12.34, then 12, then 1200, while runde clamps n to 0 to 7 and
// KommaFaktor clamps its exponent to 0 to 20.
TEST(KxlibMath, DoubleResults) {
  const DoubleCase cases[] = {
      {"runde(2.5,0)", kx::runde(2.5, 0), 2},
      {"runde(-2.5,0)", kx::runde(-2.5, 0), -2},
      {"runde(0.125,2)", kx::runde(0.125, 2), 0.12},
      {"runde n=-5 clamps to 0", kx::runde(3.7, -5), 4},
      {"runde n=12 clamps to 7", kx::runde(0.123456789, 12), 0.1234568},
      {"GerundeteZahl(2.5,0)", kx::GerundeteZahl(2.5, 0), 3},
      {"GerundeteZahl(-2.5,0)", kx::GerundeteZahl(-2.5, 0), -3},
      {"GerundeteZahl(0.125,2)", kx::GerundeteZahl(0.125, 2), 0.13},
      {"GerundeteZahl(-0.125,2)", kx::GerundeteZahl(-0.125, 2), -0.13},
      {"GerundeteZahl(1234,-2)", kx::GerundeteZahl(1234, -2), 1200},
      {"KommaFaktor(25)", kx::KommaFaktor(25), 1e20},
      {"KommaFaktor(-3)", kx::KommaFaktor(-3), 1},
      {"KommaFaktor(3)", kx::KommaFaktor(3), 1000},
      {"Potenz(2,10)", kx::Potenz(2, 10), 1024},
      {"Potenz(10,-1)", kx::Potenz(10, -1), 0.1},
      {"GetRadius(3,-4,99)", kx::GetRadius(3, -4, 99), 5},
      {"FRange(1,3)", kx::FRange(1, 3), 2},
      {"FRange(3,1)", kx::FRange(3, 1), 2},
      {"FRange3(2,-1,5)", kx::FRange3(2, -1, 5), 6},
      {"Fakultaet(0)", kx::Fakultaet(0), 1},
      {"Fakultaet(-5)", kx::Fakultaet(-5), 1},
      {"Fakultaet(10)", kx::Fakultaet(10), 3628800},
      {"Fakultaet(170) finite", std::isfinite(kx::Fakultaet(170)) ? 1.0 : 0.0, 1},
  };
  // The comparison accepts up to four units in the last place, which absorbs the error of scaling
  // by a power of ten and back.
  for (const DoubleCase& c : cases) EXPECT_DOUBLE_EQ(c.got, c.want) << c.what;
}

// The kind tells where a calculation fails. A result too large for a double is EOverflow, as 1e300
// times 1e10 is. A value that fits a double but not int64 is EInvalidOp, as 1e13 times 1e7 is.
TEST(KxlibMath, ErrorsAreTheRtlExceptions) {
  enum Kind { ZeroDivide, InvalidOp, Overflow };
  struct ErrorCase {
    const char* what;
    // Wrapping the call delays it until the loop, so the exception is raised inside EXPECT_THROW
    // and not while the table is built.
    std::function<void()> call;
    Kind want;
  };
  const ErrorCase cases[] = {
      {"Potenz base 0", [] { kx::Potenz(0, 2); }, ZeroDivide},
      {"Potenz base < 0", [] { kx::Potenz(-2, 2); }, InvalidOp},
      {"Potenz base NaN", [] { kx::Potenz(kNaN, 2); }, InvalidOp},
      {"Potenz result beyond double", [] { kx::Potenz(10, 400); }, Overflow},
      {"Potenz(inf, 0)", [] { kx::Potenz(kInf, 0); }, InvalidOp},
      {"RealGroesserStellen f = 0", [] { kx::RealGroesserStellen(1, 2, 0); }, InvalidOp},
      {"RealKleinerStellen f = 0", [] { kx::RealKleinerStellen(1, 2, 0); }, InvalidOp},
      {"RealGroesserStellen beyond int64", [] { kx::RealGroesserStellen(1e300, 2, 100); }, InvalidOp},
      {"Fakultaet(171)", [] { kx::Fakultaet(171); }, Overflow},
      {"Fakultaet(INT_MAX)", [] { kx::Fakultaet(INT_MAX); }, Overflow},
      {"runde beyond int64", [] { kx::runde(1e19, 0); }, InvalidOp},
      {"runde NaN", [] { kx::runde(kNaN, 2); }, InvalidOp},
      {"GerundeteZahl product overflows", [] { kx::GerundeteZahl(1e300, 10); }, Overflow},
      {"GerundeteZahl beyond int64", [] { kx::GerundeteZahl(1e18, 2); }, InvalidOp},
      {"GerundeteZahl n huge", [] { kx::GerundeteZahl(1, INT_MAX); }, Overflow},
      {"GerundeteZahl n very negative", [] { kx::GerundeteZahl(1, INT_MIN); }, InvalidOp},
      {"rgleich beyond int64", [] { kx::rgleich(1e13, 1, 7); }, InvalidOp},
      {"rgleich NaN", [] { kx::rgleich(kNaN, 1, 2); }, InvalidOp},
      {"Vorkomma(inf)", [] { kx::Vorkomma(kInf); }, InvalidOp},
      {"Vorkomma(NaN)", [] { kx::Vorkomma(kNaN); }, InvalidOp},
      {"FRange beyond double", [] { kx::FRange(1.7e308, -1.7e308); }, Overflow},
      {"FRange3 NaN", [] { kx::FRange3(1, kNaN, 2); }, InvalidOp},
      {"GetRadius beyond double", [] { kx::GetRadius(1.7e308, 1.7e308, 0); }, Overflow},
  };
  for (const ErrorCase& c : cases) {
    // EXPECT_THROW needs the exception type at compile time, so the table stores a Kind and the
    // switch maps it to a type.
    switch (c.want) {
      case ZeroDivide: EXPECT_THROW(c.call(), rtl::EZeroDivide) << c.what; break;
      case InvalidOp: EXPECT_THROW(c.call(), rtl::EInvalidOp) << c.what; break;
      case Overflow: EXPECT_THROW(c.call(), rtl::EOverflow) << c.what; break;
    }
  }
}

}  // namespace

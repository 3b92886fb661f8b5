// Math for scripts: the scalar routines (the routines over arrays are in
// lib_math_stats.cpp). Integer arguments stay integers where the routine
// allows it (Abs, Sqr, Max, Min, InRange, EnsureRange, CompareValue); float
// results that are not finite raise the rtl's math exceptions, but for
// Power and IntPower, whose results beyond the float range are infinities;
// conversions to integers are range-checked.
#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "rtl/exceptions.h"
#include "rtl/rounding.h"
#include "script/engine.h"
#include "script/imports.h"
#include "script/lib_math.h"
#include "script/operators.h"

namespace script {

namespace {

// Registers scalar maths routines for scripts and decides for each how integers, non-finite
// results and range errors are treated. Init defines the basic routines, then calls
// DefineFunctions and DefineComparisons and lets DefineMathStatistics add its own to the same
// library. Plain float functions go through Float1, which checks the result; powers use
// PowerResult, which lets infinities pass. Conversions to integers end in ToInt64Checked or
// RoundHalfEven, and several routines handle Integer arguments apart, to keep them exact.
constexpr double kTwo63 = 9223372036854775808.0;

std::int64_t ToInt64Checked(double r) {
  // The limits are lopsided because -2^63 fits in 64 bits and 2^63 doesn't. The bound is written
  // as a double since the largest 64-bit integer has no exact double. Negating the whole test also
  // catches NaN, for which both comparisons are false; casting any of these values would be
  // undefined.
  if (!(r >= -kTwo63 && r < kTwo63)) throw rtl::InvalidOp();
  return static_cast<std::int64_t>(r);
}

// A power: infinities pass (a result beyond the float range), NaN raises.
double PowerResult(double r) {
  // Power(10, 400) comes out as infinity and is returned, while Power(-8, 0.5) is NaN and raises.
  if (std::isnan(r)) throw rtl::InvalidOp();
  return r;
}

// A logarithm's argument: 0 is a division by zero, as for Ln.
double LogArg(double x) {
  // A negative argument passes here; its logarithm is NaN, which the caller's CheckFloat deals
  // with.
  if (x == 0.0) throw rtl::ZeroDivide();
  return x;
}

// Looks at the first count arguments, which the caller must know to be present. One float among
// them sends the routine down its float path.
bool AllIntegers(const CallContext& c, int count) {
  for (int i = 0; i < count; ++i) {
    if (c.Arg(i).Kind() != ValueKind::Integer) return false;
  }
  return true;
}

// Platform default for epsilon 0: 1E-12 relative to the smaller magnitude.
bool SameFloat(double a, double b, double epsilon) {
  // For values near 1,000,000 the tolerance is 0.000001. The outer max keeps it at 1E-12 or more,
  // so 0 and 1E-13 count as the same though the smaller magnitude is 0.
  if (epsilon == 0) epsilon = std::max(std::min(std::fabs(a), std::fabs(b)) * 1e-12, 1e-12);
  // Subtracting the smaller from the larger keeps the difference from going negative. A NaN on
  // either side fails the comparison, so it is the same as nothing.
  return a > b ? a - b <= epsilon : b - a <= epsilon;
}

class MathLibrary : public TatScripterLibrary {
 public:
  using TatScripterLibrary::TatScripterLibrary;
  std::string LibraryName() const override { return "Math"; }

  void Init() override {
    // The lambdas below capture nothing, which is what lets them convert to a plain function
    // pointer. Sqrt needs no test for negatives: its NaN meets CheckFloat in Float1.
    auto f1 = [this](const char* name, double (*fn)(double)) { Float1(name, fn); };
    f1("Sqrt", [](double x) { return std::sqrt(x); });
    f1("Exp", [](double x) { return std::exp(x); });
    f1("Ln", [](double x) {
      // Zero is caught first because std::log would return minus infinity, and the error wanted
      // here is the division by zero.
      if (x == 0.0) throw rtl::ZeroDivide();
      return std::log(x);
    });
    f1("Log10", [](double x) {
      if (x == 0.0) throw rtl::ZeroDivide();
      return std::log10(x);
    });
    f1("Sin", [](double x) { return std::sin(x); });
    f1("Cos", [](double x) { return std::cos(x); });
    f1("Tan", [](double x) { return std::tan(x); });
    f1("ArcTan", [](double x) { return std::atan(x); });
    // Int stays a float, so it has no 64-bit limit, unlike Trunc. Int and Frac both keep the sign:
    // -2.75 splits into -2 and -0.75.
    f1("Int", [](double x) { return std::trunc(x); });
    f1("Frac", [](double x) { return x - std::trunc(x); });
    DefineMethod("Pi", 0, ResultKind::Float, [](CallContext& c) { Ret(c, Value(std::numbers::pi)); });
    DefineMethod("Power", 2, ResultKind::Float, [](CallContext& c) {
      const double b = c.ArgFloat(0), e = c.ArgFloat(1);
      // pow would give infinity for a zero base with a negative exponent, and PowerResult lets
      // infinities through, so this case must be stopped beforehand.
      if (b == 0.0 && e < 0) throw rtl::ZeroDivide();
      Ret(c, Value(PowerResult(std::pow(b, e))));
    });
    DefineMethod("Abs", 1, ResultKind::Variant, [](CallContext& c) {
      const Value& v = c.Arg(0);
      if (v.Kind() == ValueKind::Integer) {
        // The lowest 64-bit integer has no positive counterpart, so negating it would overflow.
        if (v.RawInt() == std::numeric_limits<std::int64_t>::min()) throw rtl::IntOverflow();
        return Ret(c, Value(v.RawInt() < 0 ? -v.RawInt() : v.RawInt()));
      }
      // Null is returned as Null, ahead of the conversion to float.
      if (v.IsNull()) return Ret(c, v);
      Ret(c, Value(std::fabs(c.ArgFloat(0))));
    });
    DefineMethod("Sqr", 1, ResultKind::Variant, [](CallContext& c) {
      const Value& v = c.Arg(0);
      // Integers go through the script's own multiplication, so Sqr(n) behaves just as n * n does,
      // overflow included.
      if (v.Kind() == ValueKind::Integer) return Ret(c, Binary(BinOp::Mul, v, v));
      const double x = c.ArgFloat(0);
      Ret(c, Value(CheckFloat(x * x)));
    });
    DefineMethod("Round", 1, ResultKind::Integer, [](CallContext& c) {
      const Value& v = c.Arg(0);
      // An integer is returned untouched, because a trip through double loses digits above 2^53:
      // 9007199254740993 would become 9007199254740992.
      if (v.Kind() == ValueKind::Integer) return Ret(c, v);
      Ret(c, Value(RoundHalfEven(c.ArgFloat(0))));
    });
    DefineMethod("Trunc", 1, ResultKind::Integer, [](CallContext& c) {
      const Value& v = c.Arg(0);
      if (v.Kind() == ValueKind::Integer) return Ret(c, v);
      const double x = c.ArgFloat(0);
      if (!std::isfinite(x)) throw rtl::InvalidOp();
      // Rounding comes before the range check, so the value tested is the value stored. For -2.7,
      // Trunc and Ceil give -2 and Floor gives -3.
      Ret(c, Value(ToInt64Checked(std::trunc(x))));
    });
    DefineMethod("Floor", 1, ResultKind::Integer, [](CallContext& c) {
      const double x = c.ArgFloat(0);
      if (!std::isfinite(x)) throw rtl::InvalidOp();
      Ret(c, Value(ToInt64Checked(std::floor(x))));
    });
    DefineMethod("Ceil", 1, ResultKind::Integer, [](CallContext& c) {
      const double x = c.ArgFloat(0);
      if (!std::isfinite(x)) throw rtl::InvalidOp();
      Ret(c, Value(ToInt64Checked(std::ceil(x))));
    });
    auto minMax = [](bool isMax) {
      return [isMax](CallContext& c) {
        const Value& a = c.Arg(0);
        const Value& b = c.Arg(1);
        // The script's own comparison decides, and the winning argument is returned with its kind
        // kept: Max(2, 3.5) is the float 3.5 and Max(3, 2) the integer 3. On a tie the first
        // argument wins.
        const bool aWins = Binary(isMax ? BinOp::Ge : BinOp::Le, a, b).ToBool();
        Ret(c, aWins ? a : b);
      };
    };
    DefineMethod("Max", 2, ResultKind::Variant, minMax(true));
    DefineMethod("Min", 2, ResultKind::Variant, minMax(false));
    DefineMethod("RoundTo", 2, ResultKind::Float, [](CallContext& c) {
      const double v = c.ArgFloat(0);
      const int digits = c.ArgInt(1);
      if (digits < -20 || digits > 20) throw rtl::InvalidOp();
      // The sign is turned round: digits -2 gives factor 100, so 2.346 becomes 234.6, then 235,
      // then 2.35. Digits 3 gives 0.001 and rounds 12345 to 12000. The scaled value must fit the
      // integer that RoundHalfEven returns.
      const double factor = std::pow(10.0, -digits);
      Ret(c, Value(CheckFloat(static_cast<double>(RoundHalfEven(v * factor)) / factor)));
    });
    DefineFunctions();
    DefineComparisons();
    DefineMathStatistics(*this);
  }

 private:
  // A routine of one float argument whose non-finite results raise.
  void Float1(const char* name, double (*fn)(double)) {
    // The pointer is captured by value and used on each call. CheckFloat sits outside fn, so a
    // function added through Float1 needs its own test only to raise a more specific error.
    DefineMethod(name, 1, ResultKind::Float, [fn](CallContext& c) { Ret(c, Value(CheckFloat(fn(c.ArgFloat(0))))); });
  }

  // Trigonometry, logarithms, powers.
  void DefineFunctions() {
    auto f1 = [this](const char* name, double (*fn)(double)) { Float1(name, fn); };
    f1("ArcSin", [](double x) { return std::asin(x); });
    f1("ArcCos", [](double x) { return std::acos(x); });
    f1("Sinh", [](double x) { return std::sinh(x); });
    f1("Cosh", [](double x) { return std::cosh(x); });
    f1("Tanh", [](double x) { return std::tanh(x); });
    f1("Cotan", [](double x) {
      const double t = std::tan(x);
      // The tangent is tested before the division, so Cotan(0) raises a division by zero.
      if (t == 0.0) throw rtl::ZeroDivide();
      return 1.0 / t;
    });
    f1("DegToRad", [](double x) { return x * (std::numbers::pi / 180.0); });
    f1("RadToDeg", [](double x) { return x * (180.0 / std::numbers::pi); });
    f1("Log2", [](double x) { return std::log2(LogArg(x)); });
    DefineMethod("LogN", 2, ResultKind::Float, [](CallContext& c) {
      const double base = std::log(LogArg(c.ArgFloat(0)));
      const double x = std::log(LogArg(c.ArgFloat(1)));
      // The base is the first argument: LogN(2, 8) is ln 8 / ln 2 = 3. Base 1 has logarithm 0 and
      // would divide by zero; both arguments have been checked for 0 by then.
      if (base == 0.0) throw rtl::ZeroDivide();
      Ret(c, Value(CheckFloat(x / base)));
    });
    // std::hypot avoids squaring out of range: sides of 3E200 and 4E200 give 5E200, though their
    // squares exceed a double.
    DefineMethod("Hypot", 2, ResultKind::Float,
                 [](CallContext& c) { Ret(c, Value(CheckFloat(std::hypot(c.ArgFloat(0), c.ArgFloat(1))))); });
    // The first argument is y and the second x, so ArcTan2(1, -1) lies in the second quadrant, at
    // three quarters of pi.
    DefineMethod("ArcTan2", 2, ResultKind::Float,
                 [](CallContext& c) { Ret(c, Value(CheckFloat(std::atan2(c.ArgFloat(0), c.ArgFloat(1))))); });
    DefineMethod("IntPower", 2, ResultKind::Float, [](CallContext& c) {
      const double b = c.ArgFloat(0);
      const std::int32_t e = c.ArgInt(1);
      if (b == 0.0 && e < 0) throw rtl::ZeroDivide();
      // A 32-bit exponent converts to double exactly, so this is Power limited to whole exponents,
      // with the same treatment of infinities.
      Ret(c, Value(PowerResult(std::pow(b, static_cast<double>(e)))));
    });
  }

  // Signs, rounding to decimals, ranges, comparisons, integer division.
  void DefineComparisons() {
    DefineMethod("Sign", 1, ResultKind::Integer, [](CallContext& c) {
      const Value& v = c.Arg(0);
      // The two comparisons count as 1 or 0, so -3 gives 0 - 1 = -1 and zero gives 0. In the float
      // branch below NaN gives 0 as well.
      if (v.Kind() == ValueKind::Integer) return Ret(c, Value(std::int64_t{(v.RawInt() > 0) - (v.RawInt() < 0)}));
      const double x = c.ArgFloat(0);
      Ret(c, Value(std::int64_t{(x > 0) - (x < 0)}));
    });
    DefineMethod(
        "SimpleRoundTo", 2, ResultKind::Float,
        [](CallContext& c) {
          // The default of -2 means two decimals, in the same sign convention as RoundTo.
          const int digit = c.ArgCount() > 1 ? c.ArgInt(1) : -2;
          Ret(c, Value(CheckFloat(rtl::SimpleRoundTo(c.ArgFloat(0), digit))));
        },
        {}, 1);
    DefineMethod("InRange", 3, ResultKind::Boolean, [](CallContext& c) {
      // Integers are compared as integers so that large values stay exact. Both bounds are
      // included, and a lower bound above the upper one gives False.
      if (AllIntegers(c, 3)) {
        const std::int64_t v = c.Arg(0).RawInt();
        return Ret(c, Value(v >= c.Arg(1).RawInt() && v <= c.Arg(2).RawInt()));
      }
      const double v = c.ArgFloat(0);
      Ret(c, Value(v >= c.ArgFloat(1) && v <= c.ArgFloat(2)));
    });
    DefineMethod("EnsureRange", 3, ResultKind::Variant, [](CallContext& c) {
      if (AllIntegers(c, 3)) {
        const std::int64_t v = c.Arg(0).RawInt(), lo = c.Arg(1).RawInt(), hi = c.Arg(2).RawInt();
        // The lower bound is tested first, so it wins when the bounds are swapped: 5 with bounds
        // 10 and 1 gives 10. The result is an Integer only if all three arguments are;
        // EnsureRange(5, 0, 10.0) gives a float.
        return Ret(c, Value(v < lo ? lo : v > hi ? hi : v));
      }
      const double v = c.ArgFloat(0), lo = c.ArgFloat(1), hi = c.ArgFloat(2);
      Ret(c, Value(v < lo ? lo : v > hi ? hi : v));
    });
    DefineMethod("IsNan", 1, ResultKind::Boolean, [](CallContext& c) { Ret(c, Value(std::isnan(c.ArgFloat(0)))); });
    DefineMethod("IsInfinite", 1, ResultKind::Boolean,
                 [](CallContext& c) { Ret(c, Value(std::isinf(c.ArgFloat(0)))); });
    AddConstant("NaN", Value(std::numeric_limits<double>::quiet_NaN()));
    AddConstant("Infinity", Value(std::numeric_limits<double>::infinity()));
    DefineMethod(
        "SameValue", 3, ResultKind::Boolean,
        [](CallContext& c) {
          // A missing epsilon becomes 0, which asks SameFloat for its default tolerance, not for
          // exact equality.
          const double eps = c.ArgCount() > 2 ? c.ArgFloat(2) : 0.0;
          Ret(c, Value(SameFloat(c.ArgFloat(0), c.ArgFloat(1), eps)));
        },
        {}, 1);
    DefineMethod(
        "CompareValue", 3, ResultKind::Integer,
        [](CallContext& c) {
          // Exact integer comparison applies only when no epsilon was passed, even if all the
          // arguments are integers. Comparing instead of subtracting avoids overflow.
          if (c.ArgCount() < 3 && AllIntegers(c, 2)) {
            const std::int64_t a = c.Arg(0).RawInt(), b = c.Arg(1).RawInt();
            return Ret(c, Value(std::int64_t{(a > b) - (a < b)}));
          }
          const double a = c.ArgFloat(0), b = c.ArgFloat(1);
          const double eps = c.ArgCount() > 2 ? c.ArgFloat(2) : 0.0;
          // Closeness is decided before order, so two values within the tolerance give 0 even when
          // one is slightly smaller.
          if (SameFloat(a, b, eps)) return Ret(c, Value(std::int64_t{0}));
          Ret(c, Value(std::int64_t{a < b ? -1 : 1}));
        },
        {}, 1);
    // On 64-bit integers with the language's div and mod (the platform's
    // form on 16-bit unsigned results gives the same where it is defined).
    DefineMethod(
        "DivMod", 4, ResultKind::None,
        [](CallContext& c) {
          // Both inputs are copied and both results worked out before either output is written. A
          // script may thus reuse an input variable as an output, and an error in Binary changes
          // neither. 17 and 5 give 3 and 2.
          const Value dividend(c.ArgInt64(0)), divisor(c.ArgInt64(1));
          Value q = Binary(BinOp::IntDiv, dividend, divisor);
          Value r = Binary(BinOp::Mod, dividend, divisor);
          c.SetArg(2, std::move(q));
          c.SetArg(3, std::move(r));
        },
        {2, 3});
  }
};

}  // namespace

std::unique_ptr<TatScripterLibrary> MakeMathLibrary(PascalEngine& engine) {
  return std::make_unique<MathLibrary>(engine);
}

}  // namespace script

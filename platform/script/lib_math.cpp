// Math for scripts. Integer arguments stay integers where the routine
// allows it (Abs, Sqr, Max, Min); float results that are not finite raise
// the rtl's math exceptions; conversions to integers are range-checked.
#include <cmath>
#include <limits>
#include <numbers>

#include "rtl/exceptions.h"
#include "script/engine.h"
#include "script/imports.h"
#include "script/operators.h"

namespace script {

namespace {

constexpr double kTwo63 = 9223372036854775808.0;

std::int64_t ToInt64Checked(double r) {
  if (!(r >= -kTwo63 && r < kTwo63)) throw rtl::InvalidOp();
  return static_cast<std::int64_t>(r);
}

std::vector<double> Numbers(const Value& v) {
  std::vector<double> out;
  if (v.Kind() != ValueKind::Array) throw rtl::InvalidVarCast();
  for (const Value& x : v.RawArray().Items) out.push_back(x.ToDouble());
  return out;
}

double Mean(const std::vector<double>& xs) {
  if (xs.empty()) throw rtl::InvalidOp();
  double s = 0;
  for (double x : xs) s += x;
  return CheckFloat(s / static_cast<double>(xs.size()));
}

class MathLibrary : public TatScripterLibrary {
 public:
  using TatScripterLibrary::TatScripterLibrary;
  std::string LibraryName() const override { return "Math"; }

  void Init() override {
    auto f1 = [this](const char* name, double (*fn)(double)) {
      DefineMethod(name, 1, ResultKind::Float, [fn](CallContext& c) { Ret(c, Value(CheckFloat(fn(c.ArgFloat(0))))); });
    };
    f1("Sqrt", [](double x) { return std::sqrt(x); });
    f1("Exp", [](double x) { return std::exp(x); });
    f1("Ln", [](double x) {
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
    f1("Int", [](double x) { return std::trunc(x); });
    f1("Frac", [](double x) { return x - std::trunc(x); });
    DefineMethod("Pi", 0, ResultKind::Float, [](CallContext& c) { Ret(c, Value(std::numbers::pi)); });
    DefineMethod("Power", 2, ResultKind::Float, [](CallContext& c) {
      const double b = c.ArgFloat(0), e = c.ArgFloat(1);
      if (b == 0.0 && e < 0) throw rtl::ZeroDivide();
      Ret(c, Value(CheckFloat(std::pow(b, e))));
    });
    DefineMethod("Abs", 1, ResultKind::Variant, [](CallContext& c) {
      const Value& v = c.Arg(0);
      if (v.Kind() == ValueKind::Integer) {
        if (v.RawInt() == std::numeric_limits<std::int64_t>::min()) throw rtl::IntOverflow();
        return Ret(c, Value(v.RawInt() < 0 ? -v.RawInt() : v.RawInt()));
      }
      if (v.IsNull()) return Ret(c, v);
      Ret(c, Value(std::fabs(c.ArgFloat(0))));
    });
    DefineMethod("Sqr", 1, ResultKind::Variant, [](CallContext& c) {
      const Value& v = c.Arg(0);
      if (v.Kind() == ValueKind::Integer) return Ret(c, Binary(BinOp::Mul, v, v));
      const double x = c.ArgFloat(0);
      Ret(c, Value(CheckFloat(x * x)));
    });
    DefineMethod("Round", 1, ResultKind::Integer, [](CallContext& c) {
      const Value& v = c.Arg(0);
      if (v.Kind() == ValueKind::Integer) return Ret(c, v);
      Ret(c, Value(RoundHalfEven(c.ArgFloat(0))));
    });
    DefineMethod("Trunc", 1, ResultKind::Integer, [](CallContext& c) {
      const Value& v = c.Arg(0);
      if (v.Kind() == ValueKind::Integer) return Ret(c, v);
      const double x = c.ArgFloat(0);
      if (!std::isfinite(x)) throw rtl::InvalidOp();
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
      const double factor = std::pow(10.0, -digits);
      Ret(c, Value(CheckFloat(static_cast<double>(RoundHalfEven(v * factor)) / factor)));
    });
    DefineMethod("Sum", 1, ResultKind::Float, [](CallContext& c) {
      double s = 0;
      for (double x : Numbers(c.Arg(0))) s += x;
      Ret(c, Value(CheckFloat(s)));
    });
    DefineMethod("Mean", 1, ResultKind::Float, [](CallContext& c) { Ret(c, Value(Mean(Numbers(c.Arg(0))))); });
    DefineMethod("StdDev", 1, ResultKind::Float, [](CallContext& c) {
      const std::vector<double> xs = Numbers(c.Arg(0));
      if (xs.size() < 2) return Ret(c, Value(0.0));
      const double m = Mean(xs);
      double q = 0;
      for (double x : xs) q += (x - m) * (x - m);
      Ret(c, Value(CheckFloat(std::sqrt(q / static_cast<double>(xs.size() - 1)))));
    });
  }
};

}  // namespace

std::unique_ptr<TatScripterLibrary> MakeMathLibrary(PascalEngine& engine) {
  return std::make_unique<MathLibrary>(engine);
}

}  // namespace script

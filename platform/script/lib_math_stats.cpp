// Math routines over arrays for scripts. Each array argument is read by
// the one array helper; the computations are the rtl's statistics, so
// scripts and the station's C++ evaluation give the same numbers.
#include "rtl/math_stats.h"
#include "script/array_args.h"
#include "script/imports.h"
#include "script/lib_math.h"
#include "script/operators.h"

namespace script {

// Registers array statistics on a library the caller supplies, so script calls reach the rtl
// functions. Two small helpers turn a plain function pointer into a script method, one for float
// results and one for integer results. Each handler converts argument 0, runs the function and
// returns one value. The last two routines return nothing and write two results back into their
// arguments instead.
void DefineMathStatistics(TatScripterLibrary& lib) {
  auto float1 = [&lib](const char* name, double (*fn)(std::span<const double>)) {
    // fn is captured by value because the handler runs later, when a script calls it and float1
    // has long returned.
    lib.DefineMethod(name, 1, ResultKind::Float,
                     [fn](CallContext& c) { Ret(c, Value(CheckFloat(fn(ArrayDoubles(c.Arg(0)))))); });
  };
  float1("Sum", rtl::Sum);
  float1("Mean", rtl::Mean);
  float1("Variance", rtl::Variance);
  float1("StdDev", rtl::StdDev);
  float1("PopnVariance", rtl::PopnVariance);
  float1("PopnStdDev", rtl::PopnStdDev);
  float1("SumOfSquares", rtl::SumOfSquares);
  float1("Norm", rtl::Norm);
  float1("MaxValue", rtl::MaxValue);
  float1("MinValue", rtl::MinValue);

  auto int1 = [&lib](const char* name, std::int64_t (*fn)(std::span<const std::int64_t>)) {
    lib.DefineMethod(name, 1, ResultKind::Integer,
                     [fn](CallContext& c) { Ret(c, Value(fn(ArrayIntegers(c.Arg(0))))); });
  };
  int1("SumInt", rtl::SumInt);
  int1("MaxIntValue", rtl::MaxIntValue);
  int1("MinIntValue", rtl::MinIntValue);

  // The closing {1, 2} names the arguments the handler writes with SetArg; the two lists must
  // agree. Argument 0 is just read.
  lib.DefineMethod(
      "SumsAndSquares", 3, ResultKind::None,
      [](CallContext& c) {
        const rtl::SumAndSquares r = rtl::SumsAndSquares(ArrayDoubles(c.Arg(0)));
        c.SetArg(1, Value(CheckFloat(r.sum)));
        c.SetArg(2, Value(CheckFloat(r.sumOfSquares)));
      },
      {1, 2});
  lib.DefineMethod(
      "MeanAndStdDev", 3, ResultKind::None,
      [](CallContext& c) {
        const rtl::MeanAndDeviation r = rtl::MeanAndStdDev(ArrayDoubles(c.Arg(0)));
        c.SetArg(1, Value(CheckFloat(r.mean)));
        c.SetArg(2, Value(CheckFloat(r.stdDev)));
      },
      {1, 2});
}

}  // namespace script

// KXLIB_MATH. Every floating-point failure is turned into the rtl exception
// the routine names before a value could reach an integer conversion, so no
// input leads to undefined behaviour.
#include "kxlib/math/kxlib_math.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include "rtl/exceptions.h"

namespace kx {

namespace {

constexpr long double kTolerance = 1e-8L;  // of the comparisons
constexpr long double kFractionLimit = 1e-7L;  // of Nachkomma
// Powers of ten by number of decimals 0..7.
constexpr std::int32_t kPowers[8] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000};

// A long double result stored as a double: NaN is an invalid operation,
// anything beyond the double range an overflow.
double StoreDouble(long double value) {
  // NaN needs its own test, because the range comparison below is false for it. Infinity is caught
  // by that comparison and reported as an overflow.
  if (std::isnan(value)) throw rtl::InvalidOp();
  if (std::fabs(value) > std::numeric_limits<double>::max()) throw rtl::FloatOverflow();
  return static_cast<double>(value);
}

// Round to nearest, ties to even, into int64.
std::int64_t Round(long double value) {
  // Written as a negated range so that NaN, for which both comparisons are false, is rejected too.
  // The upper bound is exclusive because 2^63 itself does not fit in int64.
  if (!(value >= -9223372036854775808.0L && value < 9223372036854775808.0L)) throw rtl::InvalidOp();
  // Uses the current rounding mode; in the default one 2.5 gives 2 and 3.5 gives 4.
  return std::llrint(value);
}

long double Divide(long double a, long double b) {
  if (b == 0) {
    if (a == 0 || std::isnan(a)) throw rtl::InvalidOp();
    throw rtl::ZeroDivide();
  }
  return a / b;
}

// Both values rounded to the resolution factor f.
void RoundToFactor(double a, double b, double f, long double& ra, long double& rb) {
  // f is the factor itself, not a number of decimals: with f = 100, 1.234 becomes 123 and then
  // 1.23.
  if (f == 0 || std::isnan(f)) throw rtl::InvalidOp();
  const long double lf = f;
  ra = Divide(static_cast<long double>(Round(static_cast<long double>(a) * lf)), lf);
  rb = Divide(static_cast<long double>(Round(static_cast<long double>(b) * lf)), lf);
}

// The comparison family: both sides scaled and rounded; compared as int64.
struct Scaled {
  std::int64_t a;
  std::int64_t b;
};
Scaled ScaleBoth(double a, double b, int n) {
  // Only the low byte of n counts, and it is capped at 7: n = -1 becomes 255 and then 7, while n =
  // 256 becomes 0.
  unsigned places = static_cast<unsigned>(n) & 0xFFu;
  if (places > 7) places = 7;
  const long double d = kPowers[places];
  return {Round(static_cast<long double>(a) * d), Round(static_cast<long double>(b) * d)};
}

}  // namespace

// Both bounds are inclusive, and the upper one comes first in the argument list. A NaN x gives
// false.
bool Innerhalb(double x, double upper, double lower) {
  if (x > upper) return false;
  return x >= lower;
}

// Computed as exp(exponent * ln(base)), so the base must be positive. Base 0 raises ZeroDivide
// whatever the exponent, even a positive one.
double Potenz(double base, double exponent) {
  if (std::isnan(base) || base < 0) throw rtl::InvalidOp();
  if (base == 0) throw rtl::ZeroDivide();
  return StoreDouble(std::exp(static_cast<long double>(exponent) * std::log(static_cast<long double>(base))));
}

double GerundeteZahl(double x, int n) {
  const double p = Potenz(10, n);
  double t = StoreDouble(static_cast<long double>(x) * p);
  // The small push away from zero makes halves round outwards despite ties-to-even: 2.5 with n = 0
  // becomes 2.50000001 and gives 3, where runde gives 2.
  t = StoreDouble(t > 0 ? static_cast<long double>(t) + kTolerance : static_cast<long double>(t) - kTolerance);
  return StoreDouble(Divide(static_cast<long double>(Round(t)), p));
}

// Multiplies by ten until the value is whole within kFractionLimit: 1.25, 12.5, 125 gives 2. The
// loop must end, because 10^32 is a multiple of 2^32 and m is therefore 0 after 32 steps at the
// latest. NaN and infinity fail the comparison at once and give 0.
int Nachkomma(double x) {
  int k = 0;
  std::uint32_t m = 1;  // the factor, wrapping as a 32-bit integer
  const long double ax = std::fabs(static_cast<long double>(x));
  for (;;) {
    const long double v = ax * static_cast<long double>(static_cast<std::int32_t>(m));
    if (!(std::fabs(v - std::nearbyint(v)) > kFractionLimit)) break;
    m *= 10u;
    ++k;
  }
  return k;
}

int Vorkomma(double x) {
  // Infinity and NaN never truncate to 0, so the loop below would not end. For 123.4 it sees 123,
  // 12, 1 and 0 and returns 3; 0.5 returns 0.
  if (!std::isfinite(x)) throw rtl::InvalidOp();
  int k = 0;
  long double f = 1.0L;
  while (std::trunc(static_cast<long double>(x) * f) != 0) {
    f /= 10;
    ++k;
  }
  return k;
}

// A difference of exactly tol still counts as equal. NaN on either side makes both tests false and
// also returns 0.
int FloatCompareTol(double a, double b, double tol) {
  const long double la = a;
  const long double lb = b;
  if (la - lb > tol) return 1;
  if (lb - la > tol) return -1;
  return 0;
}

int FloatCompare(double a, double b) {
  const long double la = a;
  const long double lb = b;
  if (la - lb > kTolerance) return 1;
  if (lb - la > kTolerance) return -1;
  return 0;
}

double GetRadius(double a, double b, double /*c*/) {
  const long double la = a;
  const long double lb = b;
  return StoreDouble(std::sqrt(std::fabs(la * la) + std::fabs(lb * lb)));
}

bool RealGroesser(double a, double b) { return static_cast<long double>(a) > b + kTolerance; }

bool RealKleiner(double a, double b) { return static_cast<long double>(a) < b - kTolerance; }

bool RealGroesserStellen(double a, double b, double f) {
  long double ra = 0, rb = 0;
  RoundToFactor(a, b, f, ra, rb);
  return ra > rb + kTolerance;
}

bool RealKleinerStellen(double a, double b, double f) {
  long double ra = 0, rb = 0;
  RoundToFactor(a, b, f, ra, rb);
  return ra < rb - kTolerance;
}

double KommaFaktor(int n) {
  double r = 1.0;
  // Stops at 10^20; n of 0 or below gives 1.
  for (int i = 0; i < n && i < 20; ++i) r *= 10;
  return r;
}

double FRange(double a, double b) {
  const long double la = a;
  const long double lb = b;
  return StoreDouble(la > lb ? la - lb : lb - la);
}

double FRange3(double a, double b, double c) {
  long double lo = a, hi = a;
  for (const long double v : {static_cast<long double>(b), static_cast<long double>(c)}) {
    if (v < lo) lo = v;
    if (v > hi) hi = v;
  }
  // The loop skips a NaN in b or c, since comparisons with it are false; the sum brings it out.
  // Infinities of opposite sign also sum to NaN and raise InvalidOp.
  if (std::isnan(static_cast<long double>(a) + b + c)) throw rtl::InvalidOp();
  return StoreDouble(hi - lo);
}

int Rund(int n) {
  int r = n % 360;
  // The remainder takes the sign of n, so -90 is lifted to 270. The result lies in 0..359.
  if (r < 0) r += 360;
  return r;
}

double runde(double x, int n) {
  // A negative n means no decimals here, unlike in ScaleBoth, where it ends up as 7.
  if (n < 0) n = 0;
  if (n > 7) n = 7;
  const long double d = kPowers[n];
  return StoreDouble(static_cast<long double>(Round(static_cast<long double>(x) * d)) / d);
}

bool rgroesser(double a, double b, int n) {
  // With n = 2, 1.004 and 1.001 both scale to 100 and neither is greater. NaN or a scaled value
  // outside int64 raises InvalidOp instead of comparing as false.
  const Scaled s = ScaleBoth(a, b, n);
  return s.a > s.b;
}
bool rgroesserGleich(double a, double b, int n) {
  const Scaled s = ScaleBoth(a, b, n);
  return s.a >= s.b;
}
bool rkleiner(double a, double b, int n) {
  const Scaled s = ScaleBoth(a, b, n);
  return s.a < s.b;
}
bool rkleinergleich(double a, double b, int n) {
  const Scaled s = ScaleBoth(a, b, n);
  return s.a <= s.b;
}
bool rgleich(double a, double b, int n) {
  const Scaled s = ScaleBoth(a, b, n);
  return s.a == s.b;
}
bool rungleich(double a, double b, int n) {
  const Scaled s = ScaleBoth(a, b, n);
  return s.a != s.b;
}

int testbit(int b, int n) {
  const unsigned byte = static_cast<unsigned>(b) & 0xFFu;
  const unsigned bit = static_cast<unsigned>(n) & 0xFFu;
  // Bit numbers are taken modulo 256, and those from 8 up read as 0. For b = 5, bits 0 and 2 give
  // 1.
  if (bit >= 8) return 0;
  return static_cast<int>((byte >> bit) & 1u);
}

double Fakultaet(int n) {
  // 170! is the largest factorial a double can hold. For n below 2, negative values included, the
  // loop does not run and the result is 1.
  if (n >= 171) throw rtl::FloatOverflow();
  double r = 1.0;
  for (int i = 2; i <= n; ++i) r *= i;
  return r;
}

}  // namespace kx

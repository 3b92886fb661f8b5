// KXLIB_MATH: the number routines the test scripts use to compare measured
// and computed values with a tolerance, to round to decimal places, and a few
// geometric and combinatorial odds and ends. Intermediate results are formed
// in long double (the extended precision) and returned as doubles; "Round"
// is to nearest, ties to even. A double result that would be NaN raises
// rtl::EInvalidOp, one beyond the double range rtl::EOverflow; a rounding
// beyond int64 raises rtl::EInvalidOp.
#pragma once

#include <cstdint>

namespace kx {

// Script-visible variable of the unit (kept in kx::State()).
struct MathState {
  double factRad = 0.017453292519943295;  // degrees to radians, pi/180
};

// x in the closed range lower..upper (false when upper < lower).
bool Innerhalb(double x, double upper, double lower);
// x rounded to n decimals, halves away from zero.
double GerundeteZahl(double x, int n);
// exp(exponent * ln base); base 0: rtl::EZeroDivide, below 0: rtl::EInvalidOp.
double Potenz(double base, double exponent);
// Number of decimals of x (stops when within 1e-7 of an integer).
int Nachkomma(double x);
// Number of digits before the decimal point; rtl::EInvalidOp for NaN/inf.
int Vorkomma(double x);
// 1, -1 or 0 with the tolerance 1e-8 (FloatCompareTol: tol).
int FloatCompare(double a, double b);
int FloatCompareTol(double a, double b, double tol);
// sqrt(|a*a| + |b*b|); c is not used.
double GetRadius(double a, double b, double c);
bool RealGroesser(double a, double b);  // a > b + 1e-8
bool RealKleiner(double a, double b);   // a < b - 1e-8
// As above after rounding both to the resolution factor f (f = 0: EInvalidOp).
bool RealGroesserStellen(double a, double b, double f);
bool RealKleinerStellen(double a, double b, double f);
// 10^min(n, 20); 1 for n <= 0.
double KommaFaktor(int n);
double FRange(double a, double b);            // |a - b|
double FRange3(double a, double b, double c); // largest minus smallest
// The angle n in degrees brought into 0..359.
int Rund(int n);
// Round(x * 10^n) / 10^n, ties to even; n is clamped to 0..7.
double runde(double x, int n);
// a and b scaled by 10^n (n: low byte, at most 7), rounded and compared.
bool rgroesser(double a, double b, int n);
bool rgroesserGleich(double a, double b, int n);
bool rkleiner(double a, double b, int n);
bool rkleinergleich(double a, double b, int n);
bool rgleich(double a, double b, int n);
bool rungleich(double a, double b, int n);
// Bit n of b (both taken as unsigned bytes): 1 or 0; 0 for n >= 8.
int testbit(int b, int n);
// n! as a double, 1 for n <= 0; rtl::EOverflow from 171.
double Fakultaet(int n);

}  // namespace kx

// Value arithmetic. Integer results are checked against the width of their
// type (16, 32 or 64 bits) and raise EIntOverflow instead of wrapping; float
// results are checked with std::isfinite (NaN: EInvalidOp, infinity:
// EOverflow). Shifts and bit operations run on unsigned types with masked
// counts. Each routine builds its result in a local value and moves it into
// A at the end.
#include "db/storage/values/value_ops.h"

#include <cmath>

#include "db/storage/engine_state.h"
#include "db/storage/values/tbl_exception.h"
#include "rtl/exceptions.h"
#include "rtl/strutils.h"

namespace db {

namespace {

// Raises the error for a type the operator cannot take: code 2091 for the two-operand routines,
// 2089 for negation. Being [[noreturn]], it can end a switch or an else chain without a value to
// follow.
[[noreturn]] void ThrowNotNumeric(std::int32_t code, const char* op) {
  throw UTblException(code, "", {std::string(op)});
}

// Values are move-only, so a working copy goes through Assign. The routines convert such copies in
// place, which leaves the caller's operands as they were if a later step throws.
TTypedValue CopyOf(const TTypedValue& v) {
  TTypedValue r;
  Assign(v, r);
  return r;
}

// Converts both operands to their common type when their types differ.
void TakeCommonType(TTypedValue& a, TTypedValue& b) {
  // Equal types need no conversion. Otherwise both sides are converted to the same type, so
  // callers take the result type from a alone.
  if (a.FieldType == b.FieldType) return;
  const TFieldType t = CommonValueType(a.FieldType, b.FieldType);
  ConvertValue(a, t);
  ConvertValue(b, t);
}

// Widens to 64 bits, so sums, products and negations of 16- and 32-bit values cannot overflow
// before StoreInt checks the range: Word 65535 * 65535 still fits. Types without a case of their
// own go to AsLargeInt.
std::int64_t IntValue(const TTypedValue& v) {
  switch (v.FieldType) {
    case ftSmallint: return AsSmallInt(v);
    case ftWord: return AsWord(v);
    case ftInteger:
    case ftAutoInc: return AsInteger(v);
    default: return AsLargeInt(v);
  }
}

// Stores x in an integer type of `type`; EIntOverflow when it does not fit.
void StoreInt(TTypedValue& v, TFieldType type, std::int64_t x) {
  switch (type) {
    case ftSmallint:
      // The sum of SmallInt 30000 and 10000 arrives here as 40000, is above 32767 and raises.
      if (x < INT16_MIN || x > INT16_MAX) throw rtl::IntOverflow();
      SetSmallInt(v, static_cast<std::int16_t>(x));
      return;
    case ftWord:
      if (x < 0 || x > UINT16_MAX) throw rtl::IntOverflow();
      SetWord(v, static_cast<std::uint16_t>(x));
      return;
    case ftInteger:
    case ftAutoInc:
      if (x < INT32_MIN || x > INT32_MAX) throw rtl::IntOverflow();
      SetInteger(v, static_cast<std::int32_t>(x));
      // SetInteger leaves the type as Integer, so an AutoInc result gets its code back afterwards;
      // the other order would lose it.
      v.FieldType = type;
      return;
    // No range check is possible here, since x already has the full width. Overflow of 64 bits has
    // to be caught by the caller, as AddValues, CheckedMul and the INT64_MIN tests do.
    default: SetLargeInt(v, x); return;
  }
}

// Stores the low bits of `bits` in the width of an integer type.
void StoreBits(TTypedValue& v, TFieldType type, std::uint64_t bits) {
  switch (type) {
    // Going through the unsigned type cuts to 16 bits first and then reads them as signed: 0x8000
    // becomes -32768. Unlike StoreInt, lost high bits raise nothing.
    case ftSmallint: SetSmallInt(v, static_cast<std::int16_t>(static_cast<std::uint16_t>(bits))); return;
    case ftWord: SetWord(v, static_cast<std::uint16_t>(bits)); return;
    case ftInteger:
    case ftAutoInc:
      SetInteger(v, static_cast<std::int32_t>(static_cast<std::uint32_t>(bits)));
      v.FieldType = type;
      return;
    default: SetLargeInt(v, static_cast<std::int64_t>(bits)); return;
  }
}

// Returns a finite value unchanged, so it can wrap the expression whose result is about to be
// stored.
double CheckFloat(double r) {
  if (std::isnan(r)) throw rtl::InvalidOp();
  if (std::isinf(r)) throw rtl::FloatOverflow();
  return r;
}

void StoreFloat(TTypedValue& v, TFieldType type, double r) {
  if (type == ftCurrency)
    SetCurrency(v, CheckFloat(r));
  else
    SetFloat(v, CheckFloat(r));
}

// A double to int64 for a result that must be an integer.
std::int64_t ToInt64(double d) {
  // NaN is tested first because it would also fail the range test below and be reported as an
  // overflow.
  if (std::isnan(d)) throw rtl::InvalidOp();
  // The upper bound is strict: 2^63 is exact as a double but one more than the largest int64, and
  // casting it would be undefined. -2^63 itself is allowed.
  if (!(d >= -9223372036854775808.0 && d < 9223372036854775808.0)) throw rtl::IntOverflow();
  return static_cast<std::int64_t>(d);
}

// When this is false, the arithmetic routines clear A instead of raising, so a null or non-numeric
// operand gives a cleared result.
bool NumericOperands(const TTypedValue& a, const TTypedValue& b) {
  return !a.IsNull && !b.IsNull && IsNumericType(a.FieldType) && IsNumericType(b.FieldType);
}

bool IntegerOperands(const TTypedValue& a, const TTypedValue& b) {
  return !a.IsNull && !b.IsNull && IsIntegerType(a.FieldType) && IsIntegerType(b.FieldType);
}

std::int64_t CheckedMul(std::int64_t a, std::int64_t b) {
  std::int64_t r;
  if (__builtin_mul_overflow(a, b, &r)) throw rtl::IntOverflow();
  return r;
}

// x to the power e for integers; the exact value, rounded when e < 0.
std::int64_t IntPower(std::int64_t x, std::int64_t e) {
  // Tested before the zero base, so 0 to the power 0 is 1.
  if (e == 0) return 1;
  if (x == 0) {
    if (e < 0) throw rtl::ZeroDivide();
    return 0;
  }
  // From here x is not 0. A negative power is 1 / x^|e|, which is whole only for 1 and -1; for -1
  // the sign follows the parity of e.
  if (e < 0) {
    if (x == 1) return 1;
    if (x == -1) return (e & 1) ? -1 : 1;
    return 0;  // |x^e| <= 1/2 rounds to 0
  }
  std::int64_t result = 1;
  std::int64_t base = x;
  auto n = static_cast<std::uint64_t>(e);
  // Square and multiply: each set bit of n multiplies in the current square. For 3^5, n is 101 in
  // binary: result 3, base 9, then base 81, then result 3 * 81 = 243.
  while (n > 0) {
    if (n & 1) result = CheckedMul(result, base);
    n >>= 1;
    // Squares only while bits remain. For 2^32 the last base is 2^32, and one more squaring would
    // raise an overflow although the result fits.
    if (n > 0) base = CheckedMul(base, base);
  }
  return result;
}

// The special cases come before std::pow because it gives infinity for a zero base with a negative
// exponent, which CheckFloat would report as an overflow instead of a division by zero. A negative
// base takes only whole exponents.
double FloatPower(double x, double y) {
  if (y == 0) return 1;
  if (x == 0 && y > 0) return 0;
  if (x == 0 && y < 0) throw rtl::ZeroDivide();
  if (x < 0 && std::isfinite(y) && y != std::trunc(y)) throw rtl::InvalidOp();
  return CheckFloat(std::pow(x, y));
}

// Shared body of RoundValue and TruncateValue. Integer types stay as they are; other numeric types
// become LargeInt without a digit count and Float with one, Currency included.
void RoundOrTruncate(TTypedValue& A, const TTypedValue& Digits, bool HasDigits, bool round) {
  TTypedValue digits = CopyOf(Digits);
  if (A.IsNull || digits.IsNull || !IsNumericType(A.FieldType) || !IsNumericType(digits.FieldType)) {
    Clear(A);
    return;
  }
  if (IsIntegerType(A.FieldType)) return;
  const double x = AsFloat(A);
  if (std::isnan(x)) throw rtl::InvalidOp();
  if (!HasDigits) {
    // Halves go up, not away from zero: 2.5 gives 3 and -2.5 gives -2. Truncation cuts toward
    // zero, so -2.7 gives -2.
    SetLargeInt(A, ToInt64(round ? std::floor(x + 0.5) : std::trunc(x)));
    return;
  }
  ConvertValue(digits, ftInteger);
  const std::int32_t k = AsInteger(digits);
  // A count above 15 leaves the number itself unchanged and only makes the type Float.
  if (k > 15) {
    SetFloat(A, x);
    return;
  }
  double m = 1;
  double h = 0.5;
  // Builds m = 10^k and h, half a unit of the last kept digit. With k = 2, m is 100 and h 0.005,
  // so 1.237 becomes 100 * 1.242 = 124.2, is floored to 124 and gives 1.24. For k of 0 or less the
  // loop does not run and the value is cut to a whole number.
  for (std::int32_t i = 0; i < k; ++i) {
    m *= 10;
    h /= 10;
  }
  const double scaled = round ? m * (x + h) : m * x;
  // A value too large to scale has no digits left to cut.
  SetFloat(A, std::isfinite(scaled) ? (round ? std::floor(scaled) : std::trunc(scaled)) / m : x);
}

enum class BitOp { And, Or, Xor, Shl, Shr };

// Shared body of the five two-operand bit routines. Both operands are brought to a common type and
// widened to 64 bits; the result is cut back to that type's width, so bits shifted out at the top
// are dropped without an error.
void BitOperation(TTypedValue& A, const TTypedValue& B, BitOp op) {
  TTypedValue b = CopyOf(B);
  if (!IntegerOperands(A, b)) {
    Clear(A);
    return;
  }
  TTypedValue a = CopyOf(A);
  TakeCommonType(a, b);
  const TFieldType type = a.FieldType;
  const auto x = static_cast<std::uint64_t>(IntValue(a));
  const auto y = static_cast<std::uint64_t>(IntValue(b));
  std::uint64_t r = 0;
  if (op == BitOp::And)
    r = x & y;
  else if (op == BitOp::Or)
    r = x | y;
  else if (op == BitOp::Xor)
    r = x ^ y;
  else if (type == ftLargeint) {
    // The low byte of B is the count, and 64 or more gives 0, because C++ leaves such a shift
    // undefined. A count of 256 masks to 0 and leaves x unchanged. Right shifts fill with zeros,
    // even for negative values.
    const std::uint64_t count = y & 0xFF;
    r = count >= 64 ? 0 : (op == BitOp::Shl ? x << count : x >> count);
  } else {
    const auto x32 = static_cast<std::uint32_t>(x);  // SmallInt sign-extended, Word zero-extended
    // Narrower types shift in 32 bits with the count taken modulo 32, so a count of 33 shifts by
    // 1.
    const auto count = static_cast<unsigned>(y & 31);
    r = op == BitOp::Shl ? static_cast<std::uint32_t>(x32 << count) : (x32 >> count);
  }
  StoreBits(a, type, r);
  A = std::move(a);
}

// Puts digits in front, lowest first, until v is used up and minDigits is reached. The minimum
// only pads: 255 with 4 gives "00FF", while a longer value keeps all its digits.
std::string Hex(std::uint64_t v, int minDigits) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string r;
  while (v != 0 || static_cast<int>(r.size()) < minDigits) {
    r.insert(r.begin(), kDigits[v & 15]);
    v >>= 4;
  }
  return r;
}

}  // namespace

// Maps operator codes to their text. The numbering has gaps, such as 10 to 13 and 25, and these
// give "unknown" rather than an error.
std::string OperatorName(TExprOperator Code) {
  switch (Code) {
    case 1: return "=";
    case 2: return "<>";
    case 3: return ">";
    case 4: return "<";
    case 5: return ">=";
    case 6: return "<=";
    case 7: return "NOT";
    case 8: return "AND";
    case 9: return "OR";
    case 14: return "LIKE";
    case 15: return "NOT LIKE";
    case 16: return "ISNULL";
    case 17: return "IS NULL";
    case 18: return "IS NOT NULL";
    case 21: return "+";
    case 22: return "-";
    case 23: return "*";
    case 24: return "/";
    case 26: return "||";
    case 27: return "UPPER";
    case 28: return "LOWER";
    case 29: return "TRIM";
    case 30: return "LTRIM";
    case 31: return "RTRIM";
    case 35: return "SUM";
    case 36: return "AVG";
    case 37: return "MIN";
    case 38: return "MAX";
    case 39: return "COUNT";
    case 40: return "COUNT(*)";
    case 46: return "YEAR";
    case 47: return "QUARTER";
    case 48: return "MONTH";
    case 49: return "DAY";
    case 50: return "WEEKDAY";
    case 51: return "DAYOFWEEK";
    case 52: return "DAYNAME";
    case 53: return "MONTHNAME";
    case 54: return "HOUR";
    case 55: return "MINUTE";
    case 56: return "SECOND";
    case 57: return "MSECOND";
    case 58: return "ABS";
    case 59: return "CEILING";
    case 60: return "FLOOR";
    case 61: return "MOD";
    case 62: return "POWER";
    case 63: return "RANDOM";
    case 64: return "ROUND";
    case 65: return "SIGN";
    case 66: return "TRUNCATE";
    case 70: return "SHL";
    case 71: return "SHR";
    case 72: return "XOR";
    case 73: return "HEX";
    default: return "unknown";
  }
}

// Adds numbers and date-times and concatenates strings. NullTakesOther matters only when A is
// null: A then becomes a copy of B instead of staying null. A null B clears a non-null A either
// way.
void AddValues(TTypedValue& A, const TTypedValue& B, bool NullTakesOther) {
  if (A.IsNull) {
    if (NullTakesOther) A = CopyOf(B);
    return;
  }
  if (B.IsNull) {
    Clear(A);
    return;
  }
  TTypedValue a = CopyOf(A);
  TTypedValue b = CopyOf(B);
  TakeCommonType(a, b);
  const TFieldType type = a.FieldType;
  switch (type) {
    case ftString: SetString(a, AsString(a) + AsString(b)); break;
    case ftWideString: SetWideString(a, AsWideString(a) + AsWideString(b)); break;
    case ftSmallint:
    case ftWord:
    case ftInteger:
    case ftAutoInc:
    case ftLargeint: {
      std::int64_t r;
      // Catches overflow of the 64-bit sum itself; StoreInt then checks the narrower types.
      if (__builtin_add_overflow(IntValue(a), IntValue(b), &r)) throw rtl::IntOverflow();
      StoreInt(a, type, r);
      break;
    }
    case ftFloat:
    case ftCurrency: StoreFloat(a, type, AsFloat(a) + AsFloat(b)); break;
    // Date-times add as day counts, and the setter raises EConvertError when the sum is out of its
    // range.
    case ftDate: SetDate(a, AsDateTime(a) + AsDateTime(b)); break;
    case ftTime: SetTime(a, AsDateTime(a) + AsDateTime(b)); break;
    case ftDateTime: SetDateTime(a, AsDateTime(a) + AsDateTime(b)); break;
    default: ThrowNotNumeric(2091, "+");
  }
  A = std::move(a);
}

void NegateValue(TTypedValue& A) {
  if (A.IsNull) return;
  TTypedValue a;
  switch (A.FieldType) {
    case ftSmallint:
    case ftWord:
    case ftInteger:
    // The negation is done in 64 bits and cannot overflow; StoreInt rejects what the type cannot
    // hold, such as SmallInt 32768 from -32768, or a negated Word other than 0.
    case ftAutoInc: StoreInt(a, A.FieldType, -IntValue(A)); break;
    case ftLargeint: {
      const std::int64_t x = AsLargeInt(A);
      // The lowest int64 has no positive counterpart, so negating it would be undefined.
      if (x == INT64_MIN) throw rtl::IntOverflow();
      SetLargeInt(a, -x);
      break;
    }
    case ftFloat: SetFloat(a, -AsFloat(A)); break;
    default: ThrowNotNumeric(2089, "-");
  }
  A = std::move(a);
}

// Keeps the common type of the operands, and raises instead of widening when an integer product
// does not fit. Unlike AddValues, it clears A for non-numeric operands.
void MultiplyValues(TTypedValue& A, const TTypedValue& B) {
  TTypedValue b = CopyOf(B);
  if (!NumericOperands(A, b)) {
    Clear(A);
    return;
  }
  TTypedValue a = CopyOf(A);
  TakeCommonType(a, b);
  const TFieldType type = a.FieldType;
  if (IsIntegerType(type))
    StoreInt(a, type, CheckedMul(IntValue(a), IntValue(b)));
  else if (type == ftFloat || type == ftCurrency)
    StoreFloat(a, type, AsFloat(a) * AsFloat(b));
  else
    ThrowNotNumeric(2091, "*");
  A = std::move(a);
}

void DivideValues(TTypedValue& A, const TTypedValue& B) {
  TTypedValue b = CopyOf(B);
  if (!NumericOperands(A, b)) {
    Clear(A);
    return;
  }
  TTypedValue a = CopyOf(A);
  const auto isInt32 = [](TFieldType t) { return t == ftInteger || t == ftAutoInc; };
  // Only two 32-bit operands divide as integers, cutting toward zero: Integer 7 / 2 is 3. Other
  // pairs, two SmallInts included, go through Float and give 3.5. The two paths also raise
  // different errors for a zero divisor.
  if (isInt32(a.FieldType) && isInt32(b.FieldType)) {
    const std::int32_t x = AsInteger(a);
    const std::int32_t y = AsInteger(b);
    if (y == 0) throw rtl::DivByZero();
    // This quotient would be 2147483648, one more than an int32 holds, and the division is
    // undefined in C++.
    if (x == INT32_MIN && y == -1) throw rtl::IntOverflow();
    StoreInt(a, a.FieldType, x / y);
  } else {
    ConvertValue(a, ftFloat);
    ConvertValue(b, ftFloat);
    const double y = AsFloat(b);
    if (y == 0) throw rtl::ZeroDivide();
    SetFloat(a, CheckFloat(AsFloat(a) / y));
  }
  A = std::move(a);
}

// Works on LargeInt whatever the operand types and returns LargeInt. The remainder takes the sign
// of A: -7 mod 3 is -1.
void ModValues(TTypedValue& A, const TTypedValue& B) {
  TTypedValue b = CopyOf(B);
  if (!NumericOperands(A, b)) {
    Clear(A);
    return;
  }
  TTypedValue a = CopyOf(A);
  ConvertValue(a, ftLargeint);
  ConvertValue(b, ftLargeint);
  const std::int64_t x = AsLargeInt(a);
  const std::int64_t y = AsLargeInt(b);
  if (y == 0) throw rtl::DivByZero();
  // A remainder by -1 is 0 for every x, and INT64_MIN % -1 would be undefined, so the operator is
  // bypassed.
  SetLargeInt(a, y == -1 ? 0 : x % y);
  A = std::move(a);
}

// An integer base with a whole exponent takes the exact path and gives LargeInt; other numeric
// pairs give Float. So Integer 2 to the power -1 is 0, while Float 2 to the power -1 is 0.5.
void PowerValues(TTypedValue& A, const TTypedValue& B) {
  TTypedValue b = CopyOf(B);
  if (!NumericOperands(A, b)) {
    Clear(A);
    return;
  }
  TTypedValue a = CopyOf(A);
  if (IsIntegerType(a.FieldType)) {
    bool whole = IsIntegerType(b.FieldType);
    if (!whole) {
      const double y = AsFloat(b);
      // A non-integer type holding a whole number, such as 3.0, also counts as whole and keeps the
      // result exact.
      whole = std::isfinite(y) && y == std::trunc(y);
    }
    if (whole) {
      ConvertValue(a, ftLargeint);
      ConvertValue(b, ftLargeint);
      SetLargeInt(a, IntPower(AsLargeInt(a), AsLargeInt(b)));
      A = std::move(a);
      return;
    }
  }
  ConvertValue(a, ftFloat);
  ConvertValue(b, ftFloat);
  SetFloat(a, FloatPower(AsFloat(a), AsFloat(b)));
  A = std::move(a);
}

void AbsValue(TTypedValue& A) {
  if (A.IsNull || !IsNumericType(A.FieldType)) {
    Clear(A);
    return;
  }
  switch (A.FieldType) {
    case ftSmallint:
    case ftInteger:
    case ftAutoInc:
    case ftLargeint: {
      const std::int64_t x = IntValue(A);
      if (x >= 0) return;
      if (x == INT64_MIN) throw rtl::IntOverflow();
      TTypedValue a;
      // StoreInt keeps the type of A and raises for the lowest value of a narrower type, such as
      // SmallInt -32768.
      StoreInt(a, A.FieldType, -x);
      A = std::move(a);
      return;
    }
    case ftFloat: SetFloat(A, std::fabs(AsFloat(A))); return;
    default: return;  // Word, Currency
  }
}

namespace {
// Shared body of CeilingValue and FloorValue. Integer types pass unchanged; other numeric types
// become Integer, so the result must fit in 32 bits.
void WholeValue(TTypedValue& A, double (*whole)(double)) {
  if (A.IsNull || !IsNumericType(A.FieldType)) {
    Clear(A);
    return;
  }
  if (IsIntegerType(A.FieldType)) return;
  const double r = whole(AsFloat(A));
  if (std::isnan(r)) throw rtl::InvalidOp();
  // The range is tested after rounding: 2147483647.5 passes for the floor and raises for the
  // ceiling.
  if (!(r >= INT32_MIN && r <= INT32_MAX)) throw rtl::IntOverflow();
  SetInteger(A, static_cast<std::int32_t>(r));
}
}  // namespace

void CeilingValue(TTypedValue& A) {
  WholeValue(A, [](double x) { return std::ceil(x); });
}
void FloorValue(TTypedValue& A) {
  WholeValue(A, [](double x) { return std::floor(x); });
}

// The result is an Integer whatever numeric type A had.
void SignValue(TTypedValue& A) {
  if (A.IsNull || !IsNumericType(A.FieldType)) {
    Clear(A);
    return;
  }
  if (IsIntegerType(A.FieldType)) {
    const std::int64_t x = IntValue(A);
    SetInteger(A, x > 0 ? 1 : (x == 0 ? 0 : -1));
  } else {
    const double x = AsFloat(A);
    SetInteger(A, x > 0 ? 1 : (x == 0 ? 0 : -1));
  }
}

void RandomValue(TTypedValue& A, bool HasArgument) {
  // A reference to the generator in the engine state, so each draw advances the sequence for its
  // other users.
  std::mt19937& random = State().Random;
  if (!HasArgument) {
    // Joins two draws into 53 bits, the precision of a double, and divides by 2^53, so the result
    // is at least 0 and below 1. With high = 2^26 and low = 0 it is 2^52 / 2^53 = 0.5.
    const std::uint64_t high = random() >> 5;                                   // 27 bits
    const std::uint64_t low = random() >> 6;                                    // 26 bits
    SetFloat(A, static_cast<double>((high << 26) | low) / 9007199254740992.0);  // / 2^53
    return;
  }
  if (A.IsNull) return;
  TTypedValue a = CopyOf(A);
  ConvertValue(a, ftLargeint);
  const auto n = static_cast<std::int32_t>(static_cast<std::uint32_t>(AsLargeInt(a)));
  // The distribution below needs n - 1 to be at least 0. With n = 1 the only result is 0.
  if (n <= 0) {
    Clear(A);
    return;
  }
  std::uniform_int_distribution<std::int32_t> draw(0, n - 1);
  SetLargeInt(A, draw(random));
}

void RoundValue(TTypedValue& A, const TTypedValue& Digits, bool HasDigits) {
  RoundOrTruncate(A, Digits, HasDigits, true);
}

void TruncateValue(TTypedValue& A, const TTypedValue& Digits, bool HasDigits) {
  RoundOrTruncate(A, Digits, HasDigits, false);
}

void BitAndValues(TTypedValue& A, const TTypedValue& B) { BitOperation(A, B, BitOp::And); }
void BitOrValues(TTypedValue& A, const TTypedValue& B) { BitOperation(A, B, BitOp::Or); }
void XorValues(TTypedValue& A, const TTypedValue& B) { BitOperation(A, B, BitOp::Xor); }
void ShlValues(TTypedValue& A, const TTypedValue& B) { BitOperation(A, B, BitOp::Shl); }
void ShrValues(TTypedValue& A, const TTypedValue& B) { BitOperation(A, B, BitOp::Shr); }

void BitNotValue(TTypedValue& A) {
  if (A.IsNull || !IsIntegerType(A.FieldType)) {
    Clear(A);
    return;
  }
  TTypedValue a;
  // The complement is taken in 64 bits and cut to the type's width: Word 5 gives 65530, SmallInt 5
  // gives -6.
  StoreBits(a, A.FieldType, ~static_cast<std::uint64_t>(IntValue(A)));
  A = std::move(a);
}

// Replaces A with its hexadecimal text. Integers are padded to the width of their type; strings
// are dumped from the raw bytes of their block, up to the terminating zero.
void HexValue(TTypedValue& A, const TTypedValue& Format, bool HasFormat) {
  TTypedValue format = CopyOf(Format);
  if (A.IsNull || !(IsStringType(A.FieldType) || IsIntegerType(A.FieldType))) {
    Clear(A);
    return;
  }
  std::string prefix;
  if (HasFormat) {
    // With HasFormat set, a Format that AsInteger does not take raises here, before A is changed.
    const std::int32_t f = AsInteger(format);
    prefix = f == 1 ? "$" : (f == 2 ? "0x" : "");
  }
  std::string digits;
  switch (A.FieldType) {
    case ftString:
    case ftWideString: {
      const std::span<const unsigned char> block(A.Data,
                                                 A.Data ? static_cast<std::size_t>(std::max(A.Size, 0)) : 0);
      digits = BufferToHex(
          block.first(static_cast<std::size_t>(BufferTextLength(block, A.FieldType == ftWideString))));
      break;
    }
    case ftWord: digits = Hex(AsWord(A), 4); break;
    case ftSmallint:
      // Goes through int32 to keep the sign: 26 gives "001A", but -1 gives "FFFFFFFF", eight
      // digits despite the minimum of 4.
      digits = Hex(static_cast<std::uint32_t>(static_cast<std::int32_t>(AsSmallInt(A))), 4);
      break;
    case ftInteger:
    // The cast to 32 bits unsigned stops a negative value from being extended to 16 digits.
    case ftAutoInc: digits = Hex(static_cast<std::uint32_t>(AsInteger(A)), 8); break;
    default: digits = Hex(static_cast<std::uint64_t>(AsLargeInt(A)), 16); break;
  }
  std::string text = prefix + digits;
  // Only the "0x" form is lower case, digits included: Integer 255 gives "0x000000ff", and
  // "$000000FF" with the other prefix.
  if (prefix == "0x") text = rtl::LowerCase(text);
  SetString(A, text);
}

}  // namespace db

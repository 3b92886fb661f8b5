// Operator semantics. Kinds are examined once per operation: integers (and
// booleans counting 1/0) stay in int64 with overflow checks, any double or
// date turns the operation into floating point, texts meet numbers by being
// read as numbers and meet texts by concatenation or bytewise comparison.
#include "script/operators.h"

#include <cmath>
#include <limits>

#include "rtl/exceptions.h"

namespace script {

namespace {

bool IsIntLike(const Value& v) {
  return v.Kind() == ValueKind::Integer || v.Kind() == ValueKind::Boolean ||
         v.Kind() == ValueKind::Unassigned;
}

// A text taking part in arithmetic is read as a number.
Value AsNumber(const Value& v) {
  // Null, objects and arrays reach the default branch and raise. Binary, Negate and LogicalNot
  // deal with Null before they call this, so it does not turn into a cast error there.
  switch (v.Kind()) {
    case ValueKind::Integer:
    case ValueKind::Double:
    case ValueKind::Date: return v;
    case ValueKind::Boolean: return Value(static_cast<std::int64_t>(v.RawBool() ? 1 : 0));
    case ValueKind::Unassigned: return Value(static_cast<std::int64_t>(0));
    case ValueKind::String: {
      Value n;
      if (!TryTextToNumber(v.RawString(), n)) throw rtl::InvalidVarCast();
      return n;
    }
    default: throw rtl::InvalidVarCast();
  }
}

std::int64_t IntOf(const Value& v) {
  if (v.Kind() == ValueKind::Integer) return v.RawInt();
  if (v.Kind() == ValueKind::Boolean) return v.RawBool() ? 1 : 0;
  return 0;
}

Value IntArith(BinOp op, std::int64_t x, std::int64_t y) {
  std::int64_t r = 0;
  switch (op) {
    case BinOp::Add:
      // The builtin reports the overflow as a result; a plain signed x + y that overflows is
      // undefined in C++.
      if (__builtin_add_overflow(x, y, &r)) throw rtl::IntOverflow();
      return Value(r);
    case BinOp::Sub:
      if (__builtin_sub_overflow(x, y, &r)) throw rtl::IntOverflow();
      return Value(r);
    case BinOp::Mul:
      if (__builtin_mul_overflow(x, y, &r)) throw rtl::IntOverflow();
      return Value(r);
    case BinOp::IntDiv:
      if (y == 0) throw rtl::DivByZero();
      // The lowest int64 divided by -1 would be 2^63, one more than the type can hold.
      if (x == std::numeric_limits<std::int64_t>::min() && y == -1) throw rtl::IntOverflow();
      return Value(x / y);
    case BinOp::Mod:
      if (y == 0) throw rtl::DivByZero();
      // The remainder by -1 is 0 for any x. Answering directly avoids the lowest int64 % -1, which
      // is undefined in C++.
      if (y == -1) return Value(static_cast<std::int64_t>(0));
      return Value(x % y);
    case BinOp::Shl:
      // C++ leaves a shift of a 64-bit value by 64 or more, or by a negative count, undefined.
      if (y < 0 || y > 63) throw rtl::RangeError();
      return Value(static_cast<std::int64_t>(static_cast<std::uint64_t>(x) << y));
    case BinOp::Shr:
      if (y < 0 || y > 63) throw rtl::RangeError();
      // The unsigned cast makes this a logical shift that fills with zeros: -1 shr 1 gives
      // 9223372036854775807, not -1.
      return Value(static_cast<std::int64_t>(static_cast<std::uint64_t>(x) >> y));
    case BinOp::And: return Value(x & y);
    case BinOp::Or: return Value(x | y);
    case BinOp::Xor: return Value(x ^ y);
    default: break;
  }
  throw rtl::InvalidVarCast();
}

Value FloatArith(BinOp op, double x, double y) {
  switch (op) {
    case BinOp::Add: return Value(CheckFloat(x + y));
    case BinOp::Sub: return Value(CheckFloat(x - y));
    case BinOp::Mul: return Value(CheckFloat(x * y));
    case BinOp::Div:
      // Zero divisors are sorted out before dividing, because CheckFloat would report the infinity
      // of 1.0 / 0.0 as an overflow. 0.0 / 0.0 counts as an invalid operation instead.
      if (y == 0.0) {
        if (x == 0.0 || std::isnan(x)) throw rtl::InvalidOp();
        throw rtl::ZeroDivide();
      }
      return Value(CheckFloat(x / y));
    default: break;
  }
  // div, mod, shifts and bit operations work on the rounded values.
  return IntArith(op, RoundHalfEven(x), RoundHalfEven(y));
}

// <0, 0, >0; both values already known not to be Null.
int Compare(const Value& a, const Value& b) {
  const ValueKind ka = a.Kind(), kb = b.Kind();
  if (ka == ValueKind::String && kb == ValueKind::String) {
    const int c = a.RawString().compare(b.RawString());
    // compare() may return any magnitude, so the result is cut to -1, 0 or 1. That keeps it apart
    // from 2, which means unordered.
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
  }
  if ((ka == ValueKind::String && kb == ValueKind::Unassigned) ||
      (ka == ValueKind::Unassigned && kb == ValueKind::String)) {
    const std::string& s = ka == ValueKind::String ? a.RawString() : b.RawString();
    // Next to a text, an unassigned value acts as the empty text: equal to '' and smaller than any
    // other text.
    if (s.empty()) return 0;
    return ka == ValueKind::String ? 1 : -1;
  }
  if (ka == ValueKind::Object || kb == ValueKind::Object) {
    // Objects, like arrays below, have identity but no order. The same object gives 0, so even <=
    // holds for it; two different ones raise.
    if (a.ToObject() == b.ToObject()) return 0;
    throw rtl::InvalidVarCast();
  }
  if (ka == ValueKind::Array || kb == ValueKind::Array) {
    if (a.SameAs(b)) return 0;
    throw rtl::InvalidVarCast();
  }
  const Value x = AsNumber(a), y = AsNumber(b);
  // Two integers are compared as int64, since doubles would merge large neighbours:
  // 9007199254740993 and 9007199254740992 become the same double.
  if (x.Kind() == ValueKind::Integer && y.Kind() == ValueKind::Integer) {
    return x.RawInt() < y.RawInt() ? -1 : (x.RawInt() > y.RawInt() ? 1 : 0);
  }
  const double dx = x.ToDouble(), dy = y.ToDouble();
  if (dx < dy) return -1;
  if (dx > dy) return 1;
  if (dx == dy) return 0;
  return 2;  // NaN: unordered
}

}  // namespace

double CheckFloat(double r) {
  if (std::isfinite(r)) return r;
  if (std::isnan(r)) throw rtl::InvalidOp();
  throw rtl::FloatOverflow();
}

bool ValuesEqual(const Value& a, const Value& b) {
  // Null is settled here, so = and <> give a Boolean even for Null, while arithmetic on Null gives
  // Null.
  if (a.IsNull() || b.IsNull()) return a.IsNull() && b.IsNull();
  if (a.Kind() == ValueKind::Object && b.Kind() == ValueKind::Object) return a.RawObject() == b.RawObject();
  // Exactly one side is an object. Answering here keeps the pair away from Compare, so object = 5
  // is False instead of a cast error.
  if ((a.Kind() == ValueKind::Object) != (b.Kind() == ValueKind::Object)) {
    // nil equals an unassigned value; an object equals nothing else.
    const Value& other = a.Kind() == ValueKind::Object ? b : a;
    const Value& obj = a.Kind() == ValueKind::Object ? a : b;
    return other.IsUnassigned() && obj.RawObject().IsNil();
  }
  return Compare(a, b) == 0;
}

Value Binary(BinOp op, const Value& a, const Value& b) {
  // Fast path: both integers.
  if (a.Kind() == ValueKind::Integer && b.Kind() == ValueKind::Integer) {
    const std::int64_t x = a.RawInt(), y = b.RawInt();
    switch (op) {
      case BinOp::Eq: return Value(x == y);
      case BinOp::Ne: return Value(x != y);
      case BinOp::Lt: return Value(x < y);
      case BinOp::Gt: return Value(x > y);
      case BinOp::Le: return Value(x <= y);
      case BinOp::Ge: return Value(x >= y);
      // The / operator gives a floating result even for two integers: 7 / 2 is 3.5. Whole-number
      // division is IntDiv.
      case BinOp::Div:
        return FloatArith(op, static_cast<double>(x), static_cast<double>(y));
      default: return IntArith(op, x, y);
    }
  }
  switch (op) {
    case BinOp::Eq: return Value(ValuesEqual(a, b));
    case BinOp::Ne: return Value(!ValuesEqual(a, b));
    case BinOp::Lt:
    case BinOp::Gt:
    case BinOp::Le:
    case BinOp::Ge: {
      if (a.IsNull() || b.IsNull()) return Value(false);
      const int c = Compare(a, b);
      // This test must come before the sign tests: 2 is above zero, so > and >= would otherwise be
      // True for NaN.
      if (c == 2) return Value(false);
      switch (op) {
        case BinOp::Lt: return Value(c < 0);
        case BinOp::Gt: return Value(c > 0);
        case BinOp::Le: return Value(c <= 0);
        default: return Value(c >= 0);
      }
    }
    default: break;
  }
  // Null wins over the other operand for every operator that gets this far, so False and Null is
  // Null, not False.
  if (a.IsNull() || b.IsNull()) return Value::Null();
  const ValueKind ka = a.Kind(), kb = b.Kind();
  if (op == BinOp::And || op == BinOp::Or || op == BinOp::Xor) {
    // The logical form needs at least one Boolean, with a Boolean or unassigned value beside it.
    // Other mixes go on to the bitwise form: True and 3 becomes 1 and 3, the integer 1.
    if ((ka == ValueKind::Boolean || ka == ValueKind::Unassigned) &&
        (kb == ValueKind::Boolean || kb == ValueKind::Unassigned) &&
        (ka == ValueKind::Boolean || kb == ValueKind::Boolean)) {
      const bool x = a.ToBool(), y = b.ToBool();
      if (op == BinOp::And) return Value(x && y);
      if (op == BinOp::Or) return Value(x || y);
      return Value(x != y);
    }
  }
  if (op == BinOp::Add) {
    const bool sa = ka == ValueKind::String, sb = kb == ValueKind::String;
    // Only a text beside a text or an unassigned value is joined. '2' + 3 goes on to AsNumber and
    // gives 5.
    if ((sa && (sb || kb == ValueKind::Unassigned)) || (sb && ka == ValueKind::Unassigned)) {
      if (ka == ValueKind::Unassigned) return b;
      if (kb == ValueKind::Unassigned) return a;
      CheckTextLength(a.RawString().size() + b.RawString().size());
      std::string r;
      r.reserve(a.RawString().size() + b.RawString().size());
      r += a.RawString();
      r += b.RawString();
      return Value(std::move(r));
    }
  }
  const Value x = AsNumber(a), y = AsNumber(b);
  // Booleans and unassigned values have become integers by now, so True + True is 2. Div is kept
  // out because its result must be floating.
  if (IsIntLike(x) && IsIntLike(y) && op != BinOp::Div) return IntArith(op, IntOf(x), IntOf(y));
  Value r = FloatArith(op, x.ToDouble(), y.ToDouble());
  // A date moved by a number stays a date; the distance of two dates is a number.
  if ((op == BinOp::Add || op == BinOp::Sub) && r.Kind() == ValueKind::Double &&
      ((x.Kind() == ValueKind::Date) != (y.Kind() == ValueKind::Date))) {
    return Value::Date(r.RawDouble());
  }
  return r;
}

Value Negate(const Value& a) {
  if (a.IsNull()) return a;
  const Value x = AsNumber(a);
  if (x.Kind() == ValueKind::Integer) {
    std::int64_t r = 0;
    // Only the lowest int64 overflows here, as its positive counterpart does not fit.
    if (__builtin_sub_overflow(std::int64_t{0}, x.RawInt(), &r)) throw rtl::IntOverflow();
    return Value(r);
  }
  if (x.Kind() == ValueKind::Date) return Value::Date(-x.RawDouble());
  return Value(-x.RawDouble());
}

Value LogicalNot(const Value& a) {
  switch (a.Kind()) {
    case ValueKind::Null: return a;
    case ValueKind::Boolean: return Value(!a.RawBool());
    case ValueKind::Unassigned: return Value(true);
    default: break;
  }
  // Anything that is not Null, Boolean or unassigned is inverted bit by bit as an integer, so not
  // 5 is -6. Floating values and dates are rounded first.
  const Value x = AsNumber(a);
  if (x.Kind() == ValueKind::Integer) return Value(~x.RawInt());
  return Value(~RoundHalfEven(x.RawDouble()));
}

}  // namespace script

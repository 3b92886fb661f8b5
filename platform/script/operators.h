// The operators of the script language on Values: checked 64-bit integer
// arithmetic, floating point whose non-finite results raise, Null
// propagation, text concatenation and the comparison rules.
#pragma once

#include "script/value.h"

namespace script {

enum class BinOp : std::uint8_t {
  Add, Sub, Mul, Div, IntDiv, Mod, Shl, Shr, And, Or, Xor,
  Eq, Ne, Lt, Gt, Le, Ge
};

Value Binary(BinOp op, const Value& a, const Value& b);
Value Negate(const Value& a);
Value LogicalNot(const Value& a);
// `=` as case labels and `in` use it: Null equals only Null.
bool ValuesEqual(const Value& a, const Value& b);
// A float result: EOverflow for infinities, EInvalidOp for NaN.
double CheckFloat(double r);

}  // namespace script

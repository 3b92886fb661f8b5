// Arithmetic, the numeric SQL functions and the bit operations on typed
// values, and the operator codes shared with the SQL engine's expression
// nodes. Every routine works in place: A receives the result; the second
// value is read through a private copy and never changes (so A may be passed
// for it too).
#pragma once

#include <cstdint>
#include <string>

#include "db/storage/values/typed_value.h"

namespace db {

// Operator and function code of an expression node (see OperatorName).
using TExprOperator = std::uint8_t;

// The operator's text ("unknown" for codes without one).
std::string OperatorName(TExprOperator Code);

// Sum, concatenation or date arithmetic. A null A stays null unless
// NullTakesOther (then it becomes a copy of B); a null B makes A null.
void AddValues(TTypedValue& A, const TTypedValue& B, bool NullTakesOther);
void NegateValue(TTypedValue& A);
void MultiplyValues(TTypedValue& A, const TTypedValue& B);
void DivideValues(TTypedValue& A, const TTypedValue& B);
void ModValues(TTypedValue& A, const TTypedValue& B);
void PowerValues(TTypedValue& A, const TTypedValue& B);
void AbsValue(TTypedValue& A);
void CeilingValue(TTypedValue& A);
void FloorValue(TTypedValue& A);
void SignValue(TTypedValue& A);
// With HasArgument a LargeInt in [0, n), n the low 32 bits of A (null for
// n <= 0); without, a Float in [0, 1).
void RandomValue(TTypedValue& A, bool HasArgument);
void RoundValue(TTypedValue& A, const TTypedValue& Digits, bool HasDigits);
void TruncateValue(TTypedValue& A, const TTypedValue& Digits, bool HasDigits);
void BitAndValues(TTypedValue& A, const TTypedValue& B);
void BitOrValues(TTypedValue& A, const TTypedValue& B);
void XorValues(TTypedValue& A, const TTypedValue& B);
void ShlValues(TTypedValue& A, const TTypedValue& B);
void ShrValues(TTypedValue& A, const TTypedValue& B);
void BitNotValue(TTypedValue& A);
// Upper-case hexadecimal text; Format 1 prefixes "$", 2 "0x" (all lower case).
void HexValue(TTypedValue& A, const TTypedValue& Format, bool HasFormat);

}  // namespace db

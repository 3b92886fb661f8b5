// Array arguments of run-time routines. Every kind of script array (an
// open array literal [1, 2, 3], a dynamic or static array variable, a
// VarArrayOf(...) variant array) reaches a wrapper as one Array value; the
// routines over arrays read it here only, so they all accept the same kinds
// and fail the same way: EVariantTypeCastError for an argument that is no
// array, or an element that does not convert.
#pragma once

#include <vector>

#include "rtl/variant.h"
#include "script/value.h"

namespace script {

// The elements as numbers in index order (texts read as numbers, booleans
// 1/0, Unassigned 0); an empty array gives an empty vector.
std::vector<double> ArrayDoubles(const Value& array);
// The elements as integers in index order (doubles round half to even).
std::vector<std::int64_t> ArrayIntegers(const Value& array);
// The elements as rtl Variants in index order; nested arrays and objects
// do not convert.
std::vector<rtl::Variant> ArrayVariants(const Value& array);
// A new array of the items, indexed from 0 (a dynamic array's shape).
Value MakeArrayValue(std::vector<Value> items);

}  // namespace script

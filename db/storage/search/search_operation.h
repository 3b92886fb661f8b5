// TSearchOperation: one entry of a compiled search condition. The search
// parser stores a condition text as the flat infix sequence of these entries
// (conditions, "not", "and", "or" and brackets); the dataset gives a
// condition entry its meaning (IDatasetLink's search callbacks).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace db {

// TSearchOperation::Kind.
inline constexpr std::uint8_t skCondition = 0;  // field, operator, operand
inline constexpr std::uint8_t skNot = 1;
inline constexpr std::uint8_t skAnd = 2;
inline constexpr std::uint8_t skOr = 3;
inline constexpr std::uint8_t skOpenBracket = 4;
inline constexpr std::uint8_t skCloseBracket = 5;

// TSearchOperation::Operator, in the order the parser tries their texts.
inline constexpr std::uint8_t soEqual = 0;         // "="
inline constexpr std::uint8_t soNotEqual = 1;      // "<>"
inline constexpr std::uint8_t soLessEqual = 2;     // "<="
inline constexpr std::uint8_t soGreaterEqual = 3;  // ">="
inline constexpr std::uint8_t soLess = 4;          // "<"
inline constexpr std::uint8_t soGreater = 5;       // ">"
inline constexpr std::uint8_t soLike = 6;          // "like"
inline constexpr std::uint8_t soNotLike = 7;       // "not like"
inline constexpr std::uint8_t soIsNull = 8;        // "is null"
inline constexpr std::uint8_t soIsNotNull = 9;     // "is not null"

// Bits of the search options byte (the dataset's filter options).
inline constexpr std::uint8_t kSearchCaseInsensitive = 1;
inline constexpr std::uint8_t kSearchNoPartialCompare = 2;

struct TSearchOperation {
  std::uint8_t Kind = skCondition;
  std::int32_t FieldNo = 0;  // -1 = the record-id column
  std::string FieldName;     // as written, without brackets
  std::uint8_t Operator = soEqual;
  std::uint8_t Partial = 0;               // 1: a string operand may compare as a prefix
  std::vector<std::uint8_t> ValueBuffer;  // the operand as a record buffer of the table; empty = none
};

using TSearchOperations = std::vector<TSearchOperation>;

}  // namespace db

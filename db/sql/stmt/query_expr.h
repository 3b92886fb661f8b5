// TUTblQueryExprNode: one node of a parsed query expression, a SELECT or a
// set operation over two operand nodes. The query expression's parser
// (TUlvoSQLUnion) builds the nodes; the tree builder turns each operation
// into a set-operation node over its operands' trees.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "db/sql/stmt/select.h"

namespace db {

// The node kinds of a query expression.
inline constexpr std::uint8_t kQuerySelect = 0;
inline constexpr std::uint8_t kQueryUnion = 1;
inline constexpr std::uint8_t kQueryExcept = 2;
inline constexpr std::uint8_t kQueryIntersect = 3;

class TUTblQueryExprNode {
 public:
  TUTblQueryExprNode() = default;
  // Frees the operands without recursing, so a long chain costs no stack.
  ~TUTblQueryExprNode();
  TUTblQueryExprNode(const TUTblQueryExprNode&) = delete;
  TUTblQueryExprNode& operator=(const TUTblQueryExprNode&) = delete;

  std::uint8_t Kind = kQuerySelect;            // 0 SELECT, 1 UNION, 2 EXCEPT/MINUS, 3 INTERSECT
  std::unique_ptr<TUTblQueryExprNode> Left;    // the operands of a set operation
  std::unique_ptr<TUTblQueryExprNode> Right;
  bool All = false;                            // ALL given
  bool Corresponding = false;                  // CORRESPONDING given
  std::unique_ptr<std::vector<std::string>> CorrespondingColumns;  // CORRESPONDING BY names; none without BY
  std::unique_ptr<TUlvoSQLSelect> Select;      // the SELECT of a kind-0 node
};

}  // namespace db

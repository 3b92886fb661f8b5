// Freeing a query expression's node tree iteratively.
#include "db/sql/stmt/query_expr.h"

#include <utility>

namespace db {

TUTblQueryExprNode::~TUTblQueryExprNode() {
  // Operands are moved to a list of our own and freed once they have no
  // operands left, so freeing never nests.
  std::vector<std::unique_ptr<TUTblQueryExprNode>> pending;
  if (Left) pending.push_back(std::move(Left));
  if (Right) pending.push_back(std::move(Right));
  while (!pending.empty()) {
    std::unique_ptr<TUTblQueryExprNode> node = std::move(pending.back());
    pending.pop_back();
    if (node->Left) pending.push_back(std::move(node->Left));
    if (node->Right) pending.push_back(std::move(node->Right));
  }
}

}  // namespace db

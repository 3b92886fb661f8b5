// Building the nodes of FROM items: tables, joins and the comma chain.
#include "db/sql/stmt/join_tree.h"

#include <string>
#include <utility>

#include "db/access/ulvo_dataset.h"
#include "db/sql/expr/leaf_nodes.h"
#include "db/sql/expr/operator_nodes.h"
#include "db/sql/ops/join_node.h"
#include "db/sql/ops/push_down.h"
#include "db/sql/ops/table_node.h"

namespace db {

namespace {

// Turns one parsed FROM reference into operator nodes, operands before the join above them. Node
// picks the table or join case, and Join calls Node again for its two sides. Conditions shrink on
// the way: equalities become key pairs, the rest is pushed into the nodes, and CheckOnConditions
// runs last on what remains.
class TJoinTreeBuilder {
 public:
  TJoinTreeBuilder(TUlvoDataset& dataset, TUTblExpression* where) : dataset_(dataset), where_(where) {}

  // The node of one reference (a join: its operands' nodes first). Below an
  // outer join `whereAllowed` is clear: WHERE applies after that join, so
  // its equalities make no keys there.
  std::unique_ptr<TUlvoAO> Node(TUTblTableReference& reference, bool whereAllowed);
  // Raises 1069 for what is left of an ON condition anywhere in the reference.
  void CheckOnConditions(TUTblTableReference& reference, TUlvoAO& root);

 private:
  std::unique_ptr<TUlvoAO> Table(const TUTblTableReference& reference);
  std::unique_ptr<TUlvoAO> Join(TUTblTableReference& reference, bool whereAllowed);

  TUlvoDataset& dataset_;
  // Not owned and may be null. Equalities taken as keys are removed from it, so a join built later
  // no longer sees them.
  TUTblExpression* where_;
};

bool IsOuterKind(std::uint8_t type) {
  return type == join_kind::Left || type == join_kind::Right || type == join_kind::Full;
}

// The qualifier naming a reference's (leftmost) table: its alias, else its name.
std::string Qualifier(const TUTblTableReference& reference) {
  return reference.Alias.empty() ? reference.TableName : reference.Alias;
}

// An ON equality between two columns of one input, when the condition has
// no pair across the inputs: handed to the join as its key pair, it is
// reported there (27) instead of as a join without keys.
void TakeSameSidePair(TUTblExpression& on, TUlvoAO& left, TUlvoAO& right, TUTblFields& leftKeys,
                      TUTblFields& rightKeys) {
  if (on.IsEmpty()) return;
  std::vector<TUTblExprNode*> conjuncts;
  // Only the direct children of a top-level AND are split. An OR at the root stays one conjunct,
  // which the equality test below passes over.
  if (on.Root->Operator == expr_op::And && dynamic_cast<TUTblExprNodeBoolean*>(on.Root.get()) != nullptr) {
    for (const TExprNodePtr& child : on.Root->Children) conjuncts.push_back(child.get());
  } else {
    conjuncts.push_back(on.Root.get());
  }
  const auto side = [&](const TUTblExprNodeField& field) {
    const std::int32_t inLeft = left.FindColumns(field.FieldName, field.TableName, false, nullptr, false);
    const std::int32_t inRight = right.FindColumns(field.FieldName, field.TableName, false, nullptr, false);
    // Yields 1 for left, 2 for right, and 0 unless the two inputs together hold exactly one match.
    // A name found once in each input sums to 2 and counts as ambiguous.
    return inLeft + inRight != 1 ? 0 : inLeft == 1 ? 1 : 2;
  };
  for (TUTblExprNode* node : conjuncts) {
    if (node == nullptr || node->Operator != expr_op::Equal || node->Children.size() != 2 ||
        dynamic_cast<TUTblExprNodeComparison*>(node) == nullptr) {
      continue;
    }
    const auto* first = dynamic_cast<const TUTblExprNodeField*>(node->Children[0].get());
    const auto* second = dynamic_cast<const TUTblExprNodeField*>(node->Children[1].get());
    if (first == nullptr || second == nullptr) continue;
    const int firstSide = side(*first);
    // With a on the left and b on the right, a.x = a.y gives sides 1 and 1 and is taken; a.x = b.y
    // gives 1 and 2 and is skipped.
    if (firstSide == 0 || firstSide != side(*second)) continue;
    TUTblSelectListItem item;
    item.TableName = first->TableName;
    item.FieldName = first->FieldName;
    leftKeys.Add(item);
    item.TableName = second->TableName;
    item.FieldName = second->FieldName;
    rightKeys.Add(item);
    return;
  }
}

std::unique_ptr<TUlvoAO> TJoinTreeBuilder::Node(TUTblTableReference& reference, bool whereAllowed) {
  return reference.Kind == 0 ? Table(reference) : Join(reference, whereAllowed);
}

std::unique_ptr<TUlvoAO> TJoinTreeBuilder::Table(const TUTblTableReference& reference) {
  const std::string databaseName =
      reference.DatabaseName.empty() ? dataset_.DatabaseName() : reference.DatabaseName;
  // The dataset's file name is passed only when neither the reference nor the dataset names a
  // database.
  return std::make_unique<TUlvoAOTable>(reference.TableName, reference.Alias, databaseName,
                                        databaseName.empty() ? dataset_.DatabaseFileName() : "",
                                        dataset_.SessionName(), reference.InMemory || dataset_.InMemory(),
                                        reference.Password);
}

std::unique_ptr<TUlvoAO> TJoinTreeBuilder::Join(TUTblTableReference& reference, bool whereAllowed) {
  const bool outer = IsOuterKind(reference.JoinType);
  // The flag can only be cleared on the way down, so everything below an outer join builds its
  // keys without WHERE, inner joins included.
  std::unique_ptr<TUlvoAO> left = Node(*reference.Left, whereAllowed && !outer);
  std::unique_ptr<TUlvoAO> right = Node(*reference.Right, whereAllowed && !outer);
  TUTblFields leftKeys;
  TUTblFields rightKeys;
  if (!reference.Natural && reference.JoinType != join_kind::Cross) {
    if (reference.UsingColumns) {
      for (const std::string& name : *reference.UsingColumns) {
        TUTblSelectListItem item;
        item.FieldName = name;
        // Both sides get an item per name in the same order, since keys pair up by position: USING
        // (id) on a and b gives a.id and b.id.
        item.TableName = Qualifier(*reference.Left);
        leftKeys.Add(item);
        item.TableName = Qualifier(*reference.Right);
        rightKeys.Add(item);
      }
    } else {
      if (reference.OnCondition) {
        reference.OnCondition->ExtractJoinColumns(left.get(), right.get(), leftKeys, rightKeys);
      } else {
        // Without an ON of its own, this join looks in its operands' conditions for equalities
        // across its inputs. In a joined with (b JOIN c ON b.x = a.y), the inner join cannot use
        // that equality, but this one can.
        for (TUTblTableReference* operand : {reference.Left.get(), reference.Right.get()}) {
          if (operand->OnCondition) {
            operand->OnCondition->ExtractJoinColumns(left.get(), right.get(), leftKeys, rightKeys);
          }
        }
      }
      // Taking a WHERE equality as the key of a LEFT join would keep unmatched left rows that
      // WHERE has to remove, so outer joins are left out.
      if (whereAllowed && !outer && where_ != nullptr) {
        where_->ExtractJoinColumns(left.get(), right.get(), leftKeys, rightKeys);
      }
      if (leftKeys.Count == 0 && reference.OnCondition) {
        TakeSameSidePair(*reference.OnCondition, *left, *right, leftKeys, rightKeys);
      }
    }
  }
  // Moves both operands into the join; left and right are empty afterwards, so the steps below
  // work on the join itself.
  auto join = std::make_unique<TUlvoAOJoin>(std::move(left), std::move(right), reference.JoinType,
                                            reference.Natural, leftKeys, rightKeys);
  TExpressionPtr& on = reference.OnCondition;
  if (on && !on->IsEmpty()) {
    // For an inner join, filtering early gives the same rows. An outer join's condition decides
    // which rows match, so it stays with the join as OnRemainder. The move empties
    // reference.OnCondition, and CheckOnConditions then skips it; a condition the join cannot
    // resolve stays there to be checked.
    if (!outer) {
      PushDownConditions(*on, *join);
    } else if (on->Root->IsResolvable(join.get())) {
      join->OnRemainder = std::move(on);
    }
  }
  // What an inner operand's ON could not place may name columns of both sides.
  for (TUTblTableReference* operand : {reference.Left.get(), reference.Right.get()}) {
    // An outer operand is excluded because its ON belongs to its own match and must not filter the
    // rows it produces.
    if (operand->OnCondition && !operand->OnCondition->IsEmpty() && !IsOuterKind(operand->JoinType)) {
      PushDownConditions(*operand->OnCondition, *join);
    }
  }
  return join;
}

void TJoinTreeBuilder::CheckOnConditions(TUTblTableReference& reference, TUlvoAO& root) {
  if (reference.OnCondition) CheckConditionResolved(*reference.OnCondition, root);
  if (reference.Left) CheckOnConditions(*reference.Left, root);
  if (reference.Right) CheckOnConditions(*reference.Right, root);
}

}  // namespace

std::unique_ptr<TUlvoAO> BuildFromTree(std::vector<TUTblTableReference>& fromList, TUlvoDataset& dataset,
                                       TUTblExpression* where) {
  TJoinTreeBuilder builder(dataset, where);
  // The list must hold at least one item, as front() is read unchecked.
  std::unique_ptr<TUlvoAO> root = builder.Node(fromList.front(), true);
  for (std::size_t i = 1; i < fromList.size(); ++i) {
    std::unique_ptr<TUlvoAO> right = builder.Node(fromList[i], true);
    TUTblFields leftKeys;
    TUTblFields rightKeys;
    // Only equalities between the tree so far and the new item count. FROM a, b, c WHERE a.x = b.x
    // builds an inner join of a and b, then a cross join with c.
    const std::int32_t pairs =
        where != nullptr ? where->ExtractJoinColumns(root.get(), right.get(), leftKeys, rightKeys) : 0;
    root = std::make_unique<TUlvoAOJoin>(std::move(root), std::move(right),
                                         pairs > 0 ? join_kind::Inner : join_kind::Cross, false, leftKeys,
                                         rightKeys);
  }
  // Waits for the finished tree, because a join further up may still take what a lower ON could
  // not place.
  for (TUTblTableReference& reference : fromList) builder.CheckOnConditions(reference, *root);
  return root;
}

}  // namespace db

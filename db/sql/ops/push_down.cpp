// Push-down of WHERE and HAVING conjuncts into the operator tree.
#include "db/sql/ops/push_down.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "db/sql/expr/leaf_nodes.h"
#include "db/sql/expr/operator_nodes.h"
#include "db/sql/ops/ao.h"
#include "db/sql/ops/group_by_node.h"
#include "db/sql/ops/join_node.h"
#include "db/storage/values/tbl_exception.h"
#include "rtl/strutils.h"

namespace db {

namespace {

using TConjuncts = std::vector<TExprNodePtr>;

// The conjuncts of the condition's top-level AND (or its whole tree),
// taken out of it: the condition is left empty.
TConjuncts TakePushConjuncts(TUTblExpression& condition) {
  TConjuncts parts;
  if (!condition.Root) return parts;
  if (condition.Root->Operator == expr_op::And && dynamic_cast<TUTblExprNodeBoolean*>(condition.Root.get())) {
    parts = std::move(condition.Root->Children);
    condition.Root.reset();
  } else {
    parts.push_back(std::move(condition.Root));
  }
  return parts;
}

// One tree of the conjuncts: none, the one, or an AND over them.
TExprNodePtr JoinPushConjuncts(TConjuncts parts) {
  if (parts.empty()) return nullptr;
  if (parts.size() == 1) return std::move(parts.front());
  auto all = std::make_unique<TUTblExprNodeBoolean>(expr_op::And);
  for (TExprNodePtr& part : parts) all->AddChild(std::move(part));
  return all;
}

// Whether the subtree reads a column of `node` that the node computes,
// named by its alias.
bool RefersToComputedAlias(TUTblExprNode& tree, const TUlvoAO& node) {
  if (const auto* field = dynamic_cast<const TUTblExprNodeField*>(&tree); field != nullptr && field->TableName.empty()) {
    for (const TUTblFieldLink& link : node.Columns) {
      if (link.OwnsExpression && link.SourceNode == &node &&
          (rtl::SameText(link.Name, field->FieldName) || rtl::SameText(link.DisplayName, field->FieldName))) {
        return true;
      }
    }
  }
  for (const TExprNodePtr& child : tree.Children) {
    if (child && RefersToComputedAlias(*child, node)) return true;
  }
  return false;
}

// The node as the text of a condition sees it: its columns, and a column
// no node has under the name it was written with (qualifier.name), so that
// a condition naming an unknown table can still be shown.
class TWrittenNames : public TColumnSource {
 public:
  explicit TWrittenNames(TUlvoAO& node) : node_(node) {}
  std::int32_t FindColumns(const std::string& name, const std::string& qualifier, bool unhide, TdnIntArray* list,
                           bool keepHidden) override {
    const std::int32_t found = node_.FindColumns(name, qualifier, unhide, list, keepHidden);
    if (found > 0) return found;
    written_.push_back(qualifier.empty() ? name : qualifier + "." + name);
    if (list != nullptr) list->Append(kWrittenBase + static_cast<std::int32_t>(written_.size()) - 1);
    return 1;
  }
  void GetColumnName(std::int32_t column, bool followSources, std::string& name) override {
    if (column >= kWrittenBase) {
      name = written_[static_cast<std::size_t>(column - kWrittenBase)];
    } else {
      node_.GetColumnName(column, followSources, name);
    }
  }
  void GetColumnValue(TTypedValue& value, std::int32_t column, bool copy, bool includeHidden) override {
    node_.GetColumnValue(value, column, copy, includeHidden);
  }
  TFieldType GetColumnType(std::int32_t column) override { return node_.GetColumnType(column); }
  std::uint32_t GetColumnSize(std::int32_t column) override { return node_.GetColumnSize(column); }
  void GetDbInfo(std::string& sessionName, std::string& databaseName) override {
    node_.GetDbInfo(sessionName, databaseName);
  }
  TSubQueryFactory* SubQueries() override { return node_.SubQueries(); }

 private:
  static constexpr std::int32_t kWrittenBase = 1 << 30;  // beyond any node's columns
  TUlvoAO& node_;
  std::vector<std::string> written_;
};

void GiveFilter(TUlvoAO& node, TConjuncts parts) {
  if (parts.empty()) return;
  node.SetFilterExpression(std::make_shared<TUTblExpression>(JoinPushConjuncts(std::move(parts))));
}

}  // namespace

void PushDownConditions(TUTblExpression& condition, TUlvoAO& node) {
  // Below an outer join a condition would drop rows before the join keeps
  // them with a null side.
  const auto* join = dynamic_cast<const TUlvoAOJoin*>(&node);
  if (join == nullptr || !join->IsOuter) {
    if (node.Left) PushDownConditions(condition, *node.Left);
    if (node.Right) PushDownConditions(condition, *node.Right);
  }
  if (condition.IsEmpty() || node.NeedsLookAhead) return;
  TConjuncts taken;
  TConjuncts kept;
  for (TExprNodePtr& part : TakePushConjuncts(condition)) {
    if (!part->IsAggregate() && part->IsResolvable(&node)) {
      taken.push_back(std::move(part));
    } else {
      kept.push_back(std::move(part));
    }
  }
  condition.Root = JoinPushConjuncts(std::move(kept));
  GiveFilter(node, std::move(taken));
}

void PushDownHaving(TUTblExpression& having, TUlvoAOGroupBy& node) {
  TConjuncts plain;
  TConjuncts atNode;
  TConjuncts kept;
  for (TExprNodePtr& part : TakePushConjuncts(having)) {
    if (!part->IsAggregate() && !RefersToComputedAlias(*part, node)) {
      plain.push_back(std::move(part));
    } else if (part->IsResolvable(&node)) {
      atNode.push_back(std::move(part));
    } else {
      kept.push_back(std::move(part));
    }
  }
  if (!plain.empty()) {
    TUTblExpression rest(JoinPushConjuncts(std::move(plain)));
    if (node.Left) PushDownConditions(rest, *node.Left);
    for (TExprNodePtr& part : TakePushConjuncts(rest)) {
      if (part->IsResolvable(&node)) {
        atNode.push_back(std::move(part));
      } else {
        kept.push_back(std::move(part));
      }
    }
  }
  having.Root = JoinPushConjuncts(std::move(kept));
  GiveFilter(node, std::move(atNode));
}

void CheckConditionResolved(TUTblExpression& condition, TUlvoAO& node) {
  if (condition.IsEmpty()) return;
  std::string text;
  TWrittenNames names(node);
  condition.GetSQLText(&names, text);
  throw UTblException(1069, "", {text});
}

}  // namespace db

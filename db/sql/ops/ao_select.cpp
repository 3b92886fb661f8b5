// The node's configuration before it runs: attached conditions, the select
// list, column naming, the INTO target, and the alias check over a tree.
#include <chrono>
#include <random>
#include <set>
#include <utility>

#include "db/access/ulvo_table.h"
#include "db/sql/expr/expression.h"
#include "db/sql/expr/operator_nodes.h"
#include "db/sql/ops/ao.h"
#include "db/storage/engine_state.h"
#include "db/storage/values/tbl_exception.h"
#include "rtl/ansi_case.h"
#include "rtl/strutils.h"

namespace db {

// Conditions add up over several calls: an empty one is ignored, the first is kept as it stands,
// and each later one is joined to what is already there.
void TUlvoAO::SetFilterExpression(TExpressionPtr expression) {
  if (!expression || expression->IsEmpty()) return;
  if (!Filter || Filter->IsEmpty()) {
    Filter = std::move(expression);
    return;
  }
  // Both conditions must hold: one AND node over the two roots.
  auto both = std::make_unique<TUTblExprNodeBoolean>(expr_op::And, std::move(Filter->Root),
                                                     std::move(expression->Root));
  // The roots were moved out of both old expressions, so only this new object holds the whole
  // condition. It is not bound here; Execute binds it before the inputs run.
  Filter = std::make_shared<TUTblExpression>(std::move(both));
}

// Only records the target. Materialize creates the table there, or a temporary one while the name
// is empty; an empty database file leaves the table's own setting alone.
void TUlvoAO::SetIntoTable(bool inMemory, const std::string& tableName, const std::string& databaseFileName) {
  IntoInMemory = inMemory;
  IntoTableName = tableName;
  IntoDatabaseFileName = databaseFileName;
}

void TUlvoAO::SetSelectList(const std::vector<TUTblSelectListItem>& items, bool distinct) {
  if (items.empty()) {
    // An empty list selects every column. The loop below then has nothing to do, but DISTINCT and
    // the display names are still worked out.
    FindColumns("*", "", true, &SelectList, false);
  }
  for (const TUTblSelectListItem& item : items) {
    if (item.IsExpression) {
      TUTblFieldLink link;
      // Binding comes first, since the type, size and aggregate flag read below depend on the
      // columns the expression refers to.
      item.Expression->Bind(this);
      link.Name = !item.Alias.empty() ? item.Alias : RandomName("Expr");
      link.DisplayName = link.Name;
      link.DataType = item.Expression->GetResultType();
      link.Size = static_cast<std::uint32_t>(item.Expression->GetResultSize());
      link.SourceNode = this;
      link.OwnsExpression = true;
      link.IsAggregate = item.Expression->IsAggregate();
      link.Expression = item.Expression;
      HasComputed = true;
      SelectList.Append(AddColumn(std::move(link)));
      continue;
    }
    const std::string name = item.AllColumns ? std::string("*") : item.FieldName;
    TdnIntArray found(0, 16, 1024);
    if (FindColumns(name, item.TableName, true, &found, false) < 1 || found.Count() < 1) {
      throw UTblException(33, "", {name});
    }
    if (item.AllColumns) {
      for (std::int32_t i = 0; i < found.Count(); ++i) SelectList.Append(found[i]);
      continue;
    }
    // A plain name takes its first match even if several columns fit, whereas a star takes them
    // all.
    SelectList.Append(found[0]);
    Columns[static_cast<std::size_t>(found[0])].DisplayName = !item.Alias.empty() ? item.Alias : item.FieldName;
  }
  if (distinct) {
    // Built from Name, not DisplayName, because Name is the field name in the result table:
    // columns A and B give "A;B".
    std::string names;
    for (std::int32_t i = 0; i < SelectList.Count(); ++i) {
      names += (i > 0 ? ";" : "") + Columns[static_cast<std::size_t>(SelectList[i])].Name;
    }
    DistinctFields = names;
    ResultTable->SetDistinctFields(names);
  }
  // Fills the gap left by star columns. Materialize leaves a selected column without a display
  // name out of the visible fields.
  for (std::int32_t i = 0; i < SelectList.Count(); ++i) {
    TUTblFieldLink& link = Columns[static_cast<std::size_t>(SelectList[i])];
    if (link.DisplayName.empty()) link.DisplayName = link.Name;
  }
}

void TUlvoAO::NameColumns() {
  for (std::int32_t i = 0; i < ColumnCount; ++i) {
    std::string name;
    GetColumnName(i, true, name);
    if (name.empty()) {
      std::uniform_int_distribution<std::uint32_t> draw(0, 2147483646u);
      const auto sinceStart = std::chrono::duration_cast<std::chrono::milliseconds>(
          std::chrono::steady_clock::now().time_since_epoch());
      // The unsigned sum may wrap without harm, and the remainder has at most five digits: 1234567
      // gives EXPR34567. A repeated number is caught by the clash check below.
      const std::uint32_t sum = draw(State().Random) + static_cast<std::uint32_t>(sinceStart.count());
      name = "EXPR" + std::to_string(sum % 100000u);
    }
    Columns[static_cast<std::size_t>(i)].Name = name;
  }
  // One sweep is enough: each name is compared only with those before it, which are already final.
  // Case is ignored, so "id" clashes with "ID".
  for (std::int32_t i = 1; i < ColumnCount; ++i) {
    std::string& name = Columns[static_cast<std::size_t>(i)].Name;
    const auto clashes = [&] {
      for (std::int32_t j = 0; j < i; ++j) {
        if (rtl::UpperCase(Columns[static_cast<std::size_t>(j)].Name) == rtl::UpperCase(name)) return true;
      }
      return false;
    };
    // The first pass appends "_1", each later pass its own number to the
    // name reached so far: a third "A" becomes "A_12".
    for (std::int32_t pass = 1; clashes(); ++pass) name += pass == 1 ? std::string("_1") : std::to_string(pass);
  }
}

namespace {

// Visits the node, then its left and right subtrees, sharing one set. Nodes without an alias are
// skipped; "t" and "T" count as the same alias.
void CollectAliases(TUlvoAO* node, std::set<std::string>& seen) {
  if (node == nullptr) return;
  if (!node->Alias.empty() && !seen.insert(rtl::AnsiUpperCase(node->Alias)).second) {
    throw UTblException(1093, "", {node->Alias});
  }
  CollectAliases(node->Left.get(), seen);
  CollectAliases(node->Right.get(), seen);
}

}  // namespace

void CheckDuplicateAliases(TUlvoAO& tree) {
  std::set<std::string> seen;
  CollectAliases(&tree, seen);
}

}  // namespace db

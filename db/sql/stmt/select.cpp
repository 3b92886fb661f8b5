// SELECT: the clause parsers in their fixed order and the tree builder.
#include "db/sql/stmt/select.h"

#include "db/access/ulvo_dataset.h"
#include "db/sql/expr/subquery_nodes.h"
#include "db/sql/lex/reserved_words.h"
#include "db/sql/ops/group_by_node.h"
#include "db/sql/ops/push_down.h"
#include "db/sql/ops/table_expr_node.h"
#include "db/sql/stmt/join_tree.h"
#include "db/storage/arrays/engine_arrays.h"
#include "db/storage/values/tbl_exception.h"

namespace db {

namespace {

// Parses one SELECT from left to right into plain fields, then builds an operator tree from them.
// Token is the shared lookahead: each clause parser leaves it on the first token it does not take,
// and the next clause is chosen by looking at it. Expressions run their own parser on the same
// lexer, so Token is read again after each of them. BuildTree reads only what Parse stored, and it
// wraps or replaces the root step by step, so the order of its steps matters.
bool IsNameToken(const TToken& token) { return (kNameTokens & TokenTypeBit(token.TokenType)) != 0; }

}  // namespace

// Parse is virtual, but a call from the constructor runs this class's version, so an override in a
// derived class would not be reached here.
TUlvoSQLSelect::TUlvoSQLSelect(TUlvoLexer* lexer) : TUlvoSQLCursorCommand(lexer) { Parse(); }

void TUlvoSQLSelect::Parse() {
  if (!ReadToken()) throw UTblException(1004, "", {});
  if (!IsReservedWord(Token, rwSELECT)) RaiseAtToken(1005);
  NextToken();
  if (IsReservedWord(Token, rwALL)) {
    NextToken();
  } else if (IsReservedWord(Token, rwDISTINCT)) {
    Distinct = true;
    NextToken();
  }
  if (IsReservedWord(Token, rwTOP)) {
    NextToken();
    if (Token.TokenType != tktInt) RaiseAtToken(1091);
    TopCount = TokenInteger(Token);
    NextToken();
    // TOP 10, 5 gives TopCount 10 and TopStart 5; without the comma TopStart stays -1.
    if (Token.TokenType == tktComma) {
      NextToken();
      if (Token.TokenType != tktInt) RaiseAtToken(1092);
      TopStart = TokenInteger(Token);
      NextToken();
    }
  }
  ParseSelectList();
  if (IsReservedWord(Token, rwINTO)) ParseInto();
  if (!IsReservedWord(Token, rwFROM)) RaiseAtToken(1014);
  // ON conditions may use select-list aliases, so the list is gathered once, before the first FROM
  // item is parsed.
  const TUTblFields aliases = SelectFields();
  do {
    const bool first = FromList.empty();
    ExpectToken(kNameOrReservedTokens | TokenTypeBit(tktLeftParenthesis), first ? 1015 : 1016, true);
    FromList.emplace_back();
    if (!ParseTableReference(*this, FromList.back(), SelectAll ? nullptr : &aliases)) {
      RaiseAtToken(first ? 1019 : 1020);
    }
  } while (Token.TokenType == tktComma);
  if (IsReservedWord(Token, rwWHERE)) Where = ParseClauseCondition();
  if (IsReservedWord(Token, rwGROUP)) ParseGroupBy();
  if (IsReservedWord(Token, rwHAVING)) Having = ParseClauseCondition();
  if (IsReservedWord(Token, rwORDER)) ParseOrderBy();
}

void TUlvoSQLSelect::ParseSelectList() {
  if (Token.TokenType == tktString && Token.Text == "*") {
    SelectAll = true;
    NextToken();
    return;
  }
  while (true) {
    auto expression = std::make_shared<TUTblExpression>(Lexer);
    expression->ParseValue();
    ReadToken();
    if (expression->IsEmpty()) RaiseAtToken(1090);
    TUTblSelectListItem item;
    if (IsReservedWord(Token, rwAS)) {
      ExpectToken(kNameTokens, 1010, true);
      item.Alias = Token.Text;
      NextToken();
    } else if (IsNameToken(Token)) {
      // An alias without AS has to be a name token, so the reserved word FROM ends the item
      // instead of becoming its alias.
      item.Alias = Token.Text;
      NextToken();
    }
    if (expression->IsField()) {
      expression->GetFieldReference(item.TableName, item.FieldName);
      // An item such as t.* is a field reference whose column is "*"; a list that starts with a
      // bare "*" has already returned above.
      item.AllColumns = item.FieldName == "*";
    } else {
      item.IsExpression = true;
      item.Expression = std::move(expression);
    }
    SelectList.push_back(std::move(item));
    if (Token.TokenType != tktComma) return;
    NextToken();
  }
}

TExpressionPtr TUlvoSQLSelect::ParseClauseCondition() {
  NextToken();
  auto condition = std::make_shared<TUTblExpression>(Lexer);
  condition->ParseCondition();
  if (!SelectAll) condition->ResolveAliases(SelectFields());
  ReadToken();
  return condition;
}

void TUlvoSQLSelect::ParseGroupBy() {
  NextToken();
  if (!IsReservedWord(Token, rwBY)) RaiseAtToken(1063, "BY");
  NextToken();
  while (true) {
    // Kept so that error 1066 points at the start of the offending column and not at the token
    // after it.
    const TToken start = Token;
    TUTblExpression column(Lexer);
    column.ParseValue();
    ReadToken();
    if (!column.IsField()) {
      Token = start;
      RaiseAtToken(1066);
    }
    TUTblSelectListItem item;
    column.GetFieldReference(item.TableName, item.FieldName);
    GroupBy.Add(item);
    if (Token.TokenType != tktComma) return;
    ExpectToken(kNameOrReservedTokens, 1046, true);
  }
}

void TUlvoSQLSelect::ParseOrderBy() {
  NextToken();
  if (!IsReservedWord(Token, rwBY)) RaiseAtToken(1045, "BY");
  NextToken();
  while (true) {
    if (!IsNameOrReserved(Token)) RaiseAtToken(1049);
    TUTblSortItem item;
    // Taken as the column until a dot follows: t.c DESC ends with TableName t, FieldName c and
    // Descending set.
    item.FieldName = Token.Text;
    NextToken();
    if (Token.TokenType == tktDot) {
      item.TableName = item.FieldName;
      ExpectToken(kNameOrReservedTokens, 1050, true);
      item.FieldName = Token.Text;
      NextToken();
    }
    if (IsReservedWord(Token, rwASC)) {
      NextToken();
    } else if (IsReservedWord(Token, rwDESC)) {
      item.Descending = true;
      NextToken();
    }
    OrderBy.push_back(std::move(item));
    if (Token.TokenType != tktComma) return;
    ExpectToken(kNameOrReservedTokens, 1046, true);
  }
}

TUTblFields TUlvoSQLSelect::SelectFields() const {
  TUTblFields fields;
  for (const TUTblSelectListItem& item : SelectList) fields.Add(item);
  return fields;
}

// Starts from the FROM tree, adds at most one table-expression or grouping node on top, and only
// then sets the select list, conditions, order and row limit on the resulting root. A step moved
// before the wrapping would act on the inner node instead.
std::unique_ptr<TUlvoAO> TUlvoSQLSelect::BuildTree(TUlvoDataset& dataset) {
  Context = &dataset;
  std::unique_ptr<TUlvoAO> root = BuildFromTree(FromList, dataset, Where.get());
  // Sub-queries whose type the select list asks run before the tree is whole.
  SetSubQueryFactory(*root, dynamic_cast<TSubQueryFactory*>(&dataset));

  // An aggregate in the list asks for grouping even without GROUP BY: SELECT COUNT(*) FROM t has
  // GroupBy.Count 0 but still gets a grouping node.
  bool grouping = GroupBy.Count > 0;
  bool computed = false;
  if (!SelectAll) {
    for (const TUTblSelectListItem& item : SelectList) {
      if (!item.IsExpression) continue;
      computed = true;
      grouping = grouping || item.Expression->IsAggregate();
    }
  }
  // Without grouping, SELECT a + 1 FROM t needs a node above the base table to hold the computed
  // item; a root that is no base table is left as it is.
  if (!grouping && computed && root->IsBaseTable) root = std::make_unique<TUlvoAOTableExpr>(std::move(root));
  // At this point root is still the tree below any grouping node, so WHERE conditions are offered
  // to the source rows before they are grouped.
  if (Where) PushDownConditions(*Where, *root);
  TUlvoAOGroupBy* groupNode = nullptr;
  if (grouping) {
    auto node = std::make_unique<TUlvoAOGroupBy>(std::move(root), &GroupBy);
    // The raw pointer stays valid after the move because root then owns the same node.
    groupNode = node.get();
    root = std::move(node);
  }
  root->SetSelectList(SelectAll ? std::vector<TUTblSelectListItem>{} : SelectList, Distinct);
  // HAVING goes to the grouping node when there is one; without grouping it is treated like a
  // WHERE condition on the root.
  if (Having) {
    if (groupNode != nullptr) PushDownHaving(*Having, *groupNode);
    else PushDownConditions(*Having, *root);
    CheckConditionResolved(*Having, *root);
  }
  CheckDuplicateAliases(*root);
  if (Where) {
    // A second pass over WHERE, now against the finished root with its select list set; the check
    // must come after it, since it reports what is unresolved.
    PushDownConditions(*Where, *root);
    CheckConditionResolved(*Where, *root);
  }

  if (!OrderBy.empty()) {
    std::string order;
    std::string descending;
    for (const TUTblSortItem& item : OrderBy) {
      TdnIntArray matches(0, 16, 1024);
      // A sort column that matches nothing raises 1051; otherwise the first match is used.
      if (root->FindColumns(item.FieldName, item.TableName, groupNode == nullptr, &matches, false) == 0) {
        throw UTblException(1051, "", {item.FieldName});
      }
      std::string name;
      root->GetColumnName(matches[0], false, name);
      // Both lists are separated by ";": with columns named a and b, ORDER BY a, b DESC gives
      // order "a;b" and descending "b".
      order += (order.empty() ? "" : ";") + name;
      if (item.Descending) descending += (descending.empty() ? "" : ";") + name;
    }
    root->SetOrder(order, descending, "");
  }
  // TOP 0 is a real limit, which is why "no TOP" is -1 and the test is for zero or more.
  if (TopCount >= 0) root->SetRowLimit(TopStart, TopCount);
  return root;
}

}  // namespace db

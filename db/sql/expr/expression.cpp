// TUTblExpression: parsing entry points and the operations on a tree.
#include "db/sql/expr/expression.h"

#include <vector>

#include "db/sql/expr/expr_grammar.h"
#include "db/sql/expr/leaf_nodes.h"
#include "db/sql/expr/operator_nodes.h"
#include "db/sql/expr/select_list.h"
#include "db/storage/values/tbl_exception.h"
#include "rtl/exceptions.h"

namespace db {

// Turns the tokens at the lexer's cursor into an expression tree and forwards later operations to
// its root. A parse clears the old tree, reads the first token and lets a TExprGrammar build the
// new one through this object's cursor, which the grammar can save and restore to backtrack. A
// condition is then flattened so that its AND operands can be examined one by one for join
// columns. An empty tree answers the yes/no questions with false and the size with 0, while
// operations that need a node raise 1070.
TUTblExpression::TUTblExpression(TUlvoLexer* lexer) : TUlvoParser(lexer) {}

TUTblExpression::TUTblExpression(TExprNodePtr root) : TUlvoParser(nullptr), Root(std::move(root)) {}

TUTblExpression::~TUTblExpression() = default;

void TUTblExpression::Parse() { throw rtl::Exception("This Method is not supported"); }

// Root is dropped first, so a parse that raises leaves an empty expression and not the previous
// tree.
void TUTblExpression::StartParse() {
  Root.reset();
  if (ReadToken()) return;
  // The line of the statement's last token.
  std::int32_t line = Token.Line;
  // The index may lie outside the command list, and a command may hold no tokens; in both cases
  // the line of Token stands.
  if (Lexer != nullptr && Lexer->CurrentCommandIndex() >= 0 && Lexer->CurrentCommandIndex() < Lexer->CommandCount()) {
    const TSQLCommand& command = Lexer->Command(Lexer->CurrentCommandIndex());
    if (!command.Tokens.empty()) line = command.Tokens.back().Line;
  }
  throw UTblException(1039, "", {std::int64_t{line}});
}

void TUTblExpression::ParseCondition() {
  StartParse();
  TExprGrammar grammar(*this);
  Root = grammar.Condition();
  Flatten();
}

// Finding no value is not an error at this point: Root is then empty, and the first operation that
// goes through RootOrFail raises.
void TUTblExpression::ParseValue() {
  StartParse();
  TExprGrammar grammar(*this);
  Root = grammar.ValueExpression();
}

// Lifts the operands of AND nodes directly below a root AND into the root, one level deep. Lifted
// operands go behind those that were already there, so ((a AND b) AND c) becomes the list c, a, b.
// An AND inside a lifted operand stays as it is.
void TUTblExpression::Flatten() {
  const auto isAnd = [](const TExprNodePtr& n) {
    return n && n->Operator == expr_op::And && dynamic_cast<const TUTblExprNodeBoolean*>(n.get()) != nullptr;
  };
  // The class is tested along with the operator code, because the operands are regrouped on the
  // strength of this being a boolean AND.
  if (!isAnd(Root)) return;
  std::vector<TExprNodePtr> kept;
  std::vector<TExprNodePtr> appended;
  for (TExprNodePtr& child : Root->Children) {
    if (isAnd(child)) {
      for (TExprNodePtr& grandChild : child->Children) appended.push_back(std::move(grandChild));
    } else {
      kept.push_back(std::move(child));
    }
  }
  for (TExprNodePtr& n : appended) kept.push_back(std::move(n));
  Root->Children = std::move(kept);
  // Children was replaced without AddChild, so the cached depth still counts the level that was
  // removed.
  Root->UpdateDepth();
}

TUTblExprNode& TUTblExpression::RootOrFail() const {
  if (!Root) throw UTblException(1070, "");
  return *Root;
}

bool TUTblExpression::IsField() const { return dynamic_cast<const TUTblExprNodeField*>(Root.get()) != nullptr; }

void TUTblExpression::GetFieldReference(std::string& qualifier, std::string& columnName) const {
  const auto* field = dynamic_cast<const TUTblExprNodeField*>(Root.get());
  // Raised before either output is written, so the caller's strings keep their contents.
  if (field == nullptr) throw UTblException(1062, "");
  qualifier = field->TableName;
  columnName = field->FieldName;
}

bool TUTblExpression::IsAggregate() const { return Root && Root->IsAggregate(); }

bool TUTblExpression::IsConstant() const { return Root && Root->IsConstant(); }

TFieldType TUTblExpression::GetResultType() const { return RootOrFail().GetResultType(); }

std::int32_t TUTblExpression::GetResultSize() const { return Root ? Root->GetResultSize() : 0; }

void TUTblExpression::Bind(TColumnSource* node) { RootOrFail().Bind(node); }

const TTypedValue& TUTblExpression::GetValue(TUlvoDataset* dataset) { return RootOrFail().GetValue(dataset); }

void TUTblExpression::ResetAggregate() {
  if (Root) Root->ResetAggregate();
}

void TUTblExpression::Accumulate() { RootOrFail().Accumulate(); }

void TUTblExpression::GetSQLText(TColumnSource* node, std::string& text) const { RootOrFail().GetSQLText(node, text); }

void TUTblExpression::ResolveAliases(const TUTblFields& items) {
  if (Root) Root->ResolveAliases(items);
}

std::int32_t TUTblExpression::ExtractJoinColumns(TColumnSource* left, TColumnSource* right,
                                                TUTblFields& leftColumns, TUTblFields& rightColumns) {
  if (!Root) return 0;
  const auto take = [&](TUTblExprNode& comparison) {
    // The unchecked casts rely on IsJoinCondition having confirmed that both operands are columns;
    // call this only after that test.
    const auto& first = static_cast<const TUTblExprNodeField&>(*comparison.Children[0]);
    const auto& second = static_cast<const TUTblExprNodeField&>(*comparison.Children[1]);
    TUTblSelectListItem item;
    item.TableName = first.TableName;
    item.FieldName = first.FieldName;
    leftColumns.Add(item);
    item.TableName = second.TableName;
    item.FieldName = second.FieldName;
    rightColumns.Add(item);
  };
  if (Root->Operator == expr_op::And && dynamic_cast<TUTblExprNodeBoolean*>(Root.get()) != nullptr) {
    std::int32_t count = 0;
    std::vector<TExprNodePtr> kept;
    for (TExprNodePtr& child : Root->Children) {
      if (child && child->IsJoinCondition(left, right)) {
        take(*child);
        ++count;
      } else {
        kept.push_back(std::move(child));
      }
    }
    Root->Children = std::move(kept);
    Root->UpdateDepth();
    // When every operand was taken, no condition is left to evaluate, and an AND without operands
    // must not remain as the root.
    if (Root->Children.empty()) Root.reset();
    return count;
  }
  if (dynamic_cast<TUTblExprNodeComparison*>(Root.get()) != nullptr && Root->IsJoinCondition(left, right)) {
    take(*Root);
    Root.reset();
    return 1;
  }
  return 0;
}

std::string TUTblExpression::DumpTree() const {
  std::string text;
  if (Root) Root->DumpTree(0, text);
  return text;
}

std::int32_t TUTblExpression::SavePosition() const { return Lexer != nullptr ? Lexer->GetPosition() : 0; }

void TUTblExpression::RestorePosition(std::int32_t position) {
  if (Lexer == nullptr) return;
  TToken token;
  // If the lexer refuses the position, the type is cleared so that the token from before the move
  // is not matched as the current one.
  if (Lexer->SetPosition(position, token))
    Token = std::move(token);
  else
    Token.TokenType = tktNone;
}

}  // namespace db

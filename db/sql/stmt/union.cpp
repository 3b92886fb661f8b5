// The query-expression parser and the set-operation tree builder.
#include "db/sql/stmt/union.h"

#include <utility>
#include <vector>

#include "db/sql/expr/expr_grammar.h"
#include "db/sql/lex/reserved_words.h"
#include "db/sql/ops/union_node.h"
#include "db/storage/values/tbl_exception.h"
#include "rtl/exceptions.h"
#include "rtl/format.h"

namespace db {

// Parses SELECTs joined by set operators into a binary tree of query nodes and builds the matching
// operator tree from it. ParseExpression handles UNION, EXCEPT and MINUS, ParseTerm the tighter
// INTERSECT, and ParsePrimary a single SELECT or a bracketed expression. Combine joins the left
// side already parsed with a right operand it parses itself. The constructor does all the parsing,
// so Root is set before BuildTree walks it recursively.
TUlvoSQLUnion::TUlvoSQLUnion(TUlvoLexer* lexer) : TUlvoSQLCursorCommand(lexer) { Parse(); }

void TUlvoSQLUnion::Parse() {
  ReadToken();
  Root = ParseExpression();
  // INTO and MEMORY are lifted from the SELECT only when it is the whole query, with or without
  // brackets; under a set operator they stay with the operand.
  if (Root->Kind == kQuerySelect) {
    InMemory = Root->Select->InMemory;
    IntoTableName = Root->Select->IntoTableName;
    IntoFileName = Root->Select->IntoFileName;
  }
}

void TUlvoSQLUnion::Enter() {
  if (++nesting_ > TExprGrammar::kMaxNesting) {
    throw rtl::Exception(rtl::Format("SQL expression nested too deeply at line %d, column %d",
                                     {std::int64_t{Token.Line}, std::int64_t{Token.Column}}));
  }
}

// Operators of this level group from the left: a EXCEPT b UNION c is (a EXCEPT b) UNION c.
std::unique_ptr<TUTblQueryExprNode> TUlvoSQLUnion::ParseExpression() {
  std::unique_ptr<TUTblQueryExprNode> node = ParseTerm();
  while (true) {
    if (IsReservedWord(Token, rwUNION)) {
      node = Combine(std::move(node), kQueryUnion, false);
    } else if (IsReservedWord(Token, rwEXCEPT) || IsReservedWord(Token, rwMINUS)) {
      node = Combine(std::move(node), kQueryExcept, false);
    } else {
      return node;
    }
  }
}

std::unique_ptr<TUTblQueryExprNode> TUlvoSQLUnion::ParseTerm() {
  std::unique_ptr<TUTblQueryExprNode> node = ParsePrimary();
  while (IsReservedWord(Token, rwINTERSECT)) node = Combine(std::move(node), kQueryIntersect, true);
  return node;
}

std::unique_ptr<TUTblQueryExprNode> TUlvoSQLUnion::Combine(std::unique_ptr<TUTblQueryExprNode> left,
                                                           std::uint8_t kind, bool intersect) {
  // Combine does not give this level back: in a UNION b UNION c each operator puts the tree so far
  // under a new node, so BuildQueryNode recurses as deep as the chain is long.
  Enter();
  auto node = std::make_unique<TUTblQueryExprNode>();
  node->Kind = kind;
  NextToken();
  if (IsReservedWord(Token, rwALL)) {
    node->All = true;
    NextToken();
  }
  ParseCorresponding(*node);
  node->Left = std::move(left);
  // UNION and EXCEPT read a whole term, so a UNION b INTERSECT c becomes a UNION (b INTERSECT c);
  // INTERSECT reads one primary and leaves further INTERSECTs to the loop in ParseTerm.
  node->Right = intersect ? ParsePrimary() : ParseTerm();
  return node;
}

void TUlvoSQLUnion::ParseCorresponding(TUTblQueryExprNode& node) {
  if (!IsReservedWord(Token, rwCORRESPONDING)) return;
  node.Corresponding = true;
  NextToken();
  if (!IsReservedWord(Token, rwBY)) return;
  NextToken();
  if (Token.TokenType != tktLeftParenthesis) RaiseAtToken(1060, "(");
  NextToken();
  node.CorrespondingColumns = std::make_unique<std::vector<std::string>>();
  // Column names must be written in the SQL text; a token that came from a parameter is refused,
  // here and after each comma.
  if ((kNameTokens & TokenTypeBit(Token.TokenType)) == 0 || Token.FromParam) RaiseAtToken(1036);
  node.CorrespondingColumns->push_back(Token.Text);
  NextToken();
  while (Token.TokenType == tktComma) {
    ExpectToken(kNameTokens, 1034, true);
    if (Token.FromParam) RaiseAtToken(1034);
    node.CorrespondingColumns->push_back(Token.Text);
    NextToken();
  }
  if (Token.TokenType == tktRightParenthesis) NextToken();
}

std::unique_ptr<TUTblQueryExprNode> TUlvoSQLUnion::ParsePrimary() {
  if (Token.TokenType == tktLeftParenthesis) {
    Enter();
    NextToken();
    std::unique_ptr<TUTblQueryExprNode> node = ParseExpression();
    if (Token.TokenType == tktRightParenthesis) NextToken();
    // Brackets that have closed no longer count, so only open ones add to the depth.
    --nesting_;
    return node;
  }
  // The statement ended where an operand belongs: the line of its last token.
  if (Token.TokenType == tktNone) throw UTblException(1008, "", {std::int64_t{Token.Line}});
  if (!IsReservedWord(Token, rwSELECT)) RaiseAtToken(1061, "SELECT");
  auto node = std::make_unique<TUTblQueryExprNode>();
  // The SELECT parses itself on the shared lexer and stops at the first token it does not take;
  // ReadToken then fetches that token, perhaps a set operator, for this parser.
  node->Select = std::make_unique<TUlvoSQLSelect>(Lexer);
  ReadToken();
  return node;
}

namespace {

// The tree of one query-expression node for `dataset`.
std::unique_ptr<TUlvoAO> BuildQueryNode(TUTblQueryExprNode& node, TUlvoDataset& dataset) {
  // The recursion ends at a SELECT, which builds its own tree; the other kinds have both operands,
  // set by Combine.
  if (node.Kind == kQuerySelect) return node.Select->BuildTree(dataset);
  std::unique_ptr<TUlvoAO> left = BuildQueryNode(*node.Left, dataset);
  std::unique_ptr<TUlvoAO> right = BuildQueryNode(*node.Right, dataset);
  const std::uint8_t setKind = node.Kind == kQueryUnion ? kSetUnion
                               : node.Kind == kQueryIntersect ? kSetIntersect
                                                              : kSetExcept;
  TUTblFields by;
  if (node.CorrespondingColumns) {
    for (const std::string& name : *node.CorrespondingColumns) {
      TUTblSelectListItem item;
      item.FieldName = name;
      by.Add(item);
    }
  }
  // All is passed inverted, so the flag is true when ALL was not written. The column list is null
  // for CORRESPONDING without BY.
  return std::make_unique<TUlvoAOUnion>(std::move(left), std::move(right), setKind, node.Corresponding, !node.All,
                                        node.CorrespondingColumns ? &by : nullptr);
}

}  // namespace

std::unique_ptr<TUlvoAO> TUlvoSQLUnion::BuildTree(TUlvoDataset& dataset) {
  Context = &dataset;
  return BuildQueryNode(*Root, dataset);
}

}  // namespace db

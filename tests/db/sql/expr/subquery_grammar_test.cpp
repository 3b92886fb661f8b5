// The grammar places of sub-queries and the text a sub-query keeps: IN
// with a sub-query beside the IN list, EXISTS as a condition and after NOT,
// a scalar as a value, and nesting.
#include <gtest/gtest.h>

#include <string>

#include "db/sql/expr/expression.h"
#include "db/sql/expr/subquery_nodes.h"
#include "db/sql/lex/lexer.h"
#include "db/sql/support/tree_shape.h"

namespace db::testing {
namespace {

// TreeShape with sub-queries as IN[operand; text], EXISTS[text] (NOT before
// either when negated) and SUB[text].
std::string SubQueryShape(const TUTblExprNode& node) {
  // The sub-query classes are tested before the generic path, which prints only operator numbers
  // and children and would lose their text. A pointer dynamic_cast gives null on a mismatch, so
  // other nodes fall through.
  if (const auto* in = dynamic_cast<const TUTblExprNodeSubQueryIN*>(&node))
    return std::string(in->Negated ? "NOT IN[" : "IN[") + SubQueryShape(*in->Children.at(0)) + "; " + in->SQLText + "]";
  if (const auto* exists = dynamic_cast<const TUTblExprNodeSubQueryExists*>(&node))
    return std::string(exists->Negated ? "NOT EXISTS[" : "EXISTS[") + exists->SQLText + "]";
  if (const auto* scalar = dynamic_cast<const TUTblExprNodeSubQuery*>(&node)) return "SUB[" + scalar->SQLText + "]";
  if (node.Children.empty()) return TreeShape(node);
  std::string text = std::to_string(node.Operator) + "(";
  // Recursing here, not in TreeShape, lets a sub-query below an operator show its text: y =
  // (SELECT ...) + 1 gives 1(y,21(SUB[...],1)).
  for (std::size_t i = 0; i < node.Children.size(); ++i)
    text += (i > 0 ? "," : "") + SubQueryShape(*node.Children[i]);
  return text + ")";
}

std::string SubQueryParsed(const std::string& sql) {
  return ErrorText([&] {
    TUlvoLexer lexer(sql, nullptr);
    // The cursor stands before the first statement until this call, so the parser would find no
    // token without it.
    lexer.NextCommand();
    TUTblExpression e(&lexer);
    e.ParseCondition();
    std::string rest;
    TToken token;
    // One leftover token is enough to make a parse that stopped early differ from the expected
    // shape.
    if (lexer.CurrentToken(token)) rest = " rest " + token.Text;
    return SubQueryShape(*e.Root) + rest;
  });
}

TEST(SubQueryGrammar, SubQueriesStandWhereTheGrammarPlacesThem) {
  struct TSubQueryGrammarCase {
    const char* Sql;
    const char* Shape;
  };
  // The kept text has its own spacing: MAX(a) becomes MAX ( a ), while t.a stays together and a
  // quote inside a literal is doubled again. One NOT is absorbed into the EXISTS node, so NOT NOT
  // EXISTS leaves the outer one as a node of its own, 7(...).
  const TSubQueryGrammarCase cases[] = {
      {"x IN (SELECT a FROM t)", "IN[x; SELECT a FROM t]"},
      {"x NOT IN (SELECT t.a, [b c] FROM t WHERE s = 'it''s' AND (a > 1))",
       "NOT IN[x; SELECT t.a , [b c] FROM t WHERE s = 'it''s' AND ( a > 1 )]"},
      {"x IN (1, 2)", "10(x,1,2)"},
      {"EXISTS (SELECT * FROM t)", "EXISTS[SELECT * FROM t]"},
      {"NOT EXISTS (SELECT * FROM t) AND y = 1", "8(NOT EXISTS[SELECT * FROM t],1(y,1))"},
      {"NOT NOT EXISTS (SELECT * FROM t)", "7(NOT EXISTS[SELECT * FROM t])"},
      {"(EXISTS (SELECT * FROM t) OR y = 2)", "9(EXISTS[SELECT * FROM t],1(y,2))"},
      {"y = (SELECT MAX(a) FROM t) + 1", "1(y,21(SUB[SELECT MAX ( a ) FROM t],1))"},
      {"y < (SELECT a FROM t WHERE b IN (SELECT c FROM u))",
       "4(y,SUB[SELECT a FROM t WHERE b IN ( SELECT c FROM u )])"},
  };
  for (const TSubQueryGrammarCase& c : cases) EXPECT_EQ(SubQueryParsed(c.Sql), c.Shape) << c.Sql;
}

TEST(SubQueryGrammar, ACopyKeepsTheTokensAndTheDumpShowsTheText) {
  TUlvoLexer lexer("x NOT IN (SELECT a FROM t WHERE b = 'q')", nullptr);
  lexer.NextCommand();
  TUTblExpression e(&lexer);
  e.ParseCondition();
  const TExprNodePtr copy = e.Root->Clone();
  const auto& in = dynamic_cast<const TUTblExprNodeSubQueryIN&>(*copy);
  EXPECT_TRUE(in.Negated);
  // Operand aliases the child that Children owns; a pointer copied unchanged would still aim into
  // the original tree.
  EXPECT_EQ(in.Operand, in.Children.at(0).get());
  // SELECT, a, FROM, t, WHERE, b, = and 'q' make eight; the enclosing parentheses are not counted.
  EXPECT_EQ(in.Statement.Count, 8);
  EXPECT_EQ(SubQueryShape(*copy), "NOT IN[x; SELECT a FROM t WHERE b = 'q']");
  EXPECT_NE(e.DumpTree().find("SELECT a FROM t WHERE b = 'q'"), std::string::npos) << e.DumpTree();
}

}  // namespace
}  // namespace db::testing

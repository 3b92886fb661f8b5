// TUlvoSQLUnion: a query expression, the form in which every SELECT of a
// script runs: one SELECT, or SELECTs combined by UNION, EXCEPT (MINUS)
// and INTERSECT, with ALL and CORRESPONDING [BY (columns)] and brackets.
// INTERSECT binds tighter than UNION and EXCEPT; operators of one rank
// associate to the left. The tree of a set operation is a set-operation
// node over the trees of its two operands.
#pragma once

#include <cstdint>
#include <memory>

#include "db/sql/stmt/query_expr.h"
#include "db/sql/stmt/select.h"

namespace db {

class TUlvoSQLUnion : public TUlvoSQLCursorCommand {
 public:
  // Parses the query expression at the lexer's cursor.
  explicit TUlvoSQLUnion(TUlvoLexer* lexer);

  // The query expression; a single SELECT hands its INTO target and MEMORY
  // flag to the statement (an INTO inside a set operation's member has no
  // effect).
  void Parse() override;
  // The SELECT's tree, or a set-operation node over the operands' trees.
  std::unique_ptr<TUlvoAO> BuildTree(TUlvoDataset& dataset) override;

  std::unique_ptr<TUTblQueryExprNode> Root;  // the parsed query expression

 private:
  // expression := term {(UNION | EXCEPT | MINUS) [ALL] [CORRESPONDING ...] term}
  std::unique_ptr<TUTblQueryExprNode> ParseExpression();
  // term := primary {INTERSECT [ALL] [CORRESPONDING ...] primary}
  std::unique_ptr<TUTblQueryExprNode> ParseTerm();
  // primary := "(" expression [")"] | SELECT ... (1061 otherwise)
  std::unique_ptr<TUTblQueryExprNode> ParsePrimary();
  // The operator at the cursor with ALL and CORRESPONDING over `left` and
  // the next operand.
  std::unique_ptr<TUTblQueryExprNode> Combine(std::unique_ptr<TUTblQueryExprNode> left, std::uint8_t kind,
                                              bool intersect);
  // CORRESPONDING [BY "(" names [")"]] at the cursor into `node`.
  void ParseCorresponding(TUTblQueryExprNode& node);
  // One more nesting level (a bracket or an operator); refused beyond the
  // expression parser's limit.
  void Enter();

  std::int32_t nesting_ = 0;  // brackets open plus operators read
};

}  // namespace db

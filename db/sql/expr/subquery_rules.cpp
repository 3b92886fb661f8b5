// The grammar places of sub-queries: a scalar as a primary, EXISTS as a
// condition factor and a predicate (IN sits in the predicate rule). A
// sub-query is "(" SELECT ... ")" with the brackets inside it counted (they
// and the sub-queries inside count toward the nesting limit); its tokens
// are kept as they are, parameter values included.
#include "db/sql/expr/expr_grammar.h"
#include "db/sql/expr/expression.h"
#include "db/sql/expr/subquery_nodes.h"
#include "db/sql/lex/reserved_words.h"

namespace db {

bool TExprGrammar::ReadSubQuery(TSQLCommand& statement) {
  if (!IsType(tktLeftParenthesis)) return false;
  TToken next;
  e_.Lexer->PeekToken(next);
  if (next.FromParam || !IsReservedWord(next, rwSELECT)) return false;
  // Every sub-query inside is read, copied and run anew at its own level,
  // so sub-queries weigh kSubQueryNesting levels and brackets one toward
  // the nesting limit; too deep is refused before the tokens are copied on.
  std::int32_t weight = kSubQueryNesting;
  if (nesting_ + weight >= kMaxNesting) TooDeep();
  e_.NextToken();
  std::int32_t depth = 0;
  for (;;) {
    if (IsType(tktNone)) return false;  // the statement ended inside the brackets
    if (IsType(tktLeftParenthesis)) {
      ++depth;
      e_.Lexer->PeekToken(next);
      weight += !next.FromParam && IsReservedWord(next, rwSELECT) ? kSubQueryNesting : 1;
      if (nesting_ + weight >= kMaxNesting) TooDeep();
    } else if (IsType(tktRightParenthesis)) {
      if (depth == 0) break;
      --depth;
    }
    statement.Tokens.push_back(e_.Token);
    e_.NextToken();
  }
  e_.NextToken();
  statement.Count = static_cast<std::int32_t>(statement.Tokens.size());
  return true;
}

TExprNodePtr TExprGrammar::ScalarSubQuery() {
  TSQLCommand statement;
  if (!ReadSubQuery(statement)) return nullptr;
  std::string text = SubQueryText(statement);
  return std::make_unique<TUTblExprNodeSubQuery>(std::move(statement), std::move(text));
}

TExprNodePtr TExprGrammar::ExistsSubQuery() {
  const std::int32_t start = e_.SavePosition();
  bool negated = false;
  if (IsKeyword(rwNOT)) {
    TToken next;
    e_.Lexer->PeekToken(next);
    if (next.FromParam || !IsReservedWord(next, rwEXISTS)) return nullptr;
    negated = true;
    e_.NextToken();
  }
  if (!IsKeyword(rwEXISTS)) return nullptr;
  e_.NextToken();
  TSQLCommand statement;
  if (!ReadSubQuery(statement)) {
    e_.RestorePosition(start);
    return nullptr;
  }
  std::string text = SubQueryText(statement);
  return std::make_unique<TUTblExprNodeSubQueryExists>(std::move(statement), std::move(text), negated);
}

}  // namespace db

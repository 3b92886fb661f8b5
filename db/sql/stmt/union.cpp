// The query expression of one SELECT, in any number of brackets.
#include "db/sql/stmt/union.h"

#include "db/sql/lex/reserved_words.h"

namespace db {

TUlvoSQLUnion::TUlvoSQLUnion(TUlvoLexer* lexer) : TUlvoSQLCursorCommand(lexer) { Parse(); }

void TUlvoSQLUnion::Parse() {
  ReadToken();
  ParsePrimary();
  InMemory = Select->InMemory;
}

void TUlvoSQLUnion::ParsePrimary() {
  // Counted rather than recursive, so deep nesting needs no stack.
  std::size_t depth = 0;
  while (Token.TokenType == tktLeftParenthesis) {
    ++depth;
    NextToken();
  }
  if (!IsReservedWord(Token, rwSELECT)) RaiseAtToken(1061, "SELECT");
  Select = std::make_unique<TUlvoSQLSelect>(Lexer);
  ReadToken();
  for (; depth > 0 && Token.TokenType == tktRightParenthesis; --depth) NextToken();
}

std::unique_ptr<TUlvoAO> TUlvoSQLUnion::BuildTree(TUlvoDataset& dataset) {
  Context = &dataset;
  return Select->BuildTree(dataset);
}

}  // namespace db

// TUlvoParser: the token cursor that the expression parser and the
// statement parsers share. It keeps its own copy of the token at the
// lexer's cursor and raises the engine's errors for a missing or unexpected
// token with that token's text and position.
#pragma once

#include <cstdint>
#include <string>

#include "db/sql/lex/lexer.h"
#include "db/sql/lex/token.h"

namespace db {

// A set of token types: bit n stands for the type with ordinal n.
using TTokenTypeSet = std::uint16_t;

// The set holding `type`.
constexpr TTokenTypeSet TokenTypeBit(TTokenType type) { return static_cast<TTokenTypeSet>(1u << type); }

class TUlvoParser {
 public:
  // A parser reading the current statement of `lexer` (not owned).
  explicit TUlvoParser(TUlvoLexer* lexer) : Lexer(lexer) {}
  virtual ~TUlvoParser() = default;
  TUlvoParser(const TUlvoParser&) = delete;
  TUlvoParser& operator=(const TUlvoParser&) = delete;

  // Parses what the parser stands for.
  virtual void Parse() = 0;

  // Copies the lexer's token at the cursor into Token; false beyond the
  // statement (Token's type is then tktNone, its other fields unchanged).
  bool ReadToken();
  // Moves the cursor on and reads the token there, as ReadToken.
  bool NextToken();
  // NextToken; beyond the statement raises `code` with the last token read.
  void NextTokenOrFail(std::int32_t code);
  // NextToken; beyond the statement raises 1008 (`raise`) or gives false.
  // With a non-empty `types` and a `code` other than -1, a token of another
  // type raises `code` with its text and position (`raise`) or gives false.
  bool ExpectToken(TTokenTypeSet types, std::int32_t code, bool raise);

  // Raises `code` with the current token's text, line and column.
  [[noreturn]] void RaiseAtToken(std::int32_t code) const;
  // Raises `code` with `first`, then the current token's text, line and column.
  [[noreturn]] void RaiseAtToken(std::int32_t code, const std::string& first) const;
  // Raises `code` with `name` and the current token's line and column.
  [[noreturn]] void RaiseArgumentExpected(std::int32_t code, const std::string& name) const;

  TUlvoLexer* Lexer;  // the lexer read, not owned
  TToken Token;       // the parser's copy of the token at the cursor
};

}  // namespace db

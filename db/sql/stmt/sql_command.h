// TUlvoSQLCommand: one parsed statement of a script. The constructor of each
// statement class parses it from the lexer's current statement (a syntax
// error leaves the constructor); Execute then runs it once for the query
// that supplies the database, the session and the in-memory flag. The query
// reaches the statements only as a dataset, so this folder stays below the
// query component.
#pragma once

#include <cstdint>
#include <string>

#include "db/sql/expr/parser.h"

namespace db {

class TUlvoDataset;

// Token-type sets the statement parsers ask for.
inline constexpr TTokenTypeSet kNameTokens =
    TokenTypeBit(tktString) | TokenTypeBit(tktQuotedString) | TokenTypeBit(tktBracketedString);
inline constexpr TTokenTypeSet kNameOrReservedTokens = kNameTokens | TokenTypeBit(tktReservedWord);
// Whether the token is a name or a reserved word.
inline bool IsNameOrReserved(const TToken& token) { return (kNameOrReservedTokens & TokenTypeBit(token.TokenType)) != 0; }

class TUlvoSQLCommand : public TUlvoParser {
 public:
  // A statement reading the current statement of `lexer` (not owned).
  explicit TUlvoSQLCommand(TUlvoLexer* lexer) : TUlvoParser(lexer) {}

  // Runs the statement for `query`; forCursor when a script processor runs
  // it. Does nothing here.
  virtual void Execute(TUlvoDataset& query, bool forCursor);
  // The table whose rows the statement yields; none here.
  virtual TUlvoDataset* GetResultTable();

  bool InMemory = false;  // the statement named its table with MEMORY
};

// The value of a tktInt token; a text that is no 32-bit integer raises the
// run-time library's conversion error.
std::int32_t TokenInteger(const TToken& token);

}  // namespace db

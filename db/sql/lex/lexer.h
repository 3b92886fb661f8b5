// TUlvoLexer: cuts one SQL text into statements (separated by ";") and each
// statement into tokens, all at once in the constructor, so every lexical
// error is raised before a parser sees anything. Named parameters (":name")
// are replaced there by literal tokens carrying the parameter's value. The
// parsers share the token cursor of the current statement.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "db/sql/lex/token.h"

namespace ds {
class TParams;
}

namespace db {

// The 64-bit value of hexadecimal digits (other characters count as 0);
// digits more than sixteen places from the right drop out; "" gives 0.
std::int64_t HexToInt64(std::string_view text);

class TUlvoLexer {
 public:
  // Tokenizes `sql`; `params` (not owned, may be null) supplies the values of
  // ":name" references. Raises UTblException 1, 2, 3 or 44 for a lexical
  // error and the framework's error for a parameter name not in the list.
  TUlvoLexer(std::string_view sql, const ds::TParams* params);
  // One ready statement (a sub-query's tokens, parameters already in
  // place); `text` is only what Text() reports.
  TUlvoLexer(TSQLCommand statement, std::string text);
  // The statements of an earlier tokenizing of `sql` without a parameter
  // list, each parameter reference then replaced from `params` (not owned,
  // may be null) in text order, as tokenizing with `params` would.
  TUlvoLexer(std::vector<TSQLCommand> commands, std::string sql, const ds::TParams* params);

  // Moves to the next statement; false when there is none (the first call
  // moves to statement 0).
  bool NextCommand();
  // Copies the token at the cursor into `token`; false (and tktNone) when the
  // cursor stands beyond the statement.
  bool CurrentToken(TToken& token) const;
  // The same for the token after the cursor, without moving.
  bool PeekToken(TToken& token) const;
  // PeekToken, then the cursor moves on by one (also past the end).
  bool NextToken(TToken& token);
  // The cursor of the current statement.
  std::int32_t GetPosition() const;
  // Sets the cursor to `position` and returns CurrentToken.
  bool SetPosition(std::int32_t position, TToken& token);
  // The tokens of the current statement (none outside the statements).
  std::vector<TToken> CurrentTokens() const;
  // Replaces the current statement's tokens (UPDATE and DELETE rewrite
  // themselves into a SELECT) and sets the cursor to the first.
  void ReplaceCurrentTokens(std::vector<TToken> tokens);

  // The SQL text as given.
  const std::string& Text() const { return sql_; }
  // The number of statements.
  std::int32_t CommandCount() const { return commandCount_; }
  // Statement `index` (0 .. CommandCount() - 1).
  const TSQLCommand& Command(std::int32_t index) const { return commands_.at(static_cast<std::size_t>(index)); }
  // The index of the current statement; -1 before the first NextCommand.
  std::int32_t CurrentCommandIndex() const { return current_; }

 private:
  // The current statement, or null when the index is outside the statements.
  const TSQLCommand* Current() const;
  TSQLCommand* Current();
  bool TokenAt(std::int32_t index, TToken& token) const;

  std::string sql_;
  const ds::TParams* params_;
  std::int32_t commandCount_ = 0;
  std::vector<TSQLCommand> commands_;
  std::int32_t current_ = -1;
};

}  // namespace db

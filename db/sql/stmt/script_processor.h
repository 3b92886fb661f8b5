// TSQLScriptProcessor: one SQL text of statements separated by ";", parsed
// completely in the constructor (so a syntax error anywhere runs nothing)
// and run in order by Execute. Statements are freed as soon as they have
// run, except the last, whose result table becomes the query's cursor.
#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "db/sql/lex/lexer.h"
#include "db/sql/stmt/sql_command.h"

namespace ds {
class TParams;
}

namespace db {

class TUlvoAO;

class TSQLScriptProcessor {
 public:
  // Cuts `sql` into statements (parameters from `params`, not owned, may be
  // null) and parses each; every lexical and syntax error leaves here.
  TSQLScriptProcessor(std::string_view sql, const ds::TParams* params);
  // Parses every statement of a ready lexer (a sub-query's tokens).
  explicit TSQLScriptProcessor(std::unique_ptr<TUlvoLexer> lexer);
  ~TSQLScriptProcessor();
  TSQLScriptProcessor(const TSQLScriptProcessor&) = delete;
  TSQLScriptProcessor& operator=(const TSQLScriptProcessor&) = delete;

  // Runs every statement for `query` in order; the first failure stops the
  // run, earlier statements keep their effects.
  void Execute(TUlvoDataset& query);
  // The last statement's result table; none when it yields no rows.
  TUlvoDataset* GetResultTable();
  // The operator tree of the last statement; 1068 when it is no cursor statement.
  TUlvoAO* GetCursor();
  // The number of statements parsed.
  std::size_t StatementCount() const { return statements_.size(); }

 private:
  // The statement object for the lexer's current statement, parsed.
  std::unique_ptr<TUlvoSQLCommand> ParseStatement();

  std::unique_ptr<TUlvoLexer> lexer_;
  std::vector<std::unique_ptr<TUlvoSQLCommand>> statements_;  // empty slots have run
};

}  // namespace db

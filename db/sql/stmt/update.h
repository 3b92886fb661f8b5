// UPDATE [MEMORY] table [PASSWORD 'p'] SET column = value, ... [WHERE ...]:
// parsed in the constructor, which rewrites the statement's tokens into
// the internal SELECT of the SET columns over the table and WHERE clause.
// The run collects the record ids of that SELECT's rows first and then
// edits each record found by its id, so a change that moves a record in
// the order or out of the result neither skips nor repeats a row.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "db/sql/expr/expression.h"
#include "db/sql/stmt/select.h"
#include "db/sql/stmt/sql_command.h"

namespace db {

class TUlvoSQLUpdate : public TUlvoSQLCommand {
 public:
  // Parses the statement; the cursor stands on UPDATE.
  explicit TUlvoSQLUpdate(TUlvoLexer* lexer);

  // The table, PASSWORD, the SET list, then the internal SELECT.
  void Parse() override;
  // Changes the rows and reports their count to the query (-1 after 2157).
  void Execute(TUlvoDataset& query, bool forCursor) override;

  std::string TableName;                                 // the target table
  std::string Password;                                  // PASSWORD; empty when none
  std::vector<std::string> Columns;                      // the SET columns
  std::vector<std::unique_ptr<TUTblExpression>> Values;  // one expression per SET item
  std::unique_ptr<TUlvoSQLSelect> Select;                // the internal SELECT
};

}  // namespace db

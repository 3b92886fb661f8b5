// INSERT INTO table [(columns)] VALUES (values): parsed in the constructor,
// run as one record appended through a table component on the query's
// database. Values go to the named columns, or to the table's fields in
// order without a column list; both lists must then be equally long.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "db/sql/expr/expression.h"
#include "db/sql/stmt/sql_command.h"

namespace db {

class TUlvoSQLInsert : public TUlvoSQLCommand {
 public:
  // Parses the statement; the cursor stands on INSERT.
  explicit TUlvoSQLInsert(TUlvoLexer* lexer);

  void Parse() override;
  // Appends the record (2158 for an AutoInc value that exists).
  void Execute(TUlvoDataset& query, bool forCursor) override;

  std::string TableName;                                 // the target table
  std::string Password;                                  // PASSWORD; empty when none
  std::vector<std::string> Columns;                      // the column list; empty without one
  std::vector<std::unique_ptr<TUTblExpression>> Values;  // one expression per value
};

}  // namespace db

// INSERT INTO table [(columns)] VALUES (values) or a SELECT: parsed in the
// constructor, run through a table component on the query's database.
// Values go to the named columns, or to the table's fields in order without
// a column list; both lists must then be equally long. The rows of a SELECT
// are first copied into a temporary table, so a SELECT over the target
// reads none of the rows the statement adds.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "db/sql/expr/expression.h"
#include "db/sql/stmt/select.h"
#include "db/sql/stmt/sql_command.h"

namespace db {

class TUlvoSQLInsert : public TUlvoSQLCommand {
 public:
  // Parses the statement; the cursor stands on INSERT.
  explicit TUlvoSQLInsert(TUlvoLexer* lexer);

  // INTO, the table, PASSWORD, the column list and VALUES.
  void Parse() override;
  // Appends the record or the SELECT's rows (2158, 2159 for an AutoInc
  // value that exists).
  void Execute(TUlvoDataset& query, bool forCursor) override;

  std::string TableName;                                 // the target table
  std::string Password;                                  // PASSWORD; empty when none
  std::vector<std::string> Columns;                      // the column list; empty without one
  std::vector<std::unique_ptr<TUTblExpression>> Values;  // one expression per value
  std::unique_ptr<TUlvoSQLSelect> Select;                // INSERT … SELECT's query; none for VALUES

 private:
  // INSERT … SELECT's run (insert_select.cpp).
  void ExecuteSelect(TUlvoDataset& query, bool forCursor);};

}  // namespace db

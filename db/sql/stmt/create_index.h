// CREATE [UNIQUE] INDEX: the index name, the table and the index columns
// with their order and case options, parsed in the constructor; the run
// adds the index through a table component. Failures pass unwrapped.
#pragma once

#include <string>
#include <vector>

#include "db/sql/stmt/sql_command.h"

namespace db {

// One column of CREATE INDEX.
struct TUlvoIndexField {
  std::string Name;             // the column name
  bool Descending = false;      // DESC
  bool CaseInsensitive = false; // NOCASE
};

class TUlvoDDLCreateIndex : public TUlvoSQLCommand {
 public:
  // Parses the statement; the cursor stands on UNIQUE or INDEX.
  explicit TUlvoDDLCreateIndex(TUlvoLexer* lexer);

  // The statement from UNIQUE or INDEX to the closing ")" (2050 after it).
  void Parse() override;
  // Adds the index to the table.
  void Execute(TUlvoDataset& query, bool forCursor) override;

  bool Unique = false;                       // UNIQUE was written
  std::string IndexName;                     // the new index
  std::string TableName;                     // its table
  std::string Password;                      // PASSWORD item; empty when none
  std::vector<TUlvoIndexField> IndexFields;  // the columns in order
};

}  // namespace db

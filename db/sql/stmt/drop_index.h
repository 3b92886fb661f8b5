// DROP INDEX table.index [PASSWORD 'p']: parsed in the constructor; the run
// deletes the index through a table component. Failures pass unwrapped.
#pragma once

#include <string>

#include "db/sql/stmt/sql_command.h"

namespace db {

class TUlvoDDLDropIndex : public TUlvoSQLCommand {
 public:
  // Parses the statement; the cursor stands on INDEX.
  explicit TUlvoDDLDropIndex(TUlvoLexer* lexer);

  // The table, ".", the index name and the PASSWORD item (2061 after it).
  void Parse() override;
  // Deletes the index.
  void Execute(TUlvoDataset& query, bool forCursor) override;

  std::string TableName;  // the table
  std::string IndexName;  // the index to delete
  std::string Password;   // PASSWORD item; empty when none
};

}  // namespace db

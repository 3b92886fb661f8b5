// DELETE FROM table [WHERE ...]: parsed in the constructor by rewriting the
// statement's tokens into SELECT * FROM table [WHERE ...]. The run deletes
// the rows of that SELECT from the last back to the first, so each delete
// takes the end of the visible records instead of shifting them all.
#pragma once

#include <memory>

#include "db/sql/stmt/select.h"
#include "db/sql/stmt/sql_command.h"

namespace db {

class TUlvoSQLDelete : public TUlvoSQLCommand {
 public:
  // Parses the statement; the cursor stands on DELETE.
  explicit TUlvoSQLDelete(TUlvoLexer* lexer);

  // The rewrite and the internal SELECT.
  void Parse() override;
  // Deletes the rows and reports their count to the query.
  void Execute(TUlvoDataset& query, bool forCursor) override;

  std::unique_ptr<TUlvoSQLSelect> Select;  // the internal SELECT
};

}  // namespace db

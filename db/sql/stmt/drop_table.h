// DROP TABLE: the table name and the end check, parsed in the constructor;
// the run deletes the table's files through a table component.
#pragma once

#include "db/sql/stmt/create_table.h"

namespace db {

class TUlvoDDLDropTable : public TUlvoDDLTableManipulation {
 public:
  // Parses the statement; the cursor stands on TABLE.
  explicit TUlvoDDLDropTable(TUlvoLexer* lexer);

  // The table name (2037 when none) and the end check (2015).
  void Parse() override;
  // Deletes the table; any failure becomes 2033 with its message.
  void Execute(TUlvoDataset& query, bool forCursor) override;
};

}  // namespace db

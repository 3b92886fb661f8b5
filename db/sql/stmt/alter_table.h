// ALTER TABLE ADD, DROP or MODIFY: the action, the column items and the
// table options, parsed in the constructor; the run edits the table's
// restructure definitions and rebuilds the table through them.
#pragma once

#include <cstdint>
#include <string>

#include "db/sql/stmt/create_table.h"

namespace db {

class TUlvoDDLAlterTable : public TUlvoDDLTableManipulation {
 public:
  // Parses the statement; the cursor stands on TABLE.
  explicit TUlvoDDLAlterTable(TUlvoLexer* lexer);

  // The table name, the action and the parenthesised item list; a token
  // after the list is left for the script processor (2043).
  void Parse() override;
  // Restructures the table; any failure becomes 2047 with its message.
  void Execute(TUlvoDataset& query, bool forCursor) override;

  std::uint8_t Action = 0;        // 0 ADD, 1 DROP, 2 MODIFY
  std::string NewPassword;        // NEW PASSWORD item
  bool NewPasswordGiven = false;  // NEW PASSWORD was written

 private:
  // The item starting at the current token: an option, NEW PASSWORD or a column.
  void ParseItem();
  // Applies the action to the table's restructure definitions.
  void ChangeDefinitions(TUlvoTable& table) const;
  // Keeps, removes or replaces the primary-key index definition.
  void ChangePrimaryKey(TUlvoTable& table) const;
};

}  // namespace db

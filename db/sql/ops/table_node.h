// TUlvoAOTable: the leaf of the operator tree, a base table opened through
// a TUlvoTable. The node is materialised from the start: its result table
// is the base table, its columns are the table's fields (hidden until
// something selects them), and a select list of plain columns becomes the
// table's projection instead of a copy of its rows.
#pragma once

#include <string>
#include <vector>

#include "db/sql/ops/ao.h"

namespace db {

class TUlvoAOTable : public TUlvoAO {
 public:
  // Opens `tableName` in the database `databaseName` (else the file
  // `databaseFileName`) of the session; an in-memory table whose database
  // the session does not know as in-memory lives in "MEMORY". Any failure
  // to open raises 4.
  TUlvoAOTable(const std::string& tableName, const std::string& alias, const std::string& databaseName,
               const std::string& databaseFileName, const std::string& sessionName, bool inMemory,
               const std::string& password);

  // Qualifiers must name the table or its alias (14 otherwise); a star item
  // keeps every column as it is; otherwise the base select list, and the
  // selected fields become the table's projection under their aliases.
  void SetSelectList(const std::vector<TUTblSelectListItem>& items, bool distinct) override;
};

}  // namespace db

// DROP TABLE. A table another dataset holds open is refused by the access
// layer ("Table is busy"), which arrives wrapped in 2033 like every failure;
// a missing table fails with the error of opening a missing table.
#include "db/sql/stmt/drop_table.h"

#include "db/sql/stmt/statement_table.h"
#include "db/storage/values/tbl_exception.h"
#include "rtl/exceptions.h"

namespace db {

TUlvoDDLDropTable::TUlvoDDLDropTable(TUlvoLexer* lexer) : TUlvoDDLTableManipulation(lexer) {
  ReadToken();
  Parse();
}

void TUlvoDDLDropTable::Parse() {
  ParseTableName(2037);
  if (Token.TokenType != tktNone) RaiseAtToken(2015);
}

void TUlvoDDLDropTable::Execute(TUlvoDataset& query, bool /*forCursor*/) {
  const std::unique_ptr<TUlvoTable> table = MakeStatementTable(query, TableName, InMemory);
  table->SetPassword(Password);
  try {
    CheckPlainTableName(*table);
    if (!table->GetExists()) {
      throw rtl::Exception("TUlvoDataset.OpenTable - table \"" + TableName + "\" does not exist.");
    }
    table->DeleteTable();
  } catch (const std::exception& e) {
    throw UTblException(2033, "", {DDLExceptionText(e)});
  }
}

}  // namespace db

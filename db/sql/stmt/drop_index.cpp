// DROP INDEX: parsing and the run through TUlvoTable::DeleteIndex.
#include "db/sql/stmt/drop_index.h"

#include "db/access/ulvo_table.h"
#include "db/sql/lex/reserved_words.h"
#include "db/sql/stmt/statement_table.h"
#include "db/storage/values/tbl_exception.h"

namespace db {

// Loads the token under the cursor, INDEX, so that Parse can step on from it. A syntax error
// leaves the constructor as an exception, so a constructed statement is fully parsed.
TUlvoDDLDropIndex::TUlvoDDLDropIndex(TUlvoLexer* lexer) : TUlvoSQLCommand(lexer) {
  ReadToken();
  Parse();
}

void TUlvoDDLDropIndex::Parse() {
  NextTokenOrFail(2060);
  if (IsReservedWord(Token, rwMEMORY)) {
    InMemory = true;
    NextTokenOrFail(2161);
  }
  TableName = Token.Text;
  NextTokenOrFail(2063);
  if (Token.TokenType != tktDot) RaiseAtToken(2064, ".");
  NextTokenOrFail(2065);
  IndexName = Token.Text;
  // Plain NextToken, because the statement may end after the index name; the tktNone test below
  // then accepts that end.
  NextToken();
  if (IsReservedWord(Token, rwPASSWORD)) {
    ExpectToken(TokenTypeBit(tktQuotedString), 2066, true);
    Password = Token.Text;
    NextToken();
  }
  if (Token.TokenType != tktNone) RaiseAtToken(2061);
}

void TUlvoDDLDropIndex::Execute(TUlvoDataset& query, bool /*forCursor*/) {
  const std::unique_ptr<TUlvoTable> table = MakeStatementTable(query, TableName, InMemory);
  // The password has to be in place before OpenStatementTable opens the table.
  table->SetPassword(Password);
  OpenStatementTable(*table);
  table->DeleteIndex(IndexName);
  table->Close();
}

}  // namespace db

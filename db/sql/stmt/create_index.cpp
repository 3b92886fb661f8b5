// CREATE [UNIQUE] INDEX: parsing and the run through TUlvoTable::AddIndex,
// whose errors (a missing field, a duplicate name) reach the caller as they are.
#include "db/sql/stmt/create_index.h"

#include "db/access/ulvo_table.h"
#include "db/sql/lex/reserved_words.h"
#include "db/sql/stmt/statement_table.h"
#include "db/storage/values/tbl_exception.h"

namespace db {

namespace {

// Appends `name` to a ";"-separated list.
void IndexAppendName(std::string& list, const std::string& name) {
  // The separator goes in front of every name but the first: A, then B, gives "A;B" with no
  // trailing ";".
  if (!list.empty()) list += ';';
  list += name;
}

}  // namespace

TUlvoDDLCreateIndex::TUlvoDDLCreateIndex(TUlvoLexer* lexer) : TUlvoSQLCommand(lexer) { Parse(); }

// Reads strictly forward, and each ExpectToken names the error for its own place. The table name
// is stored before the bracket is read, because Token is overwritten by each step.
void TUlvoDDLCreateIndex::Parse() {
  if (!ReadToken()) throw UTblException(2051, "", {});
  if (IsReservedWord(Token, rwUNIQUE)) {
    Unique = true;
    ExpectToken(TokenTypeBit(tktReservedWord), 2052, true);
  }
  if (!IsReservedWord(Token, rwINDEX)) RaiseAtToken(2052);
  ExpectToken(kNameOrReservedTokens, 2053, true);
  IndexName = Token.Text;
  ExpectToken(TokenTypeBit(tktReservedWord), 2054, true);
  if (!IsReservedWord(Token, rwON)) RaiseAtToken(2054);
  ExpectToken(kNameOrReservedTokens, 2055, true);
  // MEMORY here is a prefix and not the table's name; the name is the token after it.
  if (IsReservedWord(Token, rwMEMORY)) {
    InMemory = true;
    ExpectToken(kNameOrReservedTokens, 2160, true);
  }
  TableName = Token.Text;
  ExpectToken(TokenTypeBit(tktLeftParenthesis), 2056, true);
  do {
    ExpectToken(kNameOrReservedTokens, 2057, true);
    // The password is written among the columns but adds none to IndexFields.
    if (IsReservedWord(Token, rwPASSWORD)) {
      ExpectToken(TokenTypeBit(tktQuotedString), 2059, true);
      Password = Token.Text;
      ExpectToken(0, -1, true);
      // In a do-while loop, continue jumps to the condition, so a closing bracket after the
      // password still ends the list.
      continue;
    }
    TUlvoIndexField field;
    field.Name = Token.Text;
    // The last word of a pair wins: ASC DESC gives a descending column. A statement that stops
    // before the bracket or comma fails with 2058, which keeps the loop finite.
    do {
      NextTokenOrFail(2058);
      if (IsReservedWord(Token, rwASC)) field.Descending = false;
      if (IsReservedWord(Token, rwDESC)) field.Descending = true;
      if (IsReservedWord(Token, rwCASE)) field.CaseInsensitive = false;
      if (IsReservedWord(Token, rwNOCASE)) field.CaseInsensitive = true;
    } while (Token.TokenType != tktRightParenthesis && Token.TokenType != tktComma);
    IndexFields.push_back(field);
  } while (Token.TokenType != tktRightParenthesis);
  if (NextToken()) RaiseAtToken(2050);
}

void TUlvoDDLCreateIndex::Execute(TUlvoDataset& query, bool /*forCursor*/) {
  const std::unique_ptr<TUlvoTable> table = MakeStatementTable(query, TableName, InMemory);
  table->SetPassword(Password);
  OpenStatementTable(*table);
  // One column can appear in up to three lists. For (A DESC, B NOCASE) they become fields "A;B",
  // descending "A" and case-insensitive "B".
  std::string fields;
  std::string caseInsensitive;
  std::string descending;
  for (const TUlvoIndexField& field : IndexFields) {
    IndexAppendName(fields, field.Name);
    if (field.CaseInsensitive) IndexAppendName(caseInsensitive, field.Name);
    if (field.Descending) IndexAppendName(descending, field.Name);
  }
  ds::TIndexOptions options;
  if (Unique) options.Include(ds::ixUnique);
  table->AddIndex(IndexName, fields, caseInsensitive, descending, options);
  table->Close();
}

}  // namespace db

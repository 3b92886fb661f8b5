// The INTO clause of a SELECT. The target's database file or folder and
// table come only from the SQL text: a parameter value names neither.
#include "db/sql/lex/reserved_words.h"
#include "db/sql/stmt/select.h"

namespace db {

void TUlvoSQLSelect::ParseInto() {
  ExpectToken(kNameOrReservedTokens, 1012, true);
  if (Token.FromParam) RaiseAtToken(1012);
  if (IsReservedWord(Token, rwMEMORY)) {
    InMemory = true;
    ExpectToken(kNameOrReservedTokens, 1012, true);
    if (Token.FromParam) RaiseAtToken(1012);
  }
  IntoTableName = Token.Text;
  if (NextToken() && Token.TokenType == tktDot) {
    IntoFileName = IntoTableName;
    ExpectToken(kNameTokens, 1012, true);
    if (Token.FromParam) RaiseAtToken(1012);
    IntoTableName = Token.Text;
    NextToken();
  }
}

}  // namespace db

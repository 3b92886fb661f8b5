// Token copies: the parameter value is duplicated with Assign.
#include "db/sql/lex/token.h"

namespace db {

// Written out by hand because the move-only ParamValue rules out a default copy. A field added to
// TToken must be added here and in operator=, or copies silently keep its default.
TToken::TToken(const TToken& other)
    : TokenType(other.TokenType),
      ReservedWord(other.ReservedWord),
      Text(other.Text),
      WideText(other.WideText),
      Line(other.Line),
      Column(other.Column),
      FromParam(other.FromParam) {
  Assign(other.ParamValue, ParamValue);
}

TToken& TToken::operator=(const TToken& other) {
  // Self-assignment is skipped, so Assign never gets one value as both source and target.
  if (this != &other) {
    TokenType = other.TokenType;
    ReservedWord = other.ReservedWord;
    Text = other.Text;
    WideText = other.WideText;
    Line = other.Line;
    Column = other.Column;
    FromParam = other.FromParam;
    Assign(other.ParamValue, ParamValue);
  }
  return *this;
}

}  // namespace db

// Token operations of TUlvoParser.
#include "db/sql/expr/parser.h"

#include "db/storage/values/tbl_exception.h"

namespace db {

namespace {

// Keeps the parser's Token in step with the lexer's cursor and turns a missing or unwanted token
// into an engine error. A read goes through a local token, so a failed one changes nothing but the
// type, to tktNone, and an error raised afterwards still carries the text, line and column of the
// last token read. NextTokenOrFail and ExpectToken both build on NextToken.
constexpr std::string_view kUnexpectedEnd = "Unexpected end of SQL command found at line %d";

}  // namespace

bool TUlvoParser::ReadToken() {
  TToken token;
  if (Lexer != nullptr && Lexer->CurrentToken(token)) {
    Token = std::move(token);
    return true;
  }
  Token.TokenType = tktNone;
  return false;
}

bool TUlvoParser::NextToken() {
  TToken token;
  if (Lexer != nullptr && Lexer->NextToken(token)) {
    Token = std::move(token);
    return true;
  }
  Token.TokenType = tktNone;
  return false;
}

void TUlvoParser::NextTokenOrFail(std::int32_t code) {
  if (NextToken()) return;
  // This message takes the line alone, while RaiseAtToken passes text, line and column, so the
  // code is recognised by its message text.
  if (EngineErrorMessage(code) == kUnexpectedEnd) throw UTblException(code, "", {std::int64_t{Token.Line}});
  RaiseAtToken(code);
}

bool TUlvoParser::ExpectToken(TTokenTypeSet types, std::int32_t code, bool raise) {
  if (!NextToken()) {
    if (raise) throw UTblException(1008, "", {std::int64_t{Token.Line}});
    return false;
  }
  if (types != 0 && code != -1 && (types & TokenTypeBit(Token.TokenType)) == 0) {
    if (raise) RaiseAtToken(code);
    return false;
  }
  return true;
}

void TUlvoParser::RaiseAtToken(std::int32_t code) const {
  throw UTblException(code, "", {Token.Text, std::int64_t{Token.Line}, std::int64_t{Token.Column}});
}

void TUlvoParser::RaiseAtToken(std::int32_t code, const std::string& first) const {
  throw UTblException(code, "", {first, Token.Text, std::int64_t{Token.Line}, std::int64_t{Token.Column}});
}

void TUlvoParser::RaiseArgumentExpected(std::int32_t code, const std::string& name) const {
  throw UTblException(code, "", {name, std::int64_t{Token.Line}, std::int64_t{Token.Column}});
}

}  // namespace db

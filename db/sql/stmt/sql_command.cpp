// The base statement: runs nothing and yields no rows.
#include "db/sql/stmt/sql_command.h"

#include "rtl/exceptions.h"
#include "rtl/str_to_num.h"

namespace db {

// Gives the base statement its do-nothing defaults and holds two token helpers for statement
// parsers.
void TUlvoSQLCommand::Execute(TUlvoDataset& /*query*/, bool /*forCursor*/) {}

TUlvoDataset* TUlvoSQLCommand::GetResultTable() { return nullptr; }

// Quoted and bracketed tokens never match, whatever their text.
bool TokenIs(const TUlvoParser& parser, const char* text) {
  return parser.Token.TokenType != tktNone && parser.Token.TokenType != tktQuotedString &&
         parser.Token.TokenType != tktBracketedString && parser.Token.Text == text;
}

std::int32_t TokenInteger(const TToken& token) {
  std::int32_t value = 0;
  // A bound integer parameter is read from its value, not from its text.
  if (token.FromParam && token.ParamValue.FieldType == ftInteger && !token.ParamValue.IsNull) {
    return AsInteger(token.ParamValue);
  }
  // The character check limits the text to signs and decimal digits.
  if (!rtl::TryStrToInt(token.Text, value) || token.Text.find_first_not_of("+-0123456789") != std::string::npos) {
    throw rtl::InvalidInteger(token.Text);
  }
  return value;
}

}  // namespace db

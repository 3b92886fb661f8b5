// Test support of the SQL engine: tokens and whole lexer outputs as one line
// of text, so tables of cases can state the expected tokens. A token reads
// "Type[text]" (reserved words "Reserved<id>[text]"), optionally followed by
// "@line:column", and a substituted parameter by "{<value as DumpParamValue gives it>}";
// tokens are separated by blanks and statements by " ; ".
#pragma once

#include <string>

#include "db/sql/lex/lexer.h"
#include "db/sql/lex/token.h"
#include "db/storage/support/engine_fixture.h"

namespace db::testing {

// The type's short name: None, String, Quoted, Bracketed, Int, Float,
// Reserved, Param, LParen, RParen, Comma, Dot.
inline std::string TokenTypeName(TTokenType type) {
  static const char* const names[] = {"None",     "String", "Quoted", "Bracketed", "Int",    "Float",
                                      "Reserved", "Param",  "LParen", "RParen",    "Comma", "Dot"};
  return type <= tktDot ? names[type] : "Type" + std::to_string(static_cast<int>(type));
}

// A parameter value as Show gives it; a BLOB shows its bytes, a null its type.
inline std::string DumpParamValue(const TTypedValue& value) {
  if (value.IsNull) return "null " + (value.FieldType == ftBlob ? std::string("BLOB") : FieldTypeName(value.FieldType));
  if (value.FieldType == ftBlob && !value.IsNull) {
    return "Blob " + std::string(reinterpret_cast<const char*>(value.Data), static_cast<std::size_t>(value.Size));
  }
  return Show(value);
}

// One token; with `positions` its line and column, always the parameter value.
inline std::string DumpToken(const TToken& token, bool positions = false) {
  std::string text = TokenTypeName(token.TokenType);
  if (token.TokenType == tktReservedWord || token.ReservedWord != kReservedWordCount) {
    text += std::to_string(token.ReservedWord);
  }
  text += "[" + token.Text + "]";
  if (positions) text += "@" + std::to_string(token.Line) + ":" + std::to_string(token.Column);
  if (token.FromParam) text += "{" + DumpParamValue(token.ParamValue) + "}";
  return text;
}

// Every token of one statement.
inline std::string DumpCommand(const TSQLCommand& command, bool positions = false) {
  std::string text;
  for (const TToken& token : command.Tokens) {
    if (!text.empty()) text += " ";
    text += DumpToken(token, positions);
  }
  return text;
}

// Every statement of a lexer.
inline std::string DumpLexer(const TUlvoLexer& lexer, bool positions = false) {
  std::string text;
  for (std::int32_t i = 0; i < lexer.CommandCount(); ++i) {
    if (i > 0) text += " ; ";
    text += DumpCommand(lexer.Command(i), positions);
  }
  return text;
}

// The tokens of `sql` (no parameter list), or the error: "#<code> <message>"
// for an engine error, the class name and message for the run-time library's.
inline std::string LexDump(const std::string& sql, bool positions = false, const ds::TParams* params = nullptr) {
  try {
    return DumpLexer(TUlvoLexer(sql, params), positions);
  } catch (const UTblException& e) {
    const std::string& message = e.Message();
    return "#" + std::to_string(e.NativeError()) + " " + message.substr(0, message.find(" - Native error: "));
  } catch (const rtl::Exception& e) {
    return std::string("error ") + e.what();
  }
}

}  // namespace db::testing

// The lexer's output: token types with their fixed ordinals, one token with
// its position and, for a substituted parameter, the parameter's own value,
// and one statement's token array with the parsers' shared cursor.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "db/storage/values/typed_value.h"

namespace db {

// Token types; the ordinals are fixed.
enum TTokenType : std::uint8_t {
  tktNone = 0,             // no token: the cursor stands beyond the statement
  tktString = 1,           // a word (identifier, non-reserved keyword) or an operator
  tktQuotedString = 2,     // quoted text without the quotes; also a string-like parameter
  tktBracketedString = 3,  // a name in square brackets, without the brackets
  tktInt = 4,              // an integer (hexadecimal ones hold their decimal text)
  tktFloat = 5,            // a number with a decimal point or an exponent
  tktReservedWord = 6,     // a reserved word; ReservedWord holds its id
  tktParam = 7,            // a parameter reference left unsubstituted (no parameter list)
  tktLeftParenthesis = 8,  // "("
  tktRightParenthesis = 9, // ")"
  tktComma = 10,           // ","
  tktDot = 11,             // "."
};

// The number of reserved words; as a reserved-word id it means "none" (in a
// token) or "any" (for IsReservedWord).
inline constexpr std::uint16_t kReservedWordCount = 272;

// One token. Copies duplicate the parameter value (TTypedValue is move-only).
struct TToken {
  TToken() = default;
  TToken(const TToken& other);
  TToken& operator=(const TToken& other);
  TToken(TToken&&) noexcept = default;
  TToken& operator=(TToken&&) noexcept = default;
  ~TToken() = default;

  TTokenType TokenType = tktNone;
  std::uint16_t ReservedWord = kReservedWordCount;  // reserved-word id; kReservedWordCount: none
  std::string Text;         // quoted tokens without quotes; parameters: the value's text
  std::u16string WideText;  // the value of a WideString parameter; empty otherwise
  std::int32_t Line = 0;    // line of the first character (an opening quote), from 1
  std::int32_t Column = 0;  // column of the first character, from 1
  bool FromParam = false;   // the token is a substituted parameter value
  TTypedValue ParamValue;   // that value in its own type (null when not FromParam)
};

// One statement: its tokens in text order and the token cursor.
struct TSQLCommand {
  std::vector<TToken> Tokens;
  std::int32_t Count = 0;     // the number of tokens
  std::int32_t Position = 0;  // index of the current token
};

}  // namespace db

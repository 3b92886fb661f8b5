// Lexer of the Pascal dialect: turns Windows-1252 source into tokens with
// their line and column (a byte per column, both from 1). Keywords are
// recognised ignoring ASCII case; identifiers keep their spelling. Bad
// input (stray control bytes, unterminated strings or comments, integers
// beyond 64 bits) raises EScriptCompileError at its position.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace script {

enum class Tok : std::uint8_t {
  End, Ident, Int, Float, String,
  // symbols
  Plus, Minus, Star, Slash, Eq, Ne, Lt, Gt, Le, Ge, LParen, RParen, LBracket, RBracket,
  Comma, Semi, Colon, Dot, DotDot, Assign, Caret, At,
  // keywords
  KwAnd, KwArray, KwBegin, KwCase, KwConst, KwDiv, KwDo, KwDownto, KwElse, KwEnd, KwExcept,
  KwFinally, KwFor, KwFunction, KwIf, KwIn, KwMod, KwNil, KwNot, KwOf, KwOr, KwProcedure,
  KwProgram, KwRaise, KwRepeat, KwShl, KwShr, KwThen, KwTo, KwTry, KwType, KwUntil, KwUses,
  KwVar, KwWhile, KwWith, KwXor,
  // reserved words of constructs the dialect does not have
  KwUnsupported,
};

struct Token {
  Tok kind = Tok::End;
  int line = 1;
  int col = 1;
  std::string text;        // identifier spelling, string value, or the source of the token
  std::int64_t intValue = 0;
  double floatValue = 0;
  bool quoted = false;     // an identifier written as "name"
};

std::vector<Token> Tokenize(std::string_view source);
// Readable name of a token kind for error messages ("'begin'", "identifier").
std::string TokName(Tok kind);

}  // namespace script

// The cutter keeps the little lexer state that decides where ";" counts:
// inside quotes or brackets (a doubled closing character stays inside),
// inside a comment, and whether a word is open (a quote then extends it).
#include "db/sql/lex/script_split.h"

namespace db {

namespace {

bool IsSplitBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool IsSplitDigit(char c) { return c >= '0' && c <= '9'; }

// Characters that make a complete token of their own or close the open one.
bool ClosesWord(char c) {
  switch (c) {
    case '(': case ')': case ',': case '!': case '~': case '=': case '*': case '/':
    case '<': case '>': case '|':
      return true;
    default:
      return false;
  }
}

}  // namespace

std::vector<TScriptPiece> SplitSQLScript(std::string_view script) {
  std::vector<TScriptPiece> pieces;
  std::size_t start = 0;
  bool hasToken = false;  // the current piece holds more than blanks and comments
  bool inWord = false;    // a word or number token is open
  bool wordIsNumber = false;
  char previous = ' ';
  std::size_t pos = 0;
  const std::size_t size = script.size();
  auto endPiece = [&](std::size_t end) {
    if (hasToken) pieces.push_back({start, end});
    start = end + 1;
    hasToken = false;
    inWord = false;
  };
  while (pos < size) {
    const char c = script[pos];
    const bool nextDash = pos + 1 < size && script[pos + 1] == '-';
    const bool nextStar = pos + 1 < size && script[pos + 1] == '*';
    if (c == ';') {
      endPiece(pos);
      ++pos;
    } else if (c == '-' && nextDash) {
      inWord = false;
      while (pos < size && script[pos] != '\n') ++pos;
    } else if (c == '/' && nextStar) {
      inWord = false;
      pos += 2;
      while (pos < size && !(script[pos] == '*' && pos + 1 < size && script[pos + 1] == '/')) ++pos;
      pos = pos < size ? pos + 2 : size;
    } else if (IsSplitBlank(c)) {
      inWord = false;
      ++pos;
    } else if (!inWord && (c == '\'' || c == '"' || c == '[')) {
      hasToken = true;
      const char closing = c == '[' ? ']' : c;
      ++pos;
      while (pos < size) {
        if (script[pos] != closing) {
          ++pos;
        } else if (pos + 1 < size && script[pos + 1] == closing) {
          pos += 2;
        } else {
          ++pos;
          break;
        }
      }
      inWord = false;
    } else {
      hasToken = true;
      if (ClosesWord(c)) {
        inWord = false;
      } else if (c == '+' || c == '-') {
        // A sign inside a number's exponent extends the number.
        inWord = inWord && wordIsNumber && (previous == 'e' || previous == 'E');
      } else if (!inWord || c == ':') {
        inWord = true;
        wordIsNumber = IsSplitDigit(c) || c == '$' || c == '.';
      }
      ++pos;
    }
    previous = pos > 0 ? script[pos - 1] : ' ';
  }
  endPiece(size);
  return pieces;
}

std::string PieceText(std::string_view script, const TScriptPiece& piece) {
  std::string text(script.substr(0, piece.End));
  for (std::size_t i = 0; i < piece.Start && i < text.size(); ++i) {
    if (text[i] != '\n' && text[i] != '\r') text[i] = ' ';
  }
  return text;
}

}  // namespace db

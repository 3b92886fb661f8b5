// The mask is read once into a list of tokens (so a bad mask fails before
// any matching), then matched by the usual two-index walk that remembers the
// last '*' and retries from there: no recursion, O(name * mask) at worst,
// and no read beyond either text.
#include "rtl/masks.h"

#include <bitset>
#include <vector>

#include "rtl/ansi_case.h"

namespace rtl {

namespace {

struct Token {
  enum Kind { Literal, AnyChar, AnyRun, Set } kind = Literal;
  char ch = 0;               // Literal: upper-case character
  std::bitset<256> members;  // Set: accepted bytes, closed under case mapping
};

std::size_t Byte(char c) { return static_cast<unsigned char>(c); }

// Reads "[...]" from mask[i] ('[') on; returns the index after the ']'.
std::size_t ReadSet(std::string_view mask, std::size_t i, Token& t) {
  t.kind = Token::Set;
  ++i;
  bool negate = false;
  if (i < mask.size() && mask[i] == '!') {
    negate = true;
    ++i;
  }
  while (i < mask.size() && mask[i] != ']') {
    const char lo = mask[i];
    if (i + 2 < mask.size() && mask[i + 1] == '-' && mask[i + 2] != ']') {
      for (std::size_t b = Byte(lo); b <= Byte(mask[i + 2]); ++b) t.members.set(b);
      i += 3;
    } else {
      t.members.set(Byte(lo));
      ++i;
    }
  }
  if (i >= mask.size()) throw EMaskException(SInvalidMask);
  std::bitset<256> folded = t.members;
  for (std::size_t b = 0; b < 256; ++b) {
    if (!t.members.test(b)) continue;
    folded.set(Byte(AnsiUpCase(static_cast<char>(b))));
    folded.set(Byte(AnsiLoCase(static_cast<char>(b))));
  }
  t.members = negate ? ~folded : folded;
  return i + 1;
}

std::vector<Token> Parse(std::string_view mask) {
  std::vector<Token> tokens;
  std::size_t i = 0;
  while (i < mask.size()) {
    Token t;
    const char c = mask[i];
    if (c == '*') {
      t.kind = Token::AnyRun;
      ++i;
    } else if (c == '?') {
      t.kind = Token::AnyChar;
      ++i;
    } else if (c == '[') {
      i = ReadSet(mask, i, t);
    } else {
      t.ch = AnsiUpCase(c);
      ++i;
    }
    tokens.push_back(t);
  }
  return tokens;
}

bool MatchesOne(const Token& t, char c) {
  switch (t.kind) {
    case Token::Literal: return AnsiUpCase(c) == t.ch;
    case Token::AnyChar: return true;
    case Token::Set: return t.members.test(Byte(c));
    case Token::AnyRun: break;
  }
  return false;
}

}  // namespace

bool MatchesMask(std::string_view name, std::string_view mask) {
  const std::vector<Token> tokens = Parse(mask);
  constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  std::size_t n = 0;             // next character of name
  std::size_t t = 0;             // next token
  std::size_t starToken = kNone; // token after the last '*'
  std::size_t starName = 0;      // where that '*' run ends so far
  while (n < name.size()) {
    if (t < tokens.size() && tokens[t].kind == Token::AnyRun) {
      starToken = ++t;
      starName = n;
    } else if (t < tokens.size() && MatchesOne(tokens[t], name[n])) {
      ++t;
      ++n;
    } else if (starToken != kNone) {
      t = starToken;
      n = ++starName;
    } else {
      return false;
    }
  }
  while (t < tokens.size() && tokens[t].kind == Token::AnyRun) ++t;
  return t == tokens.size();
}

}  // namespace rtl

// Lexer. One pass over the bytes; a UTF-8 byte order mark at the start is
// skipped. Numbers are read without the C locale (from_chars).
#include "script/lexer.h"

#include <array>
#include <charconv>
#include <cmath>
#include <utility>

#include "rtl/strutils.h"
#include "script/errors.h"

namespace script {

namespace {

// Turns source bytes into a token vector in one forward pass. Run skips blanks and comments, notes
// the position, and lets Scan pick a scanner by the first byte; that scanner fills in the token
// and moves pos_ past it. All scanners share pos_, line_ and lineStart_, from which error
// positions are also computed. Bad input throws at once, so a caller gets either a full list
// closed by an End token or no list. The keyword table serves both directions: words to kinds
// while scanning, and kinds back to words for messages.
struct Keyword {
  const char* name;
  Tok kind;
};

// Names must be in lower case, because ScanIdent lowers the identifier before comparing.
constexpr Keyword kKeywords[] = {
    {"and", Tok::KwAnd},         {"array", Tok::KwArray},     {"begin", Tok::KwBegin},
    {"case", Tok::KwCase},       {"const", Tok::KwConst},     {"div", Tok::KwDiv},
    {"do", Tok::KwDo},           {"downto", Tok::KwDownto},   {"else", Tok::KwElse},
    {"end", Tok::KwEnd},         {"except", Tok::KwExcept},   {"finally", Tok::KwFinally},
    {"for", Tok::KwFor},         {"function", Tok::KwFunction}, {"if", Tok::KwIf},
    {"in", Tok::KwIn},           {"mod", Tok::KwMod},         {"nil", Tok::KwNil},
    {"not", Tok::KwNot},         {"of", Tok::KwOf},           {"or", Tok::KwOr},
    {"procedure", Tok::KwProcedure}, {"program", Tok::KwProgram}, {"raise", Tok::KwRaise},
    {"repeat", Tok::KwRepeat},   {"shl", Tok::KwShl},         {"shr", Tok::KwShr},
    {"then", Tok::KwThen},       {"to", Tok::KwTo},           {"try", Tok::KwTry},
    {"type", Tok::KwType},       {"until", Tok::KwUntil},     {"uses", Tok::KwUses},
    {"var", Tok::KwVar},         {"while", Tok::KwWhile},     {"with", Tok::KwWith},
    {"xor", Tok::KwXor},
    // Constructs the dialect leaves out; the parser names them in its error.
    {"record", Tok::KwUnsupported}, {"set", Tok::KwUnsupported}, {"class", Tok::KwUnsupported},
    {"goto", Tok::KwUnsupported},   {"label", Tok::KwUnsupported}, {"unit", Tok::KwUnsupported},
    {"interface", Tok::KwUnsupported}, {"implementation", Tok::KwUnsupported},
    {"is", Tok::KwUnsupported},     {"as", Tok::KwUnsupported}, {"object", Tok::KwUnsupported},
    {"packed", Tok::KwUnsupported}, {"file", Tok::KwUnsupported}, {"inherited", Tok::KwUnsupported},
    {"constructor", Tok::KwUnsupported}, {"destructor", Tok::KwUnsupported},
};

bool IsIdentStart(char c) { return rtl::IsAsciiLetter(c) || c == '_'; }
bool IsIdentChar(char c) { return IsIdentStart(c) || rtl::IsDigit(c); }
bool IsHexDigit(char c) {
  return rtl::IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Holds only a view, so the source must outlive Run; the tokens own copies of their text. Each
// scanner must consume at least one byte or throw, otherwise Run would never end.
class Lexer {
 public:
  explicit Lexer(std::string_view src) : src_(src) {
    if (src_.substr(0, 3) == "\xEF\xBB\xBF") pos_ = 3;
  }

  // Empty or blank source gives a single End token. Its position is where the input stopped, which
  // lets a parser report a missing token there.
  std::vector<Token> Run() {
    std::vector<Token> out;
    for (;;) {
      SkipBlanks();
      Token t;
      t.line = line_;
      t.col = Col();
      if (pos_ >= src_.size()) {
        t.kind = Tok::End;
        out.push_back(std::move(t));
        return out;
      }
      Scan(t);
      out.push_back(std::move(t));
    }
  }

 private:
  [[noreturn]] void Fail(const std::string& msg, int line, int col) {
    throw EScriptCompileError(msg, line, col);
  }
  int Col() const { return static_cast<int>(pos_ - lineStart_) + 1; }
  // Gives '\0' past the end, so looking ahead needs no bounds check. A NUL byte in the source
  // looks the same; AtEnd tells the two apart.
  char Peek(std::size_t ahead = 0) const {
    return pos_ + ahead < src_.size() ? src_[pos_ + ahead] : '\0';
  }
  bool AtEnd(std::size_t ahead = 0) const { return pos_ + ahead >= src_.size(); }
  // Call it only after pos_ has passed the line end, since lineStart_ must be the first byte of
  // the new line for Col to start at 1.
  void NewLine() {
    ++line_;
    lineStart_ = pos_;
  }
  // Advances over one byte, counting lines (CR LF, LF or CR end a line).
  void Step() {
    const char c = src_[pos_++];
    // In a CR LF pair the CR is passed over and the LF counts, so the pair is one line end; a CR
    // on its own counts by itself.
    if (c == '\n' || (c == '\r' && Peek() != '\n')) NewLine();
  }

  void SkipBlanks() {
    // Line ends must go through Step to be counted. The // branch may advance pos_ directly
    // because it stops before the CR or LF, which the next round hands to Step.
    while (!AtEnd()) {
      const char c = Peek();
      if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f') {
        Step();
      } else if (c == '/' && Peek(1) == '/') {
        while (!AtEnd() && Peek() != '\n' && Peek() != '\r') ++pos_;
      } else if (c == '{') {
        SkipComment("}");
      } else if (c == '(' && Peek(1) == '*') {
        SkipComment("*)");
      } else {
        return;
      }
    }
  }

  // The opening position is saved first, so an unterminated comment is reported where it began and
  // not at the end of the source. The opener is skipped whole, so the star in "(*)" can't also
  // serve as part of the closer. Comments don't nest: the first matching closer ends them.
  void SkipComment(std::string_view close) {
    const int line = line_, col = Col();
    pos_ += close.size();  // "{" or "(*"
    while (!AtEnd()) {
      if (src_.substr(pos_, close.size()) == close) {
        pos_ += close.size();
        return;
      }
      Step();
    }
    Fail("Unterminated comment", line, col);
  }

  void Scan(Token& t) {
    const char c = Peek();
    if (IsIdentStart(c)) return ScanIdent(t);
    // A '$' without a hex digit behind it falls through to ScanSymbol and is rejected there as an
    // illegal character.
    if (rtl::IsDigit(c) || (c == '$' && IsHexDigit(Peek(1)))) return ScanNumber(t);
    if (c == '\'' || c == '#') return ScanString(t);
    ScanSymbol(t);
  }

  void ScanIdent(Token& t) {
    const std::size_t start = pos_;
    while (!AtEnd() && IsIdentChar(Peek())) ++pos_;
    t.text = std::string(src_.substr(start, pos_ - start));
    t.kind = Tok::Ident;
    // 14 is the length of "implementation", the longest keyword; longer identifiers skip the
    // search. Raise it if a longer keyword is added.
    if (t.text.size() <= 14) {
      const std::string lower = rtl::LowerCase(t.text);
      for (const Keyword& k : kKeywords) {
        if (lower == k.name) {
          t.kind = k.kind;
          break;
        }
      }
    }
  }

  void ScanNumber(Token& t) {
    const std::size_t start = pos_;
    if (Peek() == '$') {
      ++pos_;
      std::uint64_t v = 0;
      int digits = 0;
      while (!AtEnd() && IsHexDigit(Peek())) {
        const char h = Peek();
        const int d = rtl::IsDigit(h) ? h - '0' : (rtl::UpCase(h) - 'A' + 10);
        // Counts significant digits only, so leading zeros are free: in $00FF the zeros leave
        // digits at 0, the first F sets it to 1 and the second makes it 2. A 17th digit fails
        // before the shift could drop high bits.
        if (v != 0) ++digits;
        if (v == 0 && d != 0) digits = 1;
        if (digits > 16) Fail("Integer constant too large", t.line, t.col);
        v = (v << 4) | static_cast<std::uint64_t>(d);
        ++pos_;
      }
      t.kind = Tok::Int;
      // All 64 bits may be used, so $FFFFFFFFFFFFFFFF becomes -1.
      t.intValue = static_cast<std::int64_t>(v);
      t.text = std::string(src_.substr(start, pos_ - start));
      return;
    }
    while (!AtEnd() && rtl::IsDigit(Peek())) ++pos_;
    bool isFloat = false;
    // The dot belongs to the number only if a digit follows, so 1..5 yields 1, '..' and 5.
    if (Peek() == '.' && rtl::IsDigit(Peek(1))) {
      isFloat = true;
      ++pos_;
      while (!AtEnd() && rtl::IsDigit(Peek())) ++pos_;
    }
    // Without a digit after the e, or after its sign, the e is left for the next token: 2e gives
    // the number 2 and the identifier e.
    if ((Peek() == 'e' || Peek() == 'E') &&
        (rtl::IsDigit(Peek(1)) || ((Peek(1) == '+' || Peek(1) == '-') && rtl::IsDigit(Peek(2))))) {
      isFloat = true;
      // Skips the e plus either the sign or the first exponent digit; the condition above
      // guarantees that both bytes exist.
      pos_ += 2;
      while (!AtEnd() && rtl::IsDigit(Peek())) ++pos_;
    }
    t.text = std::string(src_.substr(start, pos_ - start));
    const char* first = t.text.data();
    const char* last = first + t.text.size();
    if (isFloat) {
      t.kind = Tok::Float;
      const auto r = std::from_chars(first, last, t.floatValue);
      if (r.ec != std::errc() || !std::isfinite(t.floatValue)) {
        Fail("Floating-point constant out of range", t.line, t.col);
      }
    } else {
      t.kind = Tok::Int;
      const auto r = std::from_chars(first, last, t.intValue);
      // A minus sign is a token of its own, so the largest decimal literal is 9223372036854775807.
      if (r.ec != std::errc()) Fail("Integer constant too large", t.line, t.col);
    }
  }

  // Quoted parts and character codes that touch form one token: 'a'#13#10'b' is a single string of
  // four bytes. Any other byte, even a blank, ends it.
  void ScanString(Token& t) {
    t.kind = Tok::String;
    std::string value;
    for (;;) {
      if (Peek() == '\'') {
        const int line = line_, col = Col();
        ++pos_;
        for (;;) {
          if (AtEnd() || Peek() == '\n' || Peek() == '\r') Fail("Unterminated string", line, col);
          if (Peek() == '\'') {
            // A doubled quote stands for one quote and the string goes on, so 'It''s' has the
            // value It's.
            if (Peek(1) == '\'') {
              value += '\'';
              pos_ += 2;
              continue;
            }
            ++pos_;
            break;
          }
          value += Peek();
          ++pos_;
        }
      } else if (Peek() == '#') {
        const int col = Col();
        ++pos_;
        std::uint32_t code = 0;
        bool any = false;
        if (Peek() == '$') {
          ++pos_;
          while (!AtEnd() && IsHexDigit(Peek())) {
            const char h = Peek();
            code = code * 16 + static_cast<std::uint32_t>(rtl::IsDigit(h) ? h - '0' : rtl::UpCase(h) - 'A' + 10);
            // Tested after each digit, so code never exceeds 255 when the next digit multiplies it
            // and can't overflow, however many digits follow.
            if (code > 255) Fail("Character code out of range", line_, col);
            any = true;
            ++pos_;
          }
        } else {
          while (!AtEnd() && rtl::IsDigit(Peek())) {
            code = code * 10 + static_cast<std::uint32_t>(Peek() - '0');
            if (code > 255) Fail("Character code out of range", line_, col);
            any = true;
            ++pos_;
          }
        }
        if (!any) Fail("Character code expected", line_, col);
        value += static_cast<char>(code);
      } else {
        break;
      }
    }
    t.text = std::move(value);
  }

  // Longer symbols are tried before their one-byte prefixes, so ':=' doesn't become ':' and '='.
  // At the end of the source n is '\0', which matches no second byte.
  void ScanSymbol(Token& t) {
    const char c = Peek();
    const char n = Peek(1);
    auto two = [&](Tok k) {
      t.kind = k;
      pos_ += 2;
    };
    auto one = [&](Tok k) {
      t.kind = k;
      pos_ += 1;
    };
    switch (c) {
      case '+': return one(Tok::Plus);
      case '-': return one(Tok::Minus);
      case '*': return one(Tok::Star);
      case '/': return one(Tok::Slash);
      case '=': return one(Tok::Eq);
      case '<':
        if (n == '>') return two(Tok::Ne);
        if (n == '=') return two(Tok::Le);
        return one(Tok::Lt);
      case '>':
        if (n == '=') return two(Tok::Ge);
        return one(Tok::Gt);
      case '(': return one(Tok::LParen);
      case ')': return one(Tok::RParen);
      case '[': return one(Tok::LBracket);
      case ']': return one(Tok::RBracket);
      case ',': return one(Tok::Comma);
      case ';': return one(Tok::Semi);
      case ':':
        if (n == '=') return two(Tok::Assign);
        return one(Tok::Colon);
      case '.':
        if (n == '.') return two(Tok::DotDot);
        return one(Tok::Dot);
      case '^': return one(Tok::Caret);
      case '@': return one(Tok::At);
      case '"': {
        // Quoted names ("Field") as expression evaluation uses them.
        const int line = line_, col = Col();
        ++pos_;
        const std::size_t start = pos_;
        while (!AtEnd() && Peek() != '"' && Peek() != '\n' && Peek() != '\r') ++pos_;
        if (Peek() != '"') Fail("Unterminated string", line, col);
        t.kind = Tok::Ident;
        // No keyword search is made here, so "begin" in double quotes remains an identifier.
        t.quoted = true;
        t.text = std::string(src_.substr(start, pos_ - start));
        ++pos_;
        return;
      }
      default: break;
    }
    const unsigned char u = static_cast<unsigned char>(c);
    // Bytes outside printable ASCII are shown by number, for example '#228', which keeps the
    // message readable in any code page.
    std::string shown = (u < 32 || u >= 127) ? "#" + std::to_string(u) : std::string(1, c);
    Fail("Illegal character '" + shown + "'", line_, Col());
  }

  std::string_view src_;
  std::size_t pos_ = 0;
  std::size_t lineStart_ = 0;
  int line_ = 1;
};

}  // namespace

std::vector<Token> Tokenize(std::string_view source) { return Lexer(source).Run(); }

std::string TokName(Tok kind) {
  switch (kind) {
    case Tok::End: return "end of source";
    case Tok::Ident: return "identifier";
    case Tok::Int:
    case Tok::Float: return "number";
    case Tok::String: return "string";
    case Tok::Plus: return "'+'";
    case Tok::Minus: return "'-'";
    case Tok::Star: return "'*'";
    case Tok::Slash: return "'/'";
    case Tok::Eq: return "'='";
    case Tok::Ne: return "'<>'";
    case Tok::Lt: return "'<'";
    case Tok::Gt: return "'>'";
    case Tok::Le: return "'<='";
    case Tok::Ge: return "'>='";
    case Tok::LParen: return "'('";
    case Tok::RParen: return "')'";
    case Tok::LBracket: return "'['";
    case Tok::RBracket: return "']'";
    case Tok::Comma: return "','";
    case Tok::Semi: return "';'";
    case Tok::Colon: return "':'";
    case Tok::Dot: return "'.'";
    case Tok::DotDot: return "'..'";
    case Tok::Assign: return "':='";
    case Tok::Caret: return "'^'";
    case Tok::At: return "'@'";
    default: break;
  }
  for (const Keyword& k : kKeywords) {
    // Many words share KwUnsupported, so no single one can be named and the general text below is
    // used.
    if (k.kind == kind && kind != Tok::KwUnsupported) return std::string("'") + k.name + "'";
  }
  return "reserved word";
}

}  // namespace script

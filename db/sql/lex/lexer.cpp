// The tokenizer: one pass over the text with the open token, the open
// statement and its parenthesis depth as state. Line and column count from
// 1; a line feed starts a new line, a carriage return moves nothing, every
// other character moves one column.
#include "db/sql/lex/lexer.h"

#include <climits>
#include <cstdint>
#include <optional>
#include <utility>

#include "db/sql/lex/param_tokens.h"
#include "db/sql/lex/reserved_words.h"
#include "db/storage/values/tbl_exception.h"
#include "rtl/exceptions.h"
#include "rtl/format.h"
#include "rtl/strutils.h"

namespace db {

// Splits SQL text into statements and tokens, then serves them through a cursor. The first
// constructor runs TTokenizer over the whole text, so a lexical error is raised before any
// statement can be read; the other two take tokens that already exist. The cursor starts before
// the first statement, and NextCommand must be called before a token can be fetched. Each
// statement keeps its own token position, which NextToken and SetPosition move. HexToInt64 serves
// the tokenizer's hexadecimal numbers: FF gives 15, then 15 * 16 + 15 = 255, and sixteen F digits
// give -1.
std::int64_t HexToInt64(std::string_view text) {
  std::uint64_t value = 0;
  for (const char c : text) {
    std::uint64_t digit = 0;
    if (c >= '0' && c <= '9') {
      digit = static_cast<std::uint64_t>(c - '0');
    } else if (c >= 'a' && c <= 'f') {
      digit = static_cast<std::uint64_t>(c - 'a' + 10);
    } else if (c >= 'A' && c <= 'F') {
      digit = static_cast<std::uint64_t>(c - 'A' + 10);
    }
    value = (value << 4) | digit;  // the top digit shifts out past sixteen places
  }
  return static_cast<std::int64_t>(value);
}

namespace {

bool IsLexWhiteSpace(char c) { return c == '\t' || c == '\r' || c == '\n' || c == ' '; }
bool IsLexDigit(char c) { return c >= '0' && c <= '9'; }
bool IsHexLetter(char c) { return (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Builds at most one open token and one open statement at a time. A token moves from open_ into
// the statement when it is closed, and the statement into commands_ at ";" or the end of the text.
class TTokenizer {
 public:
  TTokenizer(std::string_view text, const ds::TParams* params) : text_(text), params_(params) {}

  // Quoted texts are consumed whole further down, so a ";" or "--" inside quotes never reaches
  // these tests.
  std::vector<TSQLCommand> Run() {
    while (pos_ < text_.size()) {
      const char c = text_[pos_];
      if (c == ';') {
        Step();
        EndStatement();
      } else if (c == '-' && NextIs('-')) {
        SkipLineComment();
      } else if (c == '/' && NextIs('*')) {
        SkipBlockComment();
      } else if (IsLexWhiteSpace(c)) {
        CloseToken();
        Step();
        // Lets the next character see what came before it, which decides whether a sign belongs to
        // an exponent.
        prev_ = c;
      } else {
        Character(c);
        prev_ = c;
      }
    }
    // The last statement needs no ";". A stretch without tokens, as between two semicolons, adds
    // no statement.
    EndStatement();
    return std::move(commands_);
  }

 private:
  bool NextIs(char c) const { return pos_ + 1 < text_.size() && text_[pos_ + 1] == c; }

  // Consumes the character at the position, keeping line and column.
  void Step() {
    if (text_[pos_] == '\n') {
      ++line_;
      column_ = 1;
    } else if (text_[pos_] != '\r') {
      ++column_;
    }
    ++pos_;
  }

  void SkipLineComment() {
    while (pos_ < text_.size()) {
      const bool lineFeed = text_[pos_] == '\n';
      Step();
      if (lineFeed) break;
    }
  }

  void SkipBlockComment() {
    Step();
    Step();
    while (pos_ < text_.size()) {
      if (text_[pos_] == '*' && NextIs('/')) {
        Step();
        Step();
        return;
      }
      Step();
    }
  }

  // A character that is neither a separator, a comment nor white space.
  void Character(char c) {
    if (open_ && StartsNewToken(c)) CloseToken();
    if (open_) {
      Extend(c);
      return;
    }
    // The token may still be open afterwards, as with "&", or already be in the statement, as with
    // "<"; the doubled character has to reach it in either place.
    StartToken(c);
    // A doubled "<", ">", "&", "|" or "=" joins the token just started.
    if ((c == '<' || c == '>' || c == '&' || c == '|' || c == '=') && pos_ < text_.size() && text_[pos_] == c) {
      (open_ ? *open_ : statement_->Tokens.back()).Text += c;
      Step();
    }
  }

  // Decides whether c ends the open token. The characters listed first always do; the rest depends
  // on the token's type.
  bool StartsNewToken(char c) const {
    switch (c) {
      case '>': case '<': case '=': case '(': case ')': case ',': case '/': case '*': case ':': case '|':
        return true;
      default:
        break;
    }
    const TTokenType type = open_->TokenType;
    // A number keeps its dot, so 1.5 stays whole, while t.x splits after t.
    if (c == '.' && type != tktInt) return true;
    // A dot followed by a digit stays open and becomes a number in Extend; in t.x the x starts a
    // token of its own.
    if (type == tktDot && !IsLexDigit(c)) return true;
    if (type == tktString && (c == '+' || c == '-')) return true;
    // 1+2 splits at the sign, but 1e+5 does not, because the character before the sign is the
    // exponent letter.
    if (type == tktInt && (c == '+' || c == '-') && prev_ != 'e' && prev_ != 'E') return true;
    return false;
  }

  void Extend(char c) {
    TToken& token = *open_;
    if (token.TokenType == tktInt) {
      // Hex letters are let through because the "x" form and the exponent need them; a letter such
      // as g directly after a digit raises 44.
      if (!(IsLexDigit(c) || c == '.' || IsHexLetter(c) || c == '+' || c == '-' || c == 'x')) {
        throw UTblException(44, "", {std::string(1, c), std::int64_t{line_}, std::int64_t{column_}});
      }
      if (c == 'x') {
        // The prefix is dropped and only the digits after it are kept: 0x1F leaves 1F, which
        // CloseToken turns into 31.
        token.Text.clear();
        hex_ = true;
        Step();
        return;
      }
    } else if (token.TokenType == tktDot && IsLexDigit(c)) {
      // For .5 the text keeps its dot, and CloseToken later makes the token a tktFloat because of
      // it.
      token.TokenType = tktInt;
    }
    token.Text += c;
    Step();
  }

  // Tokens complete in themselves are pushed at once, past CloseToken and its reserved-word
  // lookup. Numbers, words and dots stay open for the characters to come.
  void StartToken(char c) {
    if (!statement_) {
      statement_.emplace();
      depth_ = 0;
    }
    TToken token;
    token.Text = std::string(1, c);
    token.Line = line_;
    token.Column = column_;
    // This value stands for "no reserved word"; CloseToken replaces it when the lookup succeeds.
    token.ReservedWord = kReservedWordCount;
    hex_ = false;
    // Consumed before the switch, so the cases below look at the character after c.
    Step();
    switch (c) {
      case '\'':
      case '"':
      case '[':
        token.TokenType = c == '[' ? tktBracketedString : tktQuotedString;
        ReadQuoted(token, c == '[' ? ']' : c);
        Push(std::move(token));
        return;
      case '$':
        token.TokenType = tktInt;
        token.Text.clear();
        hex_ = true;
        open_ = std::move(token);
        return;
      case '!':
        token.TokenType = tktString;
        if (pos_ < text_.size() && text_[pos_] == '=') {
          token.Text += '=';
          Step();
        }
        Push(std::move(token));
        return;
      case '~':
        token.TokenType = tktString;
        Push(std::move(token));
        return;
      case '(':
        token.TokenType = tktLeftParenthesis;
        ++depth_;
        // The position of the latest "(" is kept for error 1, which EndStatement raises when the
        // depth is above zero.
        openLine_ = token.Line;
        openColumn_ = token.Column;
        Push(std::move(token));
        return;
      case ')':
        token.TokenType = tktRightParenthesis;
        --depth_;
        closeLine_ = token.Line;
        closeColumn_ = token.Column;
        Push(std::move(token));
        return;
      case '.':
        token.TokenType = tktDot;
        open_ = std::move(token);
        return;
      case ',':
        token.TokenType = tktComma;
        Push(std::move(token));
        return;
      default:
        break;
    }
    token.TokenType = IsLexDigit(c) ? tktInt : tktString;
    open_ = std::move(token);
    // One-character operators and the two-character forms close at once.
    if (c == '-' || c == '+' || c == '*' || c == '/' || c == '=') {
      // Closing here makes a sign a token of its own: -5 is read as "-" and 5.
      CloseToken();
    } else if (c == '|' || c == '<' || c == '>') {
      if (pos_ < text_.size() &&
          ((c == '|' && text_[pos_] == '|') || (c == '<' && (text_[pos_] == '=' || text_[pos_] == '>')) ||
           (c == '>' && text_[pos_] == '='))) {
        open_->Text += text_[pos_];
        Step();
      }
      CloseToken();
    }
  }

  // The characters up to the closing one; a doubled closing character is one
  // character of the text. Without a closing character the quote stays open.
  // A NUL byte is refused: values end at their first NUL.
  void ReadQuoted(TToken& token, char closing) {
    token.Text.clear();
    while (pos_ < text_.size()) {
      const char c = text_[pos_];
      if (c == '\0') {
        throw rtl::Exception(rtl::Format("NUL character in a quoted text at line %d, column %d",
                                         {std::int64_t{line_}, std::int64_t{column_}}));
      }
      Step();
      // In 'it''s' the second quote is followed by another, so one is kept and reading goes on,
      // giving it's.
      if (c != closing) {
        token.Text += c;
      } else if (pos_ < text_.size() && text_[pos_] == closing) {
        token.Text += c;
        Step();
      } else {
        return;
      }
    }
    // Only noted here. EndStatement raises the error, after the bracket checks, with the position
    // of the opening quote.
    quoteOpen_ = true;
    quoteLine_ = token.Line;
    quoteColumn_ = token.Column;
  }

  // Settles the final type of the open token: hexadecimal digits become decimal text, numbers with
  // a dot or exponent become floats, and words are tested for parameters and reserved words.
  void CloseToken() {
    if (!open_) return;
    TToken token = std::move(*open_);
    open_.reset();
    if (token.TokenType == tktInt) {
      if (hex_) {
        token.Text = std::to_string(HexToInt64(token.Text));
      } else if (token.Text.find_first_of(".eE") != std::string::npos) {
        token.TokenType = tktFloat;
      }
    } else if (token.TokenType == tktString) {
      token.WideText.clear();
      if (!token.Text.empty() && token.Text[0] == ':') {
        const std::string name = token.Text.substr(1);
        if (params_ != nullptr) {
          SubstituteParameter(token, name, *params_);
        } else {
          // Without parameter values the token keeps the bare name, so the constructor taking
          // ready commands can put a value in later.
          token.TokenType = tktParam;
          token.Text = name;
        }
      } else {
        // Only the lookup uses upper case; the token's text stays as written.
        const std::uint16_t id = LookupReservedWord(rtl::UpperCase(token.Text));
        if (id != kReservedWordCount) {
          token.TokenType = tktReservedWord;
          token.ReservedWord = id;
        }
      }
    }
    hex_ = false;
    Push(std::move(token));
  }

  void Push(TToken token) { statement_->Tokens.push_back(std::move(token)); }

  void EndStatement() {
    CloseToken();
    if (statement_) {
      TSQLCommand command = std::move(*statement_);
      statement_.reset();
      // Count and Position are set here because the cursor methods rely on them rather than on the
      // vector's size.
      command.Count = static_cast<std::int32_t>(command.Tokens.size());
      command.Position = 0;
      commands_.push_back(std::move(command));
      if (depth_ > 0) throw UTblException(1, "", {std::int64_t{openLine_}, std::int64_t{openColumn_}});
      if (depth_ < 0) throw UTblException(2, "", {std::int64_t{closeLine_}, std::int64_t{closeColumn_}});
    }
    prev_ = ' ';
    if (quoteOpen_) throw UTblException(3, "", {std::int64_t{quoteLine_}, std::int64_t{quoteColumn_}});
  }

  // A view, not a copy: the text must outlive the tokenizer, which holds because TUlvoLexer passes
  // its own sql_.
  std::string_view text_;
  const ds::TParams* params_;
  std::size_t pos_ = 0;
  std::int32_t line_ = 1;
  std::int32_t column_ = 1;
  std::optional<TToken> open_;
  // Created by the first token and empty between statements, which is why blank stretches yield
  // none.
  std::optional<TSQLCommand> statement_;
  std::vector<TSQLCommand> commands_;
  std::int32_t depth_ = 0;
  std::int32_t openLine_ = 0, openColumn_ = 0;
  std::int32_t closeLine_ = 0, closeColumn_ = 0;
  char prev_ = ' ';
  // The open number's digits are hexadecimal; cleared whenever a token starts or closes.
  bool hex_ = false;
  bool quoteOpen_ = false;
  std::int32_t quoteLine_ = 0, quoteColumn_ = 0;
};

}  // namespace

TUlvoLexer::TUlvoLexer(std::string_view sql, const ds::TParams* params) : sql_(sql), params_(params) {
  commands_ = TTokenizer(sql_, params_).Run();
  commandCount_ = static_cast<std::int32_t>(commands_.size());
  current_ = -1;
}

// Wraps a single ready statement without tokenizing; the text is merely stored, and parameter
// tokens are left as they are.
TUlvoLexer::TUlvoLexer(TSQLCommand statement, std::string text) : sql_(std::move(text)), params_(nullptr) {
  statement.Count = static_cast<std::int32_t>(statement.Tokens.size());
  statement.Position = 0;
  commands_.push_back(std::move(statement));
  commandCount_ = 1;
  current_ = -1;
}

TUlvoLexer::TUlvoLexer(std::vector<TSQLCommand> commands, std::string sql, const ds::TParams* params)
    : sql_(std::move(sql)), params_(params), commands_(std::move(commands)) {
  if (params_ != nullptr) {
    for (TSQLCommand& command : commands_) {
      for (TToken& token : command.Tokens) {
        if (token.TokenType != tktParam) continue;
        // The name is moved out first because the call below rewrites the token that held it.
        const std::string name = std::move(token.Text);
        SubstituteParameter(token, name, *params_);
      }
    }
  }
  commandCount_ = static_cast<std::int32_t>(commands_.size());
  current_ = -1;
}

bool TUlvoLexer::NextCommand() {
  // Past the last statement the index keeps growing until this limit, which prevents overflow;
  // Current then gives null.
  if (current_ < INT32_MAX) ++current_;
  return current_ < commandCount_;
}

const TSQLCommand* TUlvoLexer::Current() const {
  return current_ >= 0 && current_ < commandCount_ ? &commands_[static_cast<std::size_t>(current_)] : nullptr;
}

TSQLCommand* TUlvoLexer::Current() {
  return current_ >= 0 && current_ < commandCount_ ? &commands_[static_cast<std::size_t>(current_)] : nullptr;
}

// On failure the caller's token is reset to a default one, so it cannot keep stale contents.
bool TUlvoLexer::TokenAt(std::int32_t index, TToken& token) const {
  const TSQLCommand* command = Current();
  if (command == nullptr || index < 0 || index >= command->Count) {
    token = TToken();
    return false;
  }
  token = command->Tokens[static_cast<std::size_t>(index)];
  return true;
}

bool TUlvoLexer::CurrentToken(TToken& token) const {
  const TSQLCommand* command = Current();
  // With no current statement, -1 makes TokenAt fail and reset the token.
  return TokenAt(command != nullptr ? command->Position : -1, token);
}

bool TUlvoLexer::PeekToken(TToken& token) const {
  const TSQLCommand* command = Current();
  // Testing the position first also keeps the + 1 below from overflowing.
  if (command == nullptr || command->Position >= command->Count) {
    token = TToken();
    return false;
  }
  return TokenAt(command->Position + 1, token);
}

// The cursor moves even when nothing follows: with three tokens and position 2 the call gives
// false and leaves position 3, where CurrentToken fails too.
bool TUlvoLexer::NextToken(TToken& token) {
  const bool found = PeekToken(token);
  TSQLCommand* command = Current();
  if (command != nullptr && command->Position < INT32_MAX) ++command->Position;
  return found;
}

std::int32_t TUlvoLexer::GetPosition() const {
  const TSQLCommand* command = Current();
  return command != nullptr ? command->Position : 0;
}

std::vector<TToken> TUlvoLexer::CurrentTokens() const {
  const TSQLCommand* command = Current();
  if (command == nullptr) return {};
  return {command->Tokens.begin(), command->Tokens.begin() + command->Count};
}

void TUlvoLexer::ReplaceCurrentTokens(std::vector<TToken> tokens) {
  TSQLCommand* command = Current();
  if (command == nullptr) return;
  // The size must be read before the next line moves the vector away.
  command->Count = static_cast<std::int32_t>(tokens.size());
  command->Tokens = std::move(tokens);
  command->Position = 0;
}

// The position is stored unchecked; one outside the statement simply makes the read fail, and with
// no current statement nothing is stored.
bool TUlvoLexer::SetPosition(std::int32_t position, TToken& token) {
  TSQLCommand* command = Current();
  if (command != nullptr) command->Position = position;
  return CurrentToken(token);
}

}  // namespace db

// TSearchParser: compiling condition texts and evaluating the compiled list.
//
// Compiling reads the grammar of search_parser.h with a loop over factors
// and a stack of open brackets; evaluation is an operator-precedence walk
// over the infix list ("not" binds tightest, then "and", then "or", both
// left-associative) with a stack of pending "not", "and", "or" and "(".
// Both give exactly what a recursive descent gives, including the order in
// which the dataset is asked about the conditions.
#include "db/storage/search/search_parser.h"

#include <iterator>
#include <utility>

#include "rtl/exceptions.h"
#include "rtl/rtl_state.h"
#include "rtl/strutils.h"

namespace db {

namespace {

// Operator texts by code, in the order they are tried.
constexpr std::string_view kOperatorTexts[] = {"=", "<>", "<=", ">=", "<", ">", "like", "not like", "is null", "is not null"};

bool IsWordChar(char c) { return rtl::IsAsciiLetter(c) || rtl::IsDigit(c) || c == '_'; }

[[noreturn]] void Raise(std::string message) { throw rtl::Exception(std::move(message)); }

[[noreturn]] void RaiseFieldNotFound(const std::string& name) {
  Raise("Error in TUlvoDataManager.InternalGetFieldNo - field \"" + name + "\" not found!");
}

}  // namespace

TSearchParser::TSearchParser(IDatasetLink& dataset, const ISearchTable& table) : dataset_(dataset), table_(table) {
  stack_.reserve(kStackGrowth);
  for (std::int32_t i = 0; i < kStackGrowth; ++i) stack_.emplace_back(0);
}

// --- Compiling ---

void TSearchParser::Prepare(std::string_view text) {
  // The list grows, never shrinks; reused entries lose their value buffers.
  const std::size_t half = text.size() / 2;
  if (operations_.size() < half) operations_.resize(half);
  for (std::size_t i = 0; i < half; ++i) std::vector<std::uint8_t>().swap(operations_[i].ValueBuffer);

  compiledCount_ = 0;
  text_ = text;
  position_ = 1;
  parseCount_ = 0;
  try {
    if (!rtl::Trim(text_).empty()) {
      Compile();
      // The last character is not checked: a string ending the text leaves
      // the position on its closing quote.
      if (position_ < text_.size()) Raise("End of line expected, but \"" + Rest() + "\" found");
    }
  } catch (...) {
    // Nothing compiled and no text kept, so the same text compiles afresh.
    text_.clear();
    parseCount_ = 0;
    throw;
  }
  compiledCount_ = parseCount_;
}

void TSearchParser::Compile() {
  std::vector<std::int32_t> openBrackets;  // entry index of each "(" not yet closed
  for (;;) {
    // A factor: any "not" and "(" in front of a condition.
    for (;;) {
      if (MatchKeyword("not", true)) {
        NewEntry(skNot);
      } else if (MatchKeyword("(", false)) {
        openBrackets.push_back(parseCount_);
        NewEntry(skOpenBracket);
      } else {
        break;
      }
    }
    ReadCondition();
    // Behind a factor: "and" or "or" and the next factor, or the end of the
    // innermost bracket, or the end of the expression.
    for (;;) {
      if (MatchKeyword("and", true)) {
        NewEntry(skAnd);
        break;
      }
      if (MatchKeyword("or", true)) {
        NewEntry(skOr);
        break;
      }
      if (openBrackets.empty()) return;
      if (!MatchKeyword(")", false)) Raise("Closing bracket \")\" expected, but \"" + Rest() + "\" found");
      const std::int32_t open = openBrackets.back();
      openBrackets.pop_back();
      const auto openIndex = static_cast<std::size_t>(open);
      if (parseCount_ - open - 1 == 1) {
        // A bracket around one condition is that condition.
        operations_[openIndex] = std::move(operations_[openIndex + 1]);
        operations_[openIndex + 1] = TSearchOperation{};
        --parseCount_;
      } else {
        NewEntry(skCloseBracket);
      }
    }
  }
}

// Keyword characters match ignoring ASCII case, with blanks skipped in the
// keyword and in the text before each character. A word keyword needs no
// letter, digit or "_" right behind it. The position moves only on a match.
bool TSearchParser::MatchKeyword(std::string_view keyword, bool wholeWord) {
  std::size_t i = position_;
  for (const char k : keyword) {
    if (k == ' ') continue;
    while (i <= text_.size() && text_[i - 1] == ' ') ++i;
    if (i > text_.size() || rtl::LoCase(text_[i - 1]) != rtl::LoCase(k)) return false;
    ++i;
  }
  if (wholeWord && i <= text_.size() && IsWordChar(text_[i - 1])) return false;
  position_ = i;
  return true;
}

void TSearchParser::ReadCondition() {
  std::string name = ReadFieldName();
  const std::int32_t fieldNo = table_.InternalGetFieldNo(name, true);
  if (fieldNo < -1) RaiseFieldNotFound(name);
  const std::uint8_t op = ReadOperator();
  TSearchOperation& entry = NewEntry(skCondition);
  entry.FieldNo = fieldNo;
  entry.FieldName = std::move(name);
  entry.Operator = op;
  const std::string operand = op == soIsNull || op == soIsNotNull ? std::string() : ReadOperand(entry);
  dataset_.PrepareValueBuffer(fieldNo, entry.Operator, entry.ValueBuffer, operand);
}

std::string TSearchParser::ReadFieldName() {
  if (MatchKeyword("[", false)) {
    const std::size_t close = text_.find(']', position_ - 1);
    if (close == std::string::npos) {
      Raise("Closing square bracket \"]\" expected, but not found in \"" + Rest() + "\"");
    }
    const std::string written = text_.substr(position_ - 1, close - (position_ - 1));
    position_ = close + 2;
    std::string name = rtl::Trim(written);
    if (name.empty()) Raise("Invalid field name \"" + written + "\"");
    return name;
  }
  while (position_ <= text_.size() && text_[position_ - 1] == ' ') ++position_;
  const std::size_t start = position_;
  while (position_ <= text_.size() && IsWordChar(text_[position_ - 1])) ++position_;
  return text_.substr(start - 1, position_ - start);
}

std::uint8_t TSearchParser::ReadOperator() {
  for (std::uint8_t code = 0; code < std::size(kOperatorTexts); ++code) {
    const std::string_view text = kOperatorTexts[code];
    if (MatchKeyword(text, rtl::IsAsciiLetter(text[0]))) return code;
  }
  Raise("Operator expected, but \"" + Rest() + "\"  found");
}

std::string TSearchParser::ReadOperand(TSearchOperation& op) {
  while (position_ <= text_.size() && text_[position_ - 1] == ' ') ++position_;
  const char first = position_ <= text_.size() ? text_[position_ - 1] : '\0';

  if (first == '"' || first == '\'') {
    const std::size_t opening = position_;
    std::string value;
    std::size_t i = opening + 1;
    for (;;) {
      if (i > text_.size()) Raise("Unterminated string " + value + text_.substr(opening - 1));
      if (text_[i - 1] == first) {
        if (i < text_.size() && text_[i] == first) {  // doubled: the quote itself
          value += first;
          i += 2;
          continue;
        }
        position_ = i < text_.size() ? i + 1 : i;
        break;
      }
      value += text_[i - 1];
      ++i;
    }
    if ((options_ & kSearchNoPartialCompare) == 0) {
      op.Partial = 1;
      if (value.empty()) {
        if (op.Operator == soEqual) {
          op.Operator = soIsNull;
        } else if (op.Operator == soNotEqual) {
          op.Operator = soIsNotNull;
        }
      }
      if (!value.empty() && value.back() == '*') value.pop_back();
    }
    return value;
  }

  if (first == 't' || first == 'T' || first == 'f' || first == 'F') {
    if (rtl::LowerCase(std::string_view(text_).substr(position_ - 1, 4)) == "true") {
      position_ += 4;
      return "true";
    }
    if (rtl::LowerCase(std::string_view(text_).substr(position_ - 1, 5)) == "false") {
      position_ += 5;
      return "false";
    }
    Raise("Unexpected meet of \"" + Rest() + "\"  found");
  }

  const char decimalSeparator = rtl::GlobalFormatSettings().DecimalSeparator;
  const std::size_t start = position_;
  while (position_ <= text_.size()) {
    const char c = text_[position_ - 1];
    if (!rtl::IsDigit(c) && c != decimalSeparator && c != '+' && c != '-') break;
    ++position_;
  }
  if (position_ == start) Raise("Number expected, but \"" + Rest() + "\"  found");
  return text_.substr(start - 1, position_ - start);
}

TSearchOperation& TSearchParser::NewEntry(std::uint8_t kind) {
  const auto index = static_cast<std::size_t>(parseCount_);
  if (index >= operations_.size()) operations_.emplace_back();
  TSearchOperation& entry = operations_[index];
  entry = TSearchOperation{};
  entry.Kind = kind;
  ++parseCount_;
  return entry;
}

std::string TSearchParser::Rest() const {
  return position_ <= text_.size() ? text_.substr(position_ - 1) : std::string();
}

// --- Evaluation ---

std::int32_t TSearchParser::SkipFactor(std::int32_t pos) const {
  auto kind = [this](std::int32_t i) { return operations_[static_cast<std::size_t>(i)].Kind; };
  while (pos < compiledCount_ && kind(pos) == skNot) ++pos;
  if (pos >= compiledCount_) return pos;
  if (kind(pos) != skOpenBracket) return pos + 1;
  std::int32_t depth = 0;
  for (; pos < compiledCount_; ++pos) {
    if (kind(pos) == skOpenBracket) {
      ++depth;
    } else if (kind(pos) == skCloseBracket && --depth == 0) {
      return pos + 1;
    }
  }
  return pos;
}

std::int32_t TSearchParser::SkipTerm(std::int32_t pos) const {
  pos = SkipFactor(pos);
  while (pos < compiledCount_ && operations_[static_cast<std::size_t>(pos)].Kind == skAnd) pos = SkipFactor(pos + 1);
  return pos;
}

void TSearchParser::PushStack(std::int32_t recordCount) {
  ++stackTop_;
  if (static_cast<std::size_t>(stackTop_) == stack_.size()) {
    for (std::int32_t i = 0; i < kStackGrowth; ++i) stack_.emplace_back(recordCount);
  }
}

TBitsArray& TSearchParser::Parse() {
  if (compiledCount_ == 0) Raise("TSearchParser.Parse - Expression is blank.");
  const std::int32_t recordCount = table_.RecordCount();
  for (TBitsArray& bits : stack_) {
    if (bits.Size() != recordCount) bits.SetSize(recordCount);
  }
  stackTop_ = 0;
  auto top = [this]() -> TBitsArray& { return stack_[static_cast<std::size_t>(stackTop_)]; };

  std::vector<std::uint8_t> pending;  // "not", "and", "or" and "(" awaiting their operands
  // Combines the waiting "and" (with orsToo also "or") operands into the
  // levels below, as far as the innermost "(".
  auto reduce = [&](bool orsToo) {
    while (!pending.empty() && (pending.back() == skAnd || (orsToo && pending.back() == skOr))) {
      TBitsArray& left = stack_[static_cast<std::size_t>(stackTop_ - 1)];
      if (pending.back() == skAnd) {
        left.AndWith(top());
      } else {
        left.OrWith(top());
      }
      --stackTop_;
      pending.pop_back();
    }
  };
  auto applyNots = [&] {
    while (!pending.empty() && pending.back() == skNot) {
      top().Invert();
      pending.pop_back();
    }
  };

  for (std::int32_t pos = 0; pos < compiledCount_; ++pos) {
    const TSearchOperation& entry = operations_[static_cast<std::size_t>(pos)];
    switch (entry.Kind) {
      case skCondition:
        top().Fill(0);
        dataset_.MatchSearchOperation(entry, options_, top());
        applyNots();
        break;
      case skAnd:
      case skOr:
        reduce(entry.Kind == skOr);
        pending.push_back(entry.Kind);
        PushStack(recordCount);
        break;
      case skCloseBracket:
        reduce(true);
        if (!pending.empty()) pending.pop_back();  // its "("
        applyNots();
        break;
      default:  // "not", "("
        pending.push_back(entry.Kind);
        break;
    }
  }
  reduce(true);
  stackTop_ = 0;
  return stack_[0];
}

bool TSearchParser::MatchRecord(const std::uint8_t* recordBuffer) {
  recordBuffer_ = recordBuffer;
  std::vector<std::uint8_t> pending;    // as in Parse
  std::vector<std::uint8_t> values{0};  // operand values, one per open level
  auto reduce = [&](bool orsToo) {
    while (!pending.empty() && (pending.back() == skAnd || (orsToo && pending.back() == skOr))) {
      const std::uint8_t right = values.back();
      values.pop_back();
      values.back() = pending.back() == skAnd ? (values.back() && right) : (values.back() || right);
      pending.pop_back();
    }
  };
  auto applyNots = [&] {
    while (!pending.empty() && pending.back() == skNot) {
      values.back() = !values.back();
      pending.pop_back();
    }
  };

  std::int32_t pos = 0;
  while (pos < compiledCount_) {
    const TSearchOperation& entry = operations_[static_cast<std::size_t>(pos)];
    switch (entry.Kind) {
      case skCondition:
        values.back() = dataset_.RecordMatchesOperation(entry, options_, recordBuffer_) ? 1 : 0;
        applyNots();
        ++pos;
        break;
      case skAnd:
        reduce(false);
        if (!values.back()) {  // false stays false: pass over the right factor
          pos = SkipFactor(pos + 1);
        } else {
          pending.push_back(skAnd);
          values.push_back(0);
          ++pos;
        }
        break;
      case skOr:
        reduce(true);
        if (values.back()) {  // true stays true: pass over the right term
          pos = SkipTerm(pos + 1);
        } else {
          pending.push_back(skOr);
          values.push_back(0);
          ++pos;
        }
        break;
      case skCloseBracket:
        reduce(true);
        if (!pending.empty()) pending.pop_back();  // its "("
        applyNots();
        ++pos;
        break;
      default:  // "not", "("
        pending.push_back(entry.Kind);
        ++pos;
        break;
    }
  }
  reduce(true);
  return values.front() != 0;
}

}  // namespace db

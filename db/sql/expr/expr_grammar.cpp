// The rules of conditions and values. Each rule starts at the expression's
// current token; "consume" moves the cursor on by one.
#include "db/sql/expr/expr_grammar.h"

#include <cmath>
#include <cstdint>

#include "db/sql/expr/expression.h"
#include "db/sql/expr/function_nodes.h"
#include "db/sql/expr/leaf_nodes.h"
#include "db/sql/expr/operator_nodes.h"
#include "db/sql/expr/subquery_nodes.h"
#include "db/sql/lex/reserved_words.h"
#include "rtl/exceptions.h"
#include "rtl/format.h"
#include "rtl/rtl_state.h"
#include "rtl/str_to_num.h"

namespace db {

namespace {

TExprNodePtr BooleanNode(TExprOperator op, TExprNodePtr a, TExprNodePtr b = nullptr, TExprNodePtr c = nullptr) {
  return std::make_unique<TUTblExprNodeBoolean>(op, std::move(a), std::move(b), std::move(c));
}

TExprNodePtr ArithmeticNode(TExprOperator op, TExprNodePtr a, TExprNodePtr b = nullptr) {
  return std::make_unique<TUTblExprNodeArithmetic>(op, std::move(a), std::move(b));
}

TExprNodePtr ConstNode(TTypedValue&& value) { return std::make_unique<TUTblExprNodeConst>(std::move(value)); }

TExprNodePtr BooleanConst(bool truth) {
  TTypedValue v;
  SetBoolean(v, truth);
  return ConstNode(std::move(v));
}

// The type matters to later rules: Operand asks for ftUnknown, ValueExpression for ftInteger.
TExprNodePtr NullConst(TFieldType type) {
  TTypedValue v;
  SetNull(v, type);
  return ConstNode(std::move(v));
}

}  // namespace

// --- cursor helpers ------------------------------------------------------

bool TExprGrammar::IsKeyword(std::uint16_t id) const { return !e_.Token.FromParam && IsReservedWord(e_.Token, id); }

// The lexer delivers operators as plain tktString tokens. A quoted '+' has another token type and
// a parameter is excluded, so neither is taken for an operator.
bool TExprGrammar::IsOperator(std::string_view text) const {
  return e_.Token.TokenType == tktString && !e_.Token.FromParam && e_.Token.Text == text;
}

// Does not look at FromParam; a caller that must refuse parameter values has to test for them
// itself.
bool TExprGrammar::IsType(std::uint8_t type) const { return e_.Token.TokenType == type; }

bool TExprGrammar::IsNameOrKeyword() const {
  if (e_.Token.FromParam) return false;
  const std::uint8_t t = e_.Token.TokenType;
  return t == tktString || t == tktQuotedString || t == tktBracketedString || t == tktReservedWord;
}

// Tests before moving, so the error is reported at the offending token.
void TExprGrammar::Require(std::uint8_t type, std::int32_t code) {
  if (!IsType(type)) e_.RaiseAtToken(code);
  e_.NextToken();
}

void TExprGrammar::TooDeep() const {
  throw rtl::Exception(rtl::Format("SQL expression nested too deeply at line %d, column %d",
                                   {std::int64_t{e_.Token.Line}, std::int64_t{e_.Token.Column}}));
}

// Limits how deep the rules may recurse, for example through nested brackets. The test precedes
// the increment, so a refused entry leaves the count unchanged.
void TExprGrammar::Enter() {
  if (nesting_ >= kMaxNesting) TooDeep();
  ++nesting_;
}

// Enter cannot see trees that grow in a loop: a long chain of OR or * adds one level per operator
// without any recursion in the parser. This check bounds the finished depth, which matters to
// recursive work such as Clone.
TExprNodePtr TExprGrammar::Checked(TExprNodePtr node) const {
  if (node && node->Depth() > kMaxNesting) TooDeep();
  return node;
}

// Takes apart a tree that a failed rule has built. A node made by Primary goes back whole into its
// memo slot; any other node is dropped after its children have been searched in the same way.
// Without this, each alternative would parse nested brackets anew, and the work would multiply
// with every level.
void TExprGrammar::Discard(TExprNodePtr node) {
  if (!node) return;
  if (node->MemoSlot >= 0 && static_cast<std::size_t>(node->MemoSlot) < primaries_.size()) {
    TPrimaryMemo& memo = primaries_[static_cast<std::size_t>(node->MemoSlot)];
    if (!memo.Kept) memo.Kept = std::move(node);
    return;
  }
  for (TExprNodePtr& child : node->Children) Discard(std::move(child));
}

// --- conditions ------------------------------------------------------------

TExprNodePtr TExprGrammar::Condition() {
  const TNestingLevel level(*this);
  TExprNodePtr node = AndTerm();
  while (IsKeyword(rwOR)) {
    e_.NextToken();
    TExprNodePtr right = AndTerm();
    // Builds to the left: a OR b OR c becomes Or(Or(a, b), c). The depth is checked at every step,
    // so the loop stops soon after the limit is passed.
    node = Checked(BooleanNode(expr_op::Or, std::move(node), std::move(right)));
  }
  return Checked(std::move(node));
}

// Collects all operands in one node: a AND b AND c is a single And with three children. As
// Condition calls this rule for its operands, AND binds tighter than OR.
TExprNodePtr TExprGrammar::AndTerm() {
  TExprNodePtr first = NotFactor();
  if (!IsKeyword(rwAND) && !IsOperator("&&")) return first;
  TExprNodePtr node = BooleanNode(expr_op::And, std::move(first));
  while (IsKeyword(rwAND) || IsOperator("&&")) {
    e_.NextToken();
    node->AddChild(NotFactor());
  }
  return node;
}

TExprNodePtr TExprGrammar::NotFactor() {
  // The next line reads the current token without a rewind, so this relies on ExistsSubQuery
  // leaving the cursor in place when it returns null.
  if (TExprNodePtr exists = ExistsSubQuery()) return exists;
  const bool negated = IsKeyword(rwNOT) || IsOperator("!");
  if (negated) e_.NextToken();
  // NOT covers the whole test that follows: NOT a = 1 negates the comparison, not a.
  TExprNodePtr test = IsTest();
  return negated ? BooleanNode(expr_op::Not, std::move(test)) : std::move(test);
}

// Handles IS [NOT] TRUE, FALSE or UNKNOWN after a finished predicate. IS NULL after a value does
// not get this far, because Predicate consumes it.
TExprNodePtr TExprGrammar::IsTest() {
  if (IsKeyword(rwISNULL)) return IsNullFunction();
  TExprNodePtr predicate = BracketOrPredicate();
  if (!predicate) e_.RaiseAtToken(1041);
  if (!IsKeyword(rwIS)) return predicate;
  e_.ExpectToken(TokenTypeBit(tktReservedWord), 1042, true);
  bool negated = false;
  if (IsKeyword(rwNOT)) {
    negated = true;
    e_.ExpectToken(TokenTypeBit(tktReservedWord), 1043, true);
  }
  if (IsKeyword(rwTRUE) || IsKeyword(rwFALSE)) {
    // FALSE flips the flag, so IS NOT FALSE cancels out and returns the predicate itself, just
    // like IS TRUE.
    if (IsKeyword(rwFALSE)) negated = !negated;
    e_.NextToken();
    return negated ? BooleanNode(expr_op::Not, std::move(predicate)) : std::move(predicate);
  }
  if (IsKeyword(rwUNKNOWN)) {
    e_.NextToken();
    // An unknown truth value is represented as null, so the null tests answer IS UNKNOWN.
    return BooleanNode(negated ? expr_op::IsNotNull : expr_op::IsNull, std::move(predicate));
  }
  e_.RaiseAtToken(1044, "TRUE, FALSE or UNKNOWN");
}

TExprNodePtr TExprGrammar::BracketOrPredicate() {
  if (!IsType(tktLeftParenthesis)) return Predicate();
  e_.NextToken();
  TExprNodePtr condition = Condition();
  if (!IsType(tktRightParenthesis)) e_.RaiseAtToken(2111);
  e_.NextToken();
  return condition;
}

TExprNodePtr TExprGrammar::Operand() {
  // Tested before ValueExpression, which would make it an integer null; as an operand NULL keeps
  // the unknown type.
  if (IsKeyword(rwNULL)) {
    e_.NextToken();
    return NullConst(ftUnknown);
  }
  return ValueExpression();
}

TExprNodePtr TExprGrammar::Predicate() {
  // Start of the operand, needed again when no alternative fits. The alternatives themselves go
  // back only as far as afterOperand.
  const std::int32_t start = e_.SavePosition();
  if (IsKeyword(rwTRUE) || IsKeyword(rwFALSE)) {
    const bool truth = IsKeyword(rwTRUE);
    e_.NextToken();
    return BooleanConst(truth);
  }
  // Every further alternative begins with the same operand: it is read once.
  TExprNodePtr a = Operand();
  if (!a) {
    e_.RestorePosition(start);
    return ExistsSubQuery();
  }
  const std::int32_t afterOperand = e_.SavePosition();
  // comparison
  static constexpr std::pair<std::string_view, TExprOperator> kComparisons[] = {
      {"=", expr_op::Equal},       {"==", expr_op::Equal},   {"<>", expr_op::NotEqual},
      {"!=", expr_op::NotEqual},   {">", expr_op::Greater},  {"<", expr_op::Less},
      {">=", expr_op::GreaterEqual}, {"<=", expr_op::LessEqual},
  };
  for (const auto& [text, op] : kComparisons) {
    if (!IsOperator(text)) continue;
    e_.NextToken();
    // The operand a is moved only when the alternative is certain to return. If the right side
    // cannot be read, a is still intact for the tests below; the other alternatives keep to the
    // same rule.
    if (TExprNodePtr b = Operand()) return std::make_unique<TUTblExprNodeComparison>(op, std::move(a), std::move(b));
    break;
  }
  // [NOT] after the operand, where the alternative allows it
  const auto optionalNot = [&](bool allowed) {
    // Each alternative starts again directly behind the operand, whatever the previous one has
    // consumed.
    e_.RestorePosition(afterOperand);
    const bool negated = allowed && IsKeyword(rwNOT);
    if (negated) e_.NextToken();
    return negated;
  };
  // LIKE
  if (bool negated = optionalNot(true); IsKeyword(rwLIKE)) {
    e_.NextToken();
    if (TExprNodePtr pattern = Operand())
      return BooleanNode(negated ? expr_op::NotLike : expr_op::Like, std::move(a), std::move(pattern));
  }
  // IS [NOT] NULL
  if (optionalNot(false); IsKeyword(rwIS)) {
    e_.NextToken();
    const bool negated = IsKeyword(rwNOT);
    if (negated) e_.NextToken();
    if (IsKeyword(rwNULL)) {
      e_.NextToken();
      return BooleanNode(negated ? expr_op::IsNotNull : expr_op::IsNull, std::move(a));
    }
  }
  // BETWEEN
  if (bool negated = optionalNot(true); IsKeyword(rwBETWEEN)) {
    e_.NextToken();
    TExprNodePtr low = Operand();
    // Operand stops at AND, since only AndTerm reads it as an operator. In a BETWEEN 1 AND 5 AND b
    // = 2 the first AND therefore belongs to the range and the second joins the conditions.
    if (low && IsKeyword(rwAND)) {
      e_.NextToken();
      if (TExprNodePtr high = Operand())
        return BooleanNode(negated ? expr_op::NotBetween : expr_op::Between, std::move(a), std::move(low),
                           std::move(high));
    }
  }
  // IN list
  if (bool negated = optionalNot(true); IsKeyword(rwIN)) {
    e_.NextToken();
    const std::int32_t list = e_.SavePosition();
    if (TSQLCommand statement; ReadSubQuery(statement)) {
      // Made in a statement of its own: inside the call below, the text might be taken from a
      // statement that has already been moved away.
      std::string text = SubQueryText(statement);
      return std::make_unique<TUTblExprNodeSubQueryIN>(std::move(statement), std::move(text), std::move(a), negated);
    }
    e_.RestorePosition(list);
    if (IsType(tktLeftParenthesis)) {
      e_.NextToken();
      std::vector<TExprNodePtr> elements;
      // The loop ends without a result on an empty list, after a trailing comma or at an
      // unexpected token; the whole predicate is then given up.
      while (TExprNodePtr element = ValueExpression()) {
        elements.push_back(std::move(element));
        if (IsType(tktComma)) {
          e_.NextToken();
        } else if (IsType(tktRightParenthesis)) {
          e_.NextToken();
          TExprNodePtr node = BooleanNode(negated ? expr_op::NotIn : expr_op::In, std::move(a));
          // The tested value is the first child and the list elements follow in their written
          // order.
          for (TExprNodePtr& el : elements) node->AddChild(std::move(el));
          return node;
        }
      }
    }
  }
  // Puts the operand back into the memo before the rewind, so that a later reading of the same
  // tokens can reuse it.
  Discard(std::move(a));
  e_.RestorePosition(start);
  return ExistsSubQuery();
}

// --- values ------------------------------------------------------------------

TExprNodePtr TExprGrammar::ValueExpression() {
  const TNestingLevel level(*this);
  const std::int32_t start = e_.SavePosition();
  // Arithmetic goes first, then strings, then dates, each from the same start. For a || b,
  // Additive reads a, meets || and gives up; StringExpression then gets a back from the memo.
  if (TExprNodePtr n = Additive()) return Checked(std::move(n));
  e_.RestorePosition(start);
  if (TExprNodePtr n = StringExpression()) return Checked(std::move(n));
  e_.RestorePosition(start);
  if (TExprNodePtr n = DateFunction()) return Checked(std::move(n));
  e_.RestorePosition(start);
  if (IsKeyword(rwTRUE) || IsKeyword(rwFALSE)) {
    const bool truth = IsKeyword(rwTRUE);
    e_.NextToken();
    return BooleanConst(truth);
  }
  if (IsKeyword(rwNULL)) {
    e_.NextToken();
    // The integer type also lets a bracketed NULL take part in arithmetic, because Factor refuses
    // constants that are not numeric.
    return NullConst(ftInteger);
  }
  return nullptr;
}

// A sum is one flat Add node in which subtraction is a negated child: 7 - 2 + 1 becomes Add(7,
// Negate(2), 1) = 6. Length therefore adds no depth. On failure the cursor is not restored; that
// is left to the caller.
TExprNodePtr TExprGrammar::Additive() {
  TExprNodePtr node = Term();
  if (!node) return nullptr;
  if (IsOperator("+") || IsOperator("-")) {
    node = ArithmeticNode(expr_op::Add, std::move(node));
    while (IsOperator("+") || IsOperator("-")) {
      TExprNodePtr term = Term();  // the sign belongs to the term's first factor
      if (!term) {
        Discard(std::move(node));
        return nullptr;
      }
      node->AddChild(std::move(term));
    }
    node = Checked(std::move(node));
  }
  // The operator || makes the whole text a string expression, even after a sum: a + b || c is
  // given up here, and StringExpression reads both operators as concatenation.
  if (IsOperator("||")) {
    Discard(std::move(node));
    return nullptr;
  }
  return node;
}

TExprNodePtr TExprGrammar::Term() {
  const std::int32_t start = e_.SavePosition();
  if (IsOperator("!")) {
    e_.NextToken();
    if (TExprNodePtr f = SignedFactor()) return BooleanNode(expr_op::Not, std::move(f));
    e_.RestorePosition(start);
  }
  if (IsOperator("~")) {
    e_.NextToken();
    if (TExprNodePtr f = SignedFactor()) return ArithmeticNode(expr_op::BitNot, std::move(f));
    e_.RestorePosition(start);
    return nullptr;
  }
  TExprNodePtr node = SignedFactor();
  if (!node) {
    e_.RestorePosition(start);
    return nullptr;
  }
  // All these operators share one precedence level and group from the left: 1 | 2 * 3 is (1 | 2) *
  // 3 = 9. Only + and - bind more loosely, so 1 + 2 | 4 is 1 + 6 = 7.
  for (;;) {
    TExprOperator op = 0;
    if (IsOperator("*"))
      op = expr_op::Multiply;
    else if (IsOperator("/"))
      op = expr_op::Divide;
    else if (IsOperator("%") || IsKeyword(rwMOD))
      op = expr_op::Mod;
    else if (IsOperator("&"))
      op = expr_op::BitAnd;
    else if (IsOperator("|"))
      op = expr_op::BitOr;
    else if (IsOperator("<<") || IsKeyword(rwSHL))
      op = expr_op::Shl;
    else if (IsOperator(">>") || IsKeyword(rwSHR))
      op = expr_op::Shr;
    else if (IsOperator("^") || IsKeyword(rwXOR))
      op = expr_op::Xor;
    else
      return node;
    e_.NextToken();
    TExprNodePtr right = SignedFactor();
    if (!right) {
      Discard(std::move(node));
      return nullptr;
    }
    node = Checked(ArithmeticNode(op, std::move(node), std::move(right)));
  }
}

// Reads the sign that Additive has left in place, as well as a leading sign. A plus adds no node;
// a minus wraps the factor only, so -a * b is Negate(a) * b.
TExprNodePtr TExprGrammar::SignedFactor() {
  bool negative = false;
  if (IsOperator("+") || IsOperator("-")) {
    negative = IsOperator("-");
    e_.NextToken();
  }
  TExprNodePtr f = Factor();
  if (!f) return nullptr;
  return negative ? ArithmeticNode(expr_op::Negate, std::move(f)) : std::move(f);
}

TExprNodePtr TExprGrammar::Factor() {
  const std::int32_t start = e_.SavePosition();
  TExprNodePtr node = Primary();
  using TRuleFn = TExprNodePtr (TExprGrammar::*)();
  // These functions are tried only when Primary has found nothing, each from the same start
  // position.
  for (TRuleFn rule : {&TExprGrammar::PosFunction, &TExprGrammar::LengthFunction, &TExprGrammar::LastAutoInc,
                       &TExprGrammar::IsNullFunction}) {
    if (node) break;
    e_.RestorePosition(start);
    node = (this->*rule)();
  }
  // String literals never take part in arithmetic.
  if (auto* c = dynamic_cast<TUTblExprNodeConst*>(node.get()); c != nullptr && !IsNumericType(c->Value.FieldType)) {
    // Returning null sends ValueExpression on to StringExpression, which asks Primary at the same
    // position and receives the discarded literal from the memo.
    Discard(std::move(node));
    return nullptr;
  }
  return node;
}

// Remembers the outcome for each start position, since the arithmetic and the string rules often
// read the same primary. A slot holds either a failure, or the end position and, after Discard,
// the node itself.
TExprNodePtr TExprGrammar::Primary() {
  const std::int32_t start = e_.SavePosition();
  // The new slot number is the current size of primaries_, so the entry must be appended at once
  // to keep the two in step.
  const auto [it, added] = primaryAt_.try_emplace(start, static_cast<std::int32_t>(primaries_.size()));
  if (added) primaries_.emplace_back();
  const auto slot = static_cast<std::size_t>(it->second);
  if (!added) {
    if (primaries_[slot].Failed) return nullptr;
    if (primaries_[slot].Kept) {
      e_.RestorePosition(primaries_[slot].End);
      // Hands over ownership and leaves the slot empty. If the position is read again before
      // Discard returns the node, the primary is simply parsed anew.
      return std::move(primaries_[slot].Kept);
    }
  }
  TExprNodePtr node = PrimaryBody();
  // primaries_ may have grown meanwhile
  TPrimaryMemo& memo = primaries_[slot];
  memo.Failed = !node;
  memo.End = e_.SavePosition();
  // A bracketed value passes through here once for each pair of brackets. The last assignment
  // wins, so the node belongs to the slot of the outermost bracket.
  if (node) node->MemoSlot = static_cast<std::int32_t>(slot);
  return node;
}

TExprNodePtr TExprGrammar::PrimaryBody() {
  const std::int32_t start = e_.SavePosition();
  using TRuleFn = TExprNodePtr (TExprGrammar::*)();
  // ColumnReference refuses unqualified reserved words and names followed by an opening bracket,
  // which leaves function keywords to the later rules.
  for (TRuleFn rule : {&TExprGrammar::Literal, &TExprGrammar::ColumnReference, &TExprGrammar::ScalarSubQuery,
                       &TExprGrammar::Aggregate,
                       &TExprGrammar::NumericFunction, &TExprGrammar::BracketedValue, &TExprGrammar::Cast}) {
    e_.RestorePosition(start);
    if (TExprNodePtr node = (this->*rule)()) return node;
  }
  e_.RestorePosition(start);
  return nullptr;
}

TExprNodePtr TExprGrammar::Literal() {
  // A reference to the current token, not a copy: everything has to be read from it before
  // NextToken at the end.
  const TToken& t = e_.Token;
  if (t.TokenType != tktInt && t.TokenType != tktFloat && t.TokenType != tktQuotedString) return nullptr;
  TTypedValue v;
  if (t.FromParam) {
    Assign(t.ParamValue, v);
  } else if (t.TokenType == tktInt) {
    // An Integer, or a LargeInt when the value needs more than 32 bits.
    std::int64_t n = 0;
    // Empty text gives an integer null. Characters other than signs and digits are refused even if
    // the conversion would accept them. 2147483647 is still an Integer, 2147483648 becomes a
    // LargeInt.
    if (t.Text.empty())
      SetNull(v, ftInteger);
    else if (!rtl::TryStrToInt64(t.Text, n) || t.Text.find_first_not_of("+-0123456789") != std::string::npos)
      throw rtl::InvalidInteger(t.Text);
    else if (n >= INT32_MIN && n <= INT32_MAX)
      SetInteger(v, static_cast<std::int32_t>(n));
    else
      SetLargeInt(v, n);
  } else if (t.TokenType == tktFloat) {
    rtl::FormatSettings fs = rtl::GlobalFormatSettings();
    // SQL text uses the point whatever the program's locale says. Only the local copy of the
    // settings is changed.
    fs.DecimalSeparator = '.';
    double x = 0;
    // The finite test turns a literal too large for a double into an error instead of storing
    // infinity.
    if (!rtl::TryStrToFloat(t.Text, x, fs) || !std::isfinite(x)) throw rtl::InvalidFloat(t.Text);
    SetFloat(v, x);
  } else if (!t.WideText.empty()) {
    SetWideString(v, t.WideText);
  } else {
    SetString(v, t.Text);
  }
  e_.NextToken();
  return ConstNode(std::move(v));
}

TExprNodePtr TExprGrammar::ColumnReference() {
  const auto isName = [this] {
    const std::uint8_t type = e_.Token.TokenType;
    // Quoted strings are left out because they are literals here. Reserved words pass at first,
    // since one may be a qualifier before a dot; as the column name itself it is refused below
    // unless bracketed.
    return !e_.Token.FromParam && (type == tktString || type == tktBracketedString || type == tktReservedWord);
  };
  if (!isName()) return nullptr;
  std::string qualifier;
  TToken name = e_.Token;
  TToken next;
  // Looks ahead without moving, to tell a qualified name from a plain one.
  e_.Lexer->PeekToken(next);
  if (next.TokenType == tktDot) {
    qualifier = name.Text;
    e_.NextToken();
    e_.NextToken();
    if (!isName()) return nullptr;
    name = e_.Token;
  }
  if (name.TokenType == tktReservedWord) return nullptr;
  e_.NextToken();
  // A name followed by an opening bracket is a call, not a column. The cursor has already moved,
  // and PrimaryBody rewinds it.
  if (IsType(tktLeftParenthesis)) return nullptr;
  return std::make_unique<TUTblExprNodeField>(name.Text, qualifier);
}

// Brackets leave no node of their own; the shape of the tree keeps the grouping. An unreadable
// content returns null so that Cast can still be tried, but a missing closing bracket raises 2111.
TExprNodePtr TExprGrammar::BracketedValue() {
  if (!IsType(tktLeftParenthesis)) return nullptr;
  e_.NextToken();
  TExprNodePtr value = ValueExpression();
  if (!value) return nullptr;
  if (!IsType(tktRightParenthesis)) e_.RaiseAtToken(2111);
  e_.NextToken();
  return value;
}

// Here + concatenates just like ||, so the calling rule decides its meaning: LENGTH(a + b) joins
// texts, while ABS(a + b) adds numbers. All operands become children of one Concat node.
TExprNodePtr TExprGrammar::StringExpression() {
  const std::int32_t start = e_.SavePosition();
  TExprNodePtr first = StringOperand();
  if (first && (IsOperator("||") || IsOperator("+"))) {
    auto node = std::make_unique<TUTblExprNodeStringFunction>(expr_op::Concat, std::move(first));
    while (IsOperator("||") || IsOperator("+")) {
      e_.NextToken();
      node->AddChild(StringOperand());
    }
    return node;
  }
  if (!first) e_.RestorePosition(start);
  return first;
}

TExprNodePtr TExprGrammar::StringOperand() {
  const std::int32_t start = e_.SavePosition();
  // Primary comes first because it can answer from the memo. It also admits columns and numbers as
  // operands, as in 'a' || 5.
  if (TExprNodePtr node = Primary()) return node;
  e_.RestorePosition(start);
  return StringFunction();
}

}  // namespace db

// TExprGrammar: the recursive descent with backtracking that builds an
// expression tree from the tokens at an expression's cursor. A rule that
// fails returns no node; the caller goes back to where it started. Errors
// are raised only once a construct is committed to.
//
// Hostile text must not cost exponential time or unbounded stack. A value
// expression tries the additive reading first and, when that fails, the
// string reading from the same token, which parses the same primary again;
// nested, that doubles per level. So primaries are kept in a memo by token
// position: a failure is remembered, and a primary that a failed reading
// discards is handed back to the memo (Discard) and served to the next
// request without parsing it again. A predicate parses its first operand
// once for all its alternatives, and a string expression that is no
// concatenation keeps the operand it read. Nesting (brackets, function
// arguments, the depth of a left-deep chain, sub-queries weighing
// kSubQueryNesting each) is limited to kMaxNesting levels.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "db/sql/expr/expr_node.h"
#include "db/sql/lex/token.h"

namespace db {

class TUTblExpression;

class TExprGrammar {
 public:
  // The deepest nesting a parse accepts.
  static constexpr std::int32_t kMaxNesting = 1000;
  // The nesting levels one sub-query counts for: its tokens are copied and
  // parsed again at each level, so about a hundred nest at most.
  static constexpr std::int32_t kSubQueryNesting = 10;

  // A grammar reading through `expression`'s cursor.
  explicit TExprGrammar(TUTblExpression& expression) : e_(expression) {}

  // A search condition (raises when none starts at the cursor).
  TExprNodePtr Condition();
  // A value expression, or none.
  TExprNodePtr ValueExpression();

 private:
  // What is known of the primary at one token position.
  struct TPrimaryMemo {
    bool Failed = false;    // no primary starts there
    std::int32_t End = 0;   // the cursor after it
    TExprNodePtr Kept;      // the parsed primary, handed back by Discard
  };
  // Frees a subtree that a failed reading built, handing every primary in it
  // back to the memo.
  void Discard(TExprNodePtr node);

  // Rules of conditions.
  TExprNodePtr AndTerm();
  TExprNodePtr NotFactor();
  TExprNodePtr IsTest();
  TExprNodePtr BracketOrPredicate();
  TExprNodePtr Predicate();
  TExprNodePtr Operand();
  // Rules of values.
  TExprNodePtr Additive();
  TExprNodePtr Term();
  TExprNodePtr SignedFactor();
  TExprNodePtr Factor();
  TExprNodePtr Primary();
  TExprNodePtr PrimaryBody();
  TExprNodePtr StringExpression();
  TExprNodePtr StringOperand();
  TExprNodePtr Literal();
  TExprNodePtr ColumnReference();
  TExprNodePtr BracketedValue();
  // Functions (expr_functions.cpp).
  TExprNodePtr StringFunction();
  TExprNodePtr Substring();
  TExprNodePtr ToStringFunction();
  TExprNodePtr PosFunction();
  TExprNodePtr LengthFunction();
  TExprNodePtr LastAutoInc();
  TExprNodePtr IsNullFunction();
  TExprNodePtr DateFunction();
  TExprNodePtr NumericFunction();
  TExprNodePtr Aggregate();
  TExprNodePtr Cast();
  // Sub-queries (subquery_rules.cpp).
  TExprNodePtr ScalarSubQuery();
  TExprNodePtr ExistsSubQuery();
  // Reads "(SELECT ...)" into `statement` (the tokens between the brackets);
  // false, with the cursor anywhere, when none starts here or it is not closed.
  bool ReadSubQuery(TSQLCommand& statement);

  // Token tests at the cursor.
  bool IsKeyword(std::uint16_t id) const;
  bool IsOperator(std::string_view text) const;
  bool IsType(std::uint8_t type) const;
  // Whether the token is a name (word, quoted or bracketed) or a reserved word.
  bool IsNameOrKeyword() const;
  // Consumes the token; raises `code` first when it is not of `type`.
  void Require(std::uint8_t type, std::int32_t code);
  // Counts one nesting level; raises beyond kMaxNesting.
  void Enter();
  void Leave() { --nesting_; }
  // Holds one nesting level for the lifetime of a rule.
  class TNestingLevel {
   public:
    explicit TNestingLevel(TExprGrammar& grammar) : grammar_(grammar) { grammar_.Enter(); }
    ~TNestingLevel() { grammar_.Leave(); }
    TNestingLevel(const TNestingLevel&) = delete;
    TNestingLevel& operator=(const TNestingLevel&) = delete;

   private:
    TExprGrammar& grammar_;
  };
  // Raises when `node` is deeper than kMaxNesting; hands it back otherwise.
  TExprNodePtr Checked(TExprNodePtr node) const;
  [[noreturn]] void TooDeep() const;

  TUTblExpression& e_;
  std::int32_t nesting_ = 0;
  std::map<std::int32_t, std::int32_t> primaryAt_;  // token position -> index in primaries_
  std::vector<TPrimaryMemo> primaries_;
};

}  // namespace db

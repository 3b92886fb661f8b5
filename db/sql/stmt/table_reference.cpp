// The grammar of FROM items: tables, brackets and joins with ON or USING.
#include "db/sql/stmt/table_reference.h"

#include <utility>

#include "db/sql/expr/parser.h"
#include "db/sql/lex/reserved_words.h"
#include "db/sql/stmt/sql_command.h"
#include "db/storage/values/tbl_exception.h"
#include "rtl/exceptions.h"
#include "rtl/format.h"

namespace db {

namespace {

// Parses FROM items by recursive descent into a tree of table and join entries. Reference reads a
// table or a bracketed reference and hands it to Joins, which calls Reference again for each right
// operand. The caller's parser supplies the current token throughout, and ON conditions are read
// by an expression parser on the same lexer. Errors leave as exceptions; a false result means only
// that no reference starts at the token.
bool IsName(const TToken& token) { return (kNameTokens & TokenTypeBit(token.TokenType)) != 0; }

class TReferenceGrammar {
 public:
  TReferenceGrammar(TUlvoParser& parser, const TUTblFields* aliases) : p_(parser), aliases_(aliases) {}

  bool Reference(TUTblTableReference& reference);

 private:
  // The deepest nesting of brackets and right operands a parse accepts.
  static constexpr std::int32_t kMaxNesting = 1000;

  // The table itself: [MEMORY] [database.]table [[AS] alias] [PASSWORD 'p'].
  void Table(TUTblTableReference& reference);
  // The joins following a reference, each making it the Left of a join.
  void Joins(TUTblTableReference& reference);
  // USING's column-name list at the current token.
  void ColumnNames(std::vector<std::string>& names);

  TUlvoParser& p_;
  // Null for a "*" list; ON conditions are then left without alias resolution.
  const TUTblFields* aliases_;
  std::int32_t nesting_ = 0;
};

bool TReferenceGrammar::Reference(TUTblTableReference& reference) {
  // Brackets and right operands both recurse through here, so this bounds the stack: 1000 calls
  // may be open at once and the next one raises.
  if (nesting_ >= kMaxNesting) {
    throw rtl::Exception(rtl::Format("SQL table reference nested too deeply at line %d, column %d",
                                     {std::int64_t{p_.Token.Line}, std::int64_t{p_.Token.Column}}));
  }
  ++nesting_;
  // Lowers the count on every way out, including the false return and exceptions, so references
  // side by side do not add up.
  struct TLeave {
    std::int32_t& n;
    ~TLeave() { --n; }
  } leave{nesting_};
  if (p_.Token.TokenType == tktLeftParenthesis) {
    p_.NextToken();
    if (!Reference(reference)) p_.RaiseAtToken(1022);
    if (p_.Token.TokenType == tktRightParenthesis) p_.NextToken();
  } else if (IsNameOrReserved(p_.Token)) {
    Table(reference);
  } else {
    return false;
  }
  // Also runs after a closing bracket, so (a JOIN b ON x) JOIN c ON y continues with the bracketed
  // join as its left operand.
  Joins(reference);
  return true;
}

void TReferenceGrammar::Table(TUTblTableReference& reference) {
  if (IsReservedWord(p_.Token, rwMEMORY)) {
    reference.InMemory = true;
    p_.NextToken();
  }
  // The first name is taken as the table until a dot shows it was the database: d.t ends with
  // DatabaseName d and TableName t.
  reference.TableName = p_.Token.Text;
  if (p_.NextToken() && p_.Token.TokenType == tktDot) {
    reference.DatabaseName = reference.TableName;
    p_.NextToken();
    reference.TableName = p_.Token.Text;
    p_.NextToken();
  }
  if (IsReservedWord(p_.Token, rwAS)) {
    p_.ExpectToken(kNameTokens, 1018, true);
    reference.Alias = p_.Token.Text;
    p_.NextToken();
  } else if (p_.Token.TokenType == tktString || p_.Token.TokenType == tktBracketedString) {
    // Without AS a quoted string is not taken as an alias, though after AS it is.
    reference.Alias = p_.Token.Text;
    p_.NextToken();
  }
  if (IsReservedWord(p_.Token, rwPASSWORD)) {
    p_.ExpectToken(TokenTypeBit(tktQuotedString), 1058, true);
    reference.Password = p_.Token.Text;
    p_.NextToken();
  }
}

void TReferenceGrammar::ColumnNames(std::vector<std::string>& names) {
  if (!IsName(p_.Token)) p_.RaiseAtToken(1036);
  names.push_back(p_.Token.Text);
  p_.NextToken();
  while (p_.Token.TokenType == tktComma) {
    p_.ExpectToken(kNameTokens, 1034, true);
    names.push_back(p_.Token.Text);
    p_.NextToken();
  }
}

// Builds a left-deep tree by wrapping the entry again on each pass: a LEFT JOIN b ON x JOIN c ON y
// becomes an inner join whose Left is the left join of a and b.
void TReferenceGrammar::Joins(TUTblTableReference& reference) {
  while (p_.Token.TokenType == tktReservedWord) {
    bool natural = false;
    // A plain JOIN, or NATURAL with no further type, stays an inner join.
    std::uint8_t type = 1;
    bool keyword = false;
    // A keyword at the statement's end raises its code with the keyword.
    if (IsReservedWord(p_.Token, rwCROSS)) {
      type = 0;
      keyword = true;
      p_.NextTokenOrFail(1026);
    } else {
      // NATURAL may be followed by a type: NATURAL LEFT OUTER JOIN sets natural and type 3. CROSS
      // takes neither.
      if (IsReservedWord(p_.Token, rwNATURAL)) {
        natural = true;
        keyword = true;
        p_.NextTokenOrFail(1025);
      }
      if (IsReservedWord(p_.Token, rwINNER)) {
        keyword = true;
        p_.NextTokenOrFail(1027);
      } else if (IsReservedWord(p_.Token, rwLEFT) || IsReservedWord(p_.Token, rwRIGHT) ||
                 IsReservedWord(p_.Token, rwFULL)) {
        const bool left = IsReservedWord(p_.Token, rwLEFT);
        const bool right = IsReservedWord(p_.Token, rwRIGHT);
        type = left ? 3 : right ? 4 : 5;
        keyword = true;
        p_.NextTokenOrFail(left ? 1028 : right ? 1029 : 1030);
        if (IsReservedWord(p_.Token, rwOUTER)) p_.NextTokenOrFail(1031);
      }
    }
    if (!IsReservedWord(p_.Token, rwJOIN)) {
      // Once a join keyword has been consumed JOIN must follow; otherwise the word, such as WHERE
      // or ON, belongs to the caller and is left in place.
      if (keyword) p_.RaiseAtToken(1024, "JOIN");
      return;
    }
    p_.NextToken();
    auto right = std::make_unique<TUTblTableReference>();
    // The right operand takes its own joins before ON is looked at here, which gives the binding
    // of nested ON clauses.
    if (!Reference(*right)) p_.RaiseAtToken(1032);
    std::unique_ptr<std::vector<std::string>> usingColumns;
    TExpressionPtr on;
    if (IsReservedWord(p_.Token, rwON)) {
      p_.NextToken();
      on = std::make_shared<TUTblExpression>(p_.Lexer);
      on->ParseCondition();
      if (aliases_ != nullptr) on->ResolveAliases(*aliases_);
      // The condition was read through the shared lexer, so this parser's token must be refreshed
      // before the loop tests it.
      p_.ReadToken();
    } else if (IsReservedWord(p_.Token, rwUSING)) {
      p_.NextToken();
      if (p_.Token.TokenType != tktLeftParenthesis) p_.RaiseAtToken(1033, "(");
      p_.NextToken();
      usingColumns = std::make_unique<std::vector<std::string>>();
      ColumnNames(*usingColumns);
      if (p_.Token.TokenType == tktRightParenthesis) p_.NextToken();
    }
    // The entry so far becomes the join's left operand; the join keeps its strings.
    auto left = std::make_unique<TUTblTableReference>(std::move(reference));
    // The move left the old entry's strings unspecified, so each field is set again here, the
    // strings from the new left operand. A field added to the struct needs a line here too.
    reference.Kind = 1;
    reference.DatabaseName = left->DatabaseName;
    reference.TableName = left->TableName;
    reference.Alias = left->Alias;
    reference.Password = left->Password;
    reference.InMemory = left->InMemory;
    reference.Natural = natural;
    reference.JoinType = type;
    reference.Left = std::move(left);
    reference.Right = std::move(right);
    reference.UsingColumns = std::move(usingColumns);
    reference.OnCondition = std::move(on);
  }
}

}  // namespace

bool ParseTableReference(TUlvoParser& parser, TUTblTableReference& reference, const TUTblFields* aliases) {
  TReferenceGrammar grammar(parser, aliases);
  return grammar.Reference(reference);
}

}  // namespace db

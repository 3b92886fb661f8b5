// The rules of the functions, aggregates, CAST and LASTAUTOINC. Each starts
// at its keyword; once the keyword is consumed the rule is committed and a
// missing part raises the function's error code.
#include "db/sql/expr/aggregate_node.h"
#include "db/sql/expr/date_function_node.h"
#include "db/sql/expr/expr_grammar.h"
#include "db/sql/expr/expression.h"
#include "db/sql/expr/function_nodes.h"
#include "db/sql/expr/leaf_nodes.h"
#include "db/sql/expr/operator_nodes.h"
#include "db/sql/lex/reserved_words.h"
#include "db/storage/values/tbl_exception.h"

namespace db {

namespace {

// One row of the keyword tables below. Several keywords may map to one code, and the rules then
// treat them as the same function.
struct TKeywordCode {
  std::uint16_t Keyword;
  TExprOperator Code;
};

// Only the functions with a single string argument. SUBSTRING and TOSTRING have a different
// argument syntax, so StringFunction sends them to their own rules first.
constexpr TKeywordCode kStringFunctions[] = {
    {rwUPPER, expr_op::Upper}, {rwLOWER, expr_op::Lower}, {rwTRIM, expr_op::Trim},
    {rwLTRIM, expr_op::LTrim}, {rwRTRIM, expr_op::RTrim},
};

// Serves both spellings of a date part, YEAR(d) and EXTRACT(YEAR FROM d).
constexpr TKeywordCode kDateParts[] = {
    {rwYEAR, expr_op::Year},       {rwQUARTER, expr_op::Quarter},     {rwMONTH, expr_op::Month},
    {rwDAY, expr_op::Day},         {rwWEEKDAY, expr_op::WeekDay},     {rwDAYOFWEEK, expr_op::DayOfWeek},
    {rwDAYNAME, expr_op::DayName}, {rwMONTHNAME, expr_op::MonthName}, {rwHOUR, expr_op::Hour},
    {rwMINUTE, expr_op::Minute},   {rwSECOND, expr_op::Second},       {rwMSECOND, expr_op::MSecond},
};

// The short forms CEIL, POW, TRUNC and RAND share the code of the long ones. NumericFunction takes
// the name for its errors from the code, so both spellings report the same name.
constexpr TKeywordCode kNumericFunctions[] = {
    {rwABS, expr_op::Abs},         {rwCEILING, expr_op::Ceiling}, {rwCEIL, expr_op::Ceiling},
    {rwFLOOR, expr_op::Floor},     {rwSIGN, expr_op::Sign},       {rwMOD, expr_op::Mod},
    {rwPOWER, expr_op::Power},     {rwPOW, expr_op::Power},       {rwROUND, expr_op::Round},
    {rwTRUNCATE, expr_op::Truncate}, {rwTRUNC, expr_op::Truncate}, {rwHEX, expr_op::Hex},
    {rwRANDOM, expr_op::Random},   {rwRAND, expr_op::Random},
};

// COUNT stands here for counting a value; Aggregate recognises COUNT(*) before it looks into this
// table.
constexpr TKeywordCode kAggregates[] = {
    {rwSUM, expr_op::Sum}, {rwAVG, expr_op::Avg},     {rwMIN, expr_op::Min},
    {rwMAX, expr_op::Max}, {rwCOUNT, expr_op::Count},
};

template <std::size_t N>
const TKeywordCode* FindKeyword(const TKeywordCode (&table)[N], const TToken& token) {
  // A parameter value spelled like a keyword must not start a function, so tokens that come from
  // parameters never match.
  if (token.FromParam || token.TokenType != tktReservedWord) return nullptr;
  for (const TKeywordCode& row : table)
    if (row.Keyword == token.ReservedWord) return &row;
  return nullptr;
}

bool IsQuotedLiteral(const TToken& token) { return token.TokenType == tktQuotedString; }

}  // namespace

// Tried by StringOperand once Primary has failed. The argument is a whole StringExpression, so
// calls nest and a + inside the brackets concatenates: UPPER(a + b) joins the two texts.
TExprNodePtr TExprGrammar::StringFunction() {
  if (IsKeyword(rwSUBSTRING)) return Substring();
  if (IsKeyword(rwTOSTRING)) return ToStringFunction();
  const TKeywordCode* f = FindKeyword(kStringFunctions, e_.Token);
  if (f == nullptr) return nullptr;
  const std::string name = OperatorName(f->Code);
  e_.NextToken();
  Require(tktLeftParenthesis, 2094);
  // An empty pair of brackets and an argument that cannot be read both end in error 2096.
  TExprNodePtr argument = IsType(tktRightParenthesis) ? nullptr : StringExpression();
  if (!argument) e_.RaiseAtToken(2096, name);
  Require(tktRightParenthesis, 2095);
  return std::make_unique<TUTblExprNodeStringFunction>(f->Code, std::move(argument));
}

// Reads SUBSTRING(s, 2, 3) and SUBSTRING(s FROM 2 FOR 3); each separator is tested on its own, so
// the two styles may be mixed. Start and length are read by Additive, which refuses string
// literals.
TExprNodePtr TExprGrammar::Substring() {
  e_.NextToken();
  Require(tktLeftParenthesis, 2126);
  TExprNodePtr text = StringExpression();
  if (!text) e_.RaiseArgumentExpected(2127, "SUBSTRING");
  if (!IsType(tktComma) && !IsKeyword(rwFROM)) e_.RaiseAtToken(2128, ",' or 'from");
  e_.NextToken();
  TExprNodePtr start = Additive();
  if (!start) e_.RaiseArgumentExpected(2129, "SUBSTRING");
  TExprNodePtr length;
  if (IsType(tktComma) || IsKeyword(rwFOR)) {
    e_.NextToken();
    const std::int32_t at = e_.SavePosition();
    length = Additive();
    // Additive can stop in the middle of what it could not read. Going back makes error 2131 point
    // at the first token after the separator.
    if (!length) e_.RestorePosition(at);
  } else if (!IsType(tktRightParenthesis)) {
    // Raised only when no length was begun, so the message names every token that may follow the
    // start. After a length, the Require below reports the missing bracket.
    e_.RaiseAtToken(2130, ")' or ',' or 'FOR");
  }
  Require(tktRightParenthesis, 2131);
  return std::make_unique<TUTblExprNodeStringFunction>(expr_op::Substring, std::move(text), std::move(start),
                                                       std::move(length));
}

// The value may be of any kind, but the format has to be a quoted literal: the node cuts it into
// tokens when it is built, before any row is read.
TExprNodePtr TExprGrammar::ToStringFunction() {
  e_.NextToken();
  Require(tktLeftParenthesis, 2147);
  TExprNodePtr value = ValueExpression();
  if (!value) e_.RaiseArgumentExpected(2148, "TOSTRING");
  if (!IsType(tktComma) && !IsKeyword(rwFROM)) e_.RaiseAtToken(2149, ",");
  e_.NextToken();
  if (!IsQuotedLiteral(e_.Token)) e_.RaiseAtToken(2144);
  // Copied before the cursor moves, because NextToken replaces the current token.
  const std::string format = e_.Token.Text;
  e_.NextToken();
  Require(tktRightParenthesis, 2131);
  return std::make_unique<TUTblExprNodeDateFunction>(expr_op::ToString, std::move(value), format);
}

// Reads POS(x, s) and POSITION(x IN s). IN can serve as separator because StringExpression stops
// at it; only Predicate reads IN as an operator. The sought text becomes the first child and the
// searched text the second.
TExprNodePtr TExprGrammar::PosFunction() {
  if (!IsKeyword(rwPOS) && !IsKeyword(rwPOSITION)) return nullptr;
  e_.NextToken();
  Require(tktLeftParenthesis, 2132);
  TExprNodePtr sought = StringExpression();
  if (!sought) e_.RaiseArgumentExpected(2134, "POS");
  if (!IsType(tktComma) && !IsKeyword(rwIN)) e_.RaiseAtToken(2135, ",' or 'IN");
  e_.NextToken();
  TExprNodePtr text = StringExpression();
  if (!text) e_.RaiseArgumentExpected(2136, "POS");
  Require(tktRightParenthesis, 2133);
  return std::make_unique<TUTblExprNodeStringFunction>(expr_op::Pos, std::move(sought), std::move(text));
}

// Called from Factor, so that the length can take part in arithmetic, as in LENGTH(a) + 1,
// although its argument is a string expression.
TExprNodePtr TExprGrammar::LengthFunction() {
  if (!IsKeyword(rwLENGTH)) return nullptr;
  e_.NextToken();
  Require(tktLeftParenthesis, 2137);
  TExprNodePtr text = StringExpression();
  if (!text) e_.RaiseArgumentExpected(2138, "LENGTH");
  Require(tktRightParenthesis, 2139);
  return std::make_unique<TUTblExprNodeStringFunction>(expr_op::Length, std::move(text));
}

// Accepts LASTAUTOINC(), LASTAUTOINC(t) and the full form LASTAUTOINC(MEMORY t PASSWORD p). MEMORY
// and PASSWORD are optional independently of each other.
TExprNodePtr TExprGrammar::LastAutoInc() {
  if (!IsKeyword(rwLASTAUTOINC)) return nullptr;
  e_.NextToken();
  if (!IsType(tktLeftParenthesis)) e_.RaiseAtToken(2155);
  e_.NextToken();
  auto node = std::make_unique<TUTblExprNodeSystem>();
  // A parameter enters this branch too, only to be refused with error 2152 below.
  if (IsNameOrKeyword() || e_.Token.FromParam) {
    if (IsKeyword(rwMEMORY)) {
      node->InMemory = true;
      e_.ExpectToken(TokenTypeBit(tktString) | TokenTypeBit(tktQuotedString) | TokenTypeBit(tktBracketedString) |
                         TokenTypeBit(tktReservedWord),
                     2152, true);
    }
    // A parameter value is never a table name.
    if (e_.Token.FromParam) e_.RaiseAtToken(2152);
    node->TableName = e_.Token.Text;
    e_.NextToken();
    if (IsKeyword(rwPASSWORD)) {
      e_.NextToken();
      // Reserved words are accepted, so a password that happens to be spelled like a keyword needs
      // no quotes.
      const std::uint8_t t = e_.Token.TokenType;
      if (t != tktString && t != tktQuotedString && t != tktBracketedString && t != tktReservedWord)
        e_.RaiseAtToken(2153);
      node->Password = e_.Token.Text;
      e_.NextToken();
    }
    if (!IsType(tktRightParenthesis)) e_.RaiseAtToken(2154);
  }
  e_.NextToken();
  return node;
}

// Shared by Factor, for ISNULL inside a value, and IsTest, for ISNULL at the start of a condition.
// The second argument is optional and stays null when there is no comma.
TExprNodePtr TExprGrammar::IsNullFunction() {
  if (!IsKeyword(rwISNULL)) return nullptr;
  e_.NextToken();
  Require(tktLeftParenthesis, 69);
  TExprNodePtr first = ValueExpression();
  if (!first) e_.RaiseArgumentExpected(66, "ISNULL");
  TExprNodePtr second;
  if (IsType(tktComma)) {
    e_.NextToken();
    second = ValueExpression();
  }
  Require(tktRightParenthesis, 67);
  return std::make_unique<TUTblExprNodeIsNullFunction>(expr_op::IsNullFunc, std::move(first), std::move(second));
}

TExprNodePtr TExprGrammar::DateFunction() {
  if (IsKeyword(rwSYSDATE) || IsKeyword(rwNOW) || IsKeyword(rwCURRENT_TIMESTAMP) || IsKeyword(rwCURRENT_DATE) ||
      IsKeyword(rwCURRENT_TIME)) {
    // SYSDATE, NOW and CURRENT_TIMESTAMP are synonyms and fall through to CurrentDateTime.
    const TExprOperator op = IsKeyword(rwCURRENT_DATE)   ? expr_op::CurrentDate
                             : IsKeyword(rwCURRENT_TIME) ? expr_op::CurrentTime
                                                         : expr_op::CurrentDateTime;
    e_.NextToken();
    return std::make_unique<TUTblExprNodeDateFunction>(op, nullptr);
  }
  if (IsKeyword(rwTODATE)) {
    e_.NextToken();
    Require(tktLeftParenthesis, 2142);
    TExprNodePtr text = StringExpression();
    if (!text) e_.RaiseArgumentExpected(2141, "ToDate");
    if (!IsType(tktComma)) e_.RaiseAtToken(2143, ",");
    e_.NextToken();
    if (!IsQuotedLiteral(e_.Token)) e_.RaiseAtToken(2144);
    const std::string format = e_.Token.Text;
    e_.NextToken();
    Require(tktRightParenthesis, 2145);
    return std::make_unique<TUTblExprNodeDateFunction>(expr_op::ToDate, std::move(text), format);
  }
  // EXTRACT differs from the direct call only in its separator and error codes; EXTRACT(YEAR FROM
  // d) and YEAR(d) build the same node.
  const bool extract = IsKeyword(rwEXTRACT);
  if (extract) {
    e_.NextToken();
    Require(tktLeftParenthesis, 74);
  }
  const TKeywordCode* part = FindKeyword(kDateParts, e_.Token);
  // After EXTRACT( the cursor has already moved when this returns null. ValueExpression copes with
  // that by restoring its start position.
  if (part == nullptr) return nullptr;
  const std::string name = e_.Token.Text;
  e_.NextToken();
  if (extract) {
    if (!IsType(tktComma) && !IsKeyword(rwFROM)) e_.RaiseAtToken(75);
    e_.NextToken();
  } else {
    Require(tktLeftParenthesis, 71);
  }
  TExprNodePtr value = ValueExpression();
  if (!value) e_.RaiseArgumentExpected(73, name);
  Require(tktRightParenthesis, 72);
  return std::make_unique<TUTblExprNodeDateFunction>(part->Code, std::move(value));
}

TExprNodePtr TExprGrammar::NumericFunction() {
  const TKeywordCode* f = FindKeyword(kNumericFunctions, e_.Token);
  if (f == nullptr) return nullptr;
  const std::string name = OperatorName(f->Code);
  e_.NextToken();
  // RANDOM without brackets is complete. With an opening bracket it needs an argument like the
  // other functions.
  if (f->Code == expr_op::Random && !IsType(tktLeftParenthesis))
    return std::make_unique<TUTblExprNodeArithmetic>(expr_op::Random);
  Require(tktLeftParenthesis, 78);
  // ValueExpression and not Additive, so that text arguments work too: in HEX('abc') Additive
  // refuses the literal and StringExpression then takes it.
  TExprNodePtr first = ValueExpression();
  if (!first) e_.RaiseArgumentExpected(79, name);
  TExprNodePtr second;
  // MOD and POWER demand a second argument, while ROUND, TRUNCATE and HEX take one only after a
  // comma. For the remaining functions a comma fails at the closing bracket with error 80.
  if (f->Code == expr_op::Mod || f->Code == expr_op::Power) {
    if (!IsType(tktComma)) e_.RaiseAtToken(81, ",");
    e_.NextToken();
    second = ValueExpression();
    if (!second) e_.RaiseArgumentExpected(82, name);
  } else if ((f->Code == expr_op::Round || f->Code == expr_op::Truncate || f->Code == expr_op::Hex) &&
             IsType(tktComma)) {
    e_.NextToken();
    second = ValueExpression();
    if (!second) e_.RaiseArgumentExpected(83, name);
  }
  Require(tktRightParenthesis, 80);
  return std::make_unique<TUTblExprNodeArithmetic>(f->Code, std::move(first), std::move(second));
}

// COUNT(*) needs a look two tokens ahead. If the star is missing, as in COUNT(x), the cursor
// returns to COUNT and the general path reads the call from its beginning.
TExprNodePtr TExprGrammar::Aggregate() {
  const std::int32_t start = e_.SavePosition();
  if (IsKeyword(rwCOUNT)) {
    e_.NextToken();
    if (IsType(tktLeftParenthesis)) {
      e_.NextToken();
      if (IsOperator("*")) {
        e_.NextToken();
        Require(tktRightParenthesis, 2103);
        return std::make_unique<TUTblExprNodeAggregated>(expr_op::CountAll, nullptr, false);
      }
    }
    e_.RestorePosition(start);
  }
  const TKeywordCode* f = FindKeyword(kAggregates, e_.Token);
  if (f == nullptr) return nullptr;
  const std::string name = OperatorName(f->Code);
  e_.NextToken();
  bool distinct = false;
  // DISTINCT is accepted before the bracket as well as inside it: SUM DISTINCT (x) and
  // SUM(DISTINCT x) give the same node.
  if (IsKeyword(rwDISTINCT)) {
    distinct = true;
    e_.NextToken();
  }
  Require(tktLeftParenthesis, 2104);
  if (IsKeyword(rwDISTINCT)) {
    distinct = true;
    e_.NextToken();
  }
  TExprNodePtr argument = ValueExpression();
  if (!argument) e_.RaiseArgumentExpected(2105, name);
  Require(tktRightParenthesis, 2106);
  return std::make_unique<TUTblExprNodeAggregated>(f->Code, std::move(argument), distinct);
}

// Up to the separator this rule gives up by returning null, leaving the rewind to PrimaryBody.
// Errors are raised only once AS or the comma has been consumed.
TExprNodePtr TExprGrammar::Cast() {
  if (!IsKeyword(rwCAST)) return nullptr;
  e_.NextToken();
  if (!IsType(tktLeftParenthesis)) return nullptr;
  e_.NextToken();
  TExprNodePtr operand;
  // Handled here because ValueExpression would turn NULL into an integer null before the cast sees
  // it.
  if (IsKeyword(rwNULL)) {
    e_.NextToken();
    TTypedValue null;
    operand = std::make_unique<TUTblExprNodeConst>(std::move(null));
  } else {
    operand = ValueExpression();
  }
  if (!operand || (!IsType(tktComma) && !IsKeyword(rwAS))) {
    // Returns the operand's primaries to the memo, so another rule that reads the same tokens need
    // not parse them again.
    Discard(std::move(operand));
    return nullptr;
  }
  e_.NextToken();
  // A parameter value is never a type name.
  const TFieldType type =
      e_.Token.FromParam || e_.Token.TokenType == tktNone ? ftUnknown : FieldTypeBySQLName(e_.Token.Text);
  // The ranges depend on the order of the TFieldType values. A parameter or a missing name has
  // become ftUnknown above and is refused here with error 2115.
  const bool allowed = (type >= ftString && type <= ftCurrency) || (type >= ftDate && type <= ftDateTime) ||
                       type == ftWideString || type == ftLargeint;
  if (!allowed) throw UTblException(2115, "", {FieldTypeName(type)});
  e_.NextToken();
  // The type is a single token: anything between it and the closing bracket, such as a length,
  // raises 2116.
  Require(tktRightParenthesis, 2116);
  return std::make_unique<TUTblExprNodeCast>(std::move(operand), type);
}

}  // namespace db

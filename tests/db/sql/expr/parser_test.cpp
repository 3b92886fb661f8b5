// TUTblExpression parsing: the grammar's edge texts as (text, tree) rows,
// the errors of every rule with their arguments and positions, the
// flattening of AND, and hostile nesting that must be refused or parsed
// quickly instead of exhausting time or stack.
#include <gtest/gtest.h>

#include <string>

#include "db/sql/expr/expression.h"
#include "db/sql/lex/lexer.h"
#include "db/sql/support/tree_shape.h"
#include "rtl/rtl_state.h"

namespace db::testing {
namespace {

// Each test hands SQL text to TUTblExpression and compares the resulting tree as text, so the
// grammar is checked without evaluating anything, apart from one test that reads a float constant.
// Three tables of rows cover general grammar, function errors and function trees, and all go
// through ParsedShape. The remaining tests cover what a row cannot express: a changed decimal
// separator, a lexer that has already run dry, and generated texts thousands of levels deep. An
// expression may end before the statement does, so the rows also record the token at which the
// parser stopped and left the rest to its caller.
class Parser : public EngineTest {};

// Successful rows and error rows share this layout. The text after " | " is empty when the whole
// input was used.
struct ParseCase {
  const char* Sql;
  bool Condition;
  const char* Shape;  // the tree and the token the parse stopped at, or the error
};

// These names stand in for a bare true or false in the rows. The choice matters: TRUE is valid
// either way, but a lone column name is a value and is refused as a condition.
constexpr bool kParseCondition = true;
constexpr bool kParseValue = false;

// A number is the node's operator and the parentheses hold its operands. Subtraction is stored as
// addition of a negated operand, and the minus sticks to the first factor: a - b * c is
// 21(a,23(22(b),c)). The bit operators bind tighter than plus and minus, so 10 - 3 & 1 groups as
// 10 + ((-3) & 1). AND takes in the operands of a bracketed AND one level deep; with the bracket
// on the left alone, the new operand comes first, so (a = 1 AND b = 2) AND c = 3 starts with c. OR
// stays nested to the left.
const ParseCase kParseCases[] = {
    // conditions
    {"NOT a = 1", kParseCondition, "7(1(a,1)) | "},
    {"! a = 1", kParseCondition, "7(1(a,1)) | "},
    {"a = 1 OR b = 2 OR c = 3", kParseCondition, "9(9(1(a,1),1(b,2)),1(c,3)) | "},
    {"a = 1 AND b = 2 && c = 3", kParseCondition, "8(1(a,1),1(b,2),1(c,3)) | "},
    {"(a = 1 AND b = 2) AND (c = 3 AND d = 4)", kParseCondition, "8(1(a,1),1(b,2),1(c,3),1(d,4)) | "},
    {"(a = 1 AND b = 2) AND c = 3", kParseCondition, "8(1(c,3),1(a,1),1(b,2)) | "},
    {"a = 1 AND (b = 2 AND (c = 3 AND d = 4))", kParseCondition, "8(1(a,1),1(b,2),8(1(c,3),1(d,4))) | "},
    {"c < (a + b)", kParseCondition, "4(c,21(a,b)) | "},
    {"active = TRUE", kParseCondition, "1(active,TRUE) | "},
    {"TRUE", kParseCondition, "TRUE | "},
    {"(a = 1) IS NOT FALSE", kParseCondition, "1(a,1) | "},
    {"(a = 1) IS TRUE", kParseCondition, "1(a,1) | "},
    {"(a = 1) IS NOT TRUE", kParseCondition, "7(1(a,1)) | "},
    {"(a = 1) IS FALSE", kParseCondition, "7(1(a,1)) | "},
    {"(a = 1) IS UNKNOWN", kParseCondition, "17(1(a,1)) | "},
    {"(a = 1) IS NOT UNKNOWN", kParseCondition, "18(1(a,1)) | "},
    {"a = NULL b", kParseCondition, "1(a,NULL) | b"},
    {"a == 1", kParseCondition, "1(a,1) | "},
    {"a != 1", kParseCondition, "2(a,1) | "},
    {"a <> 1", kParseCondition, "2(a,1) | "},
    {"a >= 1", kParseCondition, "5(a,1) | "},
    {"a <= 1", kParseCondition, "6(a,1) | "},
    {"a LIKE 'x%'", kParseCondition, "14(a,'x%') | "},
    {"a NOT LIKE 'x%'", kParseCondition, "15(a,'x%') | "},
    {"a IS NULL", kParseCondition, "17(a) | "},
    {"a IS NOT NULL", kParseCondition, "18(a) | "},
    {"a BETWEEN 1 AND 2", kParseCondition, "12(a,1,2) | "},
    {"a NOT BETWEEN 1 AND 2 AND b = 1", kParseCondition, "8(13(a,1,2),1(b,1)) | "},
    {"x IN (1, 2, 3)", kParseCondition, "10(x,1,2,3) | "},
    {"x IN (1 2 3)", kParseCondition, "10(x,1,2,3) | "},
    {"x NOT IN ('a')", kParseCondition, "11(x,'a') | "},
    {"ISNULL(x) AND y = 1", kParseCondition, "8(16(x),1(y,1)) | "},
    {"a = 1 ORDER BY a", kParseCondition, "1(a,1) | ORDER"},
    // values
    {"a - b * c", kParseValue, "21(a,23(22(b),c)) | "},
    {"10 - 3 & 1", kParseValue, "21(10,68(22(3),1)) | "},
    {"a * b / c % d MOD e", kParseValue, "61(61(24(23(a,b),c),d),e) | "},
    {"a | b << 2 SHR 1 ^ c XOR d", kParseValue, "72(72(71(70(69(a,b),2),1),c),d) | "},
    {"~a - b", kParseValue, "21(67(a),22(b)) | "},
    {"!b * 2", kParseValue, "7(b) | *"},
    {"-5", kParseValue, "22(5) | "},
    {"+5", kParseValue, "5 | "},
    {"1 + 2", kParseValue, "21(1,2) | "},
    {"'a' + 1", kParseValue, "26('a',1) | "},
    {"1 + 'a'", kParseValue, "26(1,'a') | "},
    {"a || b || 'c'", kParseValue, "26(a,b,'c') | "},
    {"('a')", kParseValue, "'a' | "},
    {"YEAR(d) + 1", kParseValue, "46(d) | +"},
    {"''", kParseValue, "NULL | "},
    {"t.[SELECT]", kParseValue, "t.SELECT | "},
    {"[SELECT]", kParseValue, "SELECT | "},
    {"SELECT", kParseValue, "none | SELECT"},
    {"t.*", kParseValue, "t.* | "},
    {"1.5", kParseValue, "1.5 | "},
    {"TRUE", kParseValue, "TRUE | "},
    {"NULL", kParseValue, "NULL | "},
    {"f(1)", kParseValue, "none | f"},
    {"CASE", kParseValue, "none | CASE"},
    {"CAST(NULL AS INTEGER)", kParseValue, "74(NULL) | "},
    {"CAST(a, varchar)", kParseValue, "74(a) | "},
    {"LASTAUTOINC()", kParseValue, "LASTAUTOINC() | "},
    {"LASTAUTOINC(MEMORY t PASSWORD 'p') + 1", kParseValue, "21(LASTAUTOINC(MEMORY t PASSWORD p),1) | "},
    // errors
    {"(a + b) > c", kParseCondition, "#1041 Boolean expression expected, but 'a' found at line 1, column 2"},
    {"active", kParseCondition, "#1041 Boolean expression expected, but 'active' found at line 1, column 1"},
    {"a IS TRUE", kParseCondition, "#1041 Boolean expression expected, but 'a' found at line 1, column 1"},
    {"x IN (1, )", kParseCondition, "#1041 Boolean expression expected, but 'x' found at line 1, column 1"},
    {"a = 1 OR", kParseCondition, "#1041 Boolean expression expected, but 'OR' found at line 1, column 7"},
    {"a = 1 IS MAYBE", kParseCondition, "#1042 Unexpected token 'MAYBE' found at line 1, column 10"},
    {"a = 1 IS NOT MAYBE", kParseCondition, "#1043 Unexpected token 'MAYBE' found at line 1, column 14"},
    {"a = 1 IS SELECT", kParseCondition,
     "#1044 Token 'TRUE, FALSE or UNKNOWN' expected, but 'SELECT' found at line 1, column 10"},
    {"a = 1 IS", kParseCondition, "#1008 Unexpected end of SQL command found at line 1"},
    {"(a = 1 b)", kParseCondition, "#2111 ')' symbol expected, but 'b' found at line 1, column 8"},
    {"a = (1 + 2 b)", kParseCondition, "#2111 ')' symbol expected, but 'b' found at line 1, column 12"},
    {"2147483648", kParseValue, "2147483648 | "},  // a LargeInt constant
    {"9223372036854775808", kParseValue, "'9223372036854775808' ist kein g\xFCltiger Integerwert"},
    {"12abc", kParseValue, "'12abc' ist kein g\xFCltiger Integerwert"},
    {"1e999", kParseValue, "'1e999' ist kein g\xFCltiger Gleitkommawert"},
    {"CAST(x AS AUTOINC)", kParseValue, "#2115 Cannot convert an expression to specified type: 'AutoInc'"},
    {"CAST(x AS BLOB)", kParseValue, "#2115 Cannot convert an expression to specified type: 'unknown'"},
    {"CAST(x AS INT)", kParseValue, "#2115 Cannot convert an expression to specified type: 'unknown'"},
    {"CAST(x AS INTEGER x)", kParseValue, "#2116 ')' symbol expected, but 'x' found at line 1, column 19"},
    {"LASTAUTOINC t", kParseValue, "#2155 '(' symbol expected, but 't' found at line 1, column 13"},
    {"LASTAUTOINC(MEMORY ())", kParseValue, "#2152 Table name expected, but '(' found at line 1, column 20"},
    {"LASTAUTOINC(t PASSWORD ,)", kParseValue,
     "#2153 Quoted password expected (for PASSWORD \"passwordData\"), but ',' found at line 1, column 24"},
    {"LASTAUTOINC(t u)", kParseValue, "#2154 ')' symbol expected, but 'u' found at line 1, column 15"},
};

// Error rows pin the position as well as the text. When an operand cannot be completed, the
// position is often that of its start: x IN (1, ) is reported at x in column 1, and a = 1 OR at
// the OR in column 7. "none" with a token means that the parser built nothing and consumed
// nothing, as for SELECT or an unknown function f(1), which is a different outcome from an error.
TEST_F(Parser, EdgeTextsGiveTheirTrees) {
  for (const ParseCase& c : kParseCases) {
    SCOPED_TRACE(c.Sql);
    EXPECT_EQ(ParsedShape(c.Sql, c.Condition), c.Shape);
  }
}

// Each place in the grammar has its own error number, so a row shows which check fired and not
// just that one did. Columns count from 1 and point at the offending token: in MOD(1 2) the 2
// stands in column 7. Messages use the function's main name and not the spelling in the text, so
// CEIL reports CEILING, RAND reports RANDOM and POW reports POWER. TOSTRING shares 2131 with
// SUBSTRING and 2144 with TODATE, so those numbers alone do not identify the function.
const ParseCase kFunctionErrorCases[] = {
    {"ISNULL x", kParseValue, "#69 '(' symbol expected, but 'x' found at line 1, column 8"},
    {"ISNULL()", kParseValue, "#66 Argument expected for function 'ISNULL' at line 1, column 8"},
    {"ISNULL(x y)", kParseValue, "#67 ')' symbol expected, but 'y' found at line 1, column 10"},
    {"EXTRACT MONTH", kParseValue, "#74 '(' symbol expected, but 'MONTH' found at line 1, column 9"},
    {"EXTRACT(MONTH d)", kParseValue, "#75 FROM or ',' expected, but 'd' found at line 1, column 15"},
    {"EXTRACT(MONTH FROM )", kParseValue, "#73 Argument expected for function 'MONTH' at line 1, column 20"},
    {"MONTH d", kParseValue, "#71 '(' symbol expected, but 'd' found at line 1, column 7"},
    {"MONTH(d x)", kParseValue, "#72 ')' symbol expected, but 'x' found at line 1, column 9"},
    {"ABS x", kParseValue, "#78 '(' symbol expected, but 'x' found at line 1, column 5"},
    {"CEIL()", kParseValue, "#79 Argument expected for function 'CEILING' at line 1, column 6"},
    {"RAND()", kParseValue, "#79 Argument expected for function 'RANDOM' at line 1, column 6"},
    {"ABS(1 2)", kParseValue, "#80 ')' symbol expected, but '2' found at line 1, column 7"},
    {"MOD(1 2)", kParseValue, "#81 Token ',' expected, but '2' found at line 1, column 7"},
    {"POW(1,)", kParseValue, "#82 Argument expected for function 'POWER' at line 1, column 7"},
    {"TRUNC(1,)", kParseValue, "#83 Argument expected for function 'TRUNCATE' at line 1, column 9"},
    {"COUNT(* x)", kParseValue, "#2103 ')' symbol expected, but 'x' found at line 1, column 9"},
    {"SUM x", kParseValue, "#2104 '(' symbol expected, but 'x' found at line 1, column 5"},
    {"AVG()", kParseValue, "#2105 Argument expected for function 'AVG' at line 1, column 5"},
    {"MAX(a b)", kParseValue, "#2106 ')' symbol expected, but 'b' found at line 1, column 7"},
    {"UPPER x", kParseValue, "#2094 '(' symbol expected, but 'x' found at line 1, column 7"},
    {"UPPER()", kParseValue, "#2096 String argument expected for function 'UPPER', but ')' found at line 1, column 7"},
    {"LOWER(a b)", kParseValue, "#2095 ')' symbol expected, but 'b' found at line 1, column 9"},
    {"SUBSTRING x", kParseValue, "#2126 '(' symbol expected, but 'x' found at line 1, column 11"},
    {"SUBSTRING()", kParseValue, "#2127 Argument expected for function 'SUBSTRING' at line 1, column 11"},
    {"SUBSTRING('abc' 2)", kParseValue, "#2128 Token ',' or 'from' expected, but '2' found at line 1, column 17"},
    {"SUBSTRING('abc' FROM )", kParseValue, "#2129 Argument expected for function 'SUBSTRING' at line 1, column 22"},
    {"SUBSTRING('abc' FROM 2 x)", kParseValue,
     "#2130 Token ')' or ',' or 'FOR' expected, but 'x' found at line 1, column 24"},
    {"SUBSTRING('abc' FROM 2 FOR 1 x)", kParseValue, "#2131 ')' symbol expected, but 'x' found at line 1, column 30"},
    {"TOSTRING x", kParseValue, "#2147 '(' symbol expected, but 'x' found at line 1, column 10"},
    {"TOSTRING()", kParseValue, "#2148 Argument expected for function 'TOSTRING' at line 1, column 10"},
    {"TOSTRING(d 'x')", kParseValue, "#2149 Token ',' expected, but 'x' found at line 1, column 12"},
    {"TOSTRING(d, x)", kParseValue, "#2144 Const DateFormat string expected, but 'x' found at line 1, column 13"},
    {"TOSTRING(d, 'DD' x)", kParseValue, "#2131 ')' symbol expected, but 'x' found at line 1, column 18"},
    {"POS x", kParseValue, "#2132 '(' symbol expected, but 'x' found at line 1, column 5"},
    {"POS()", kParseValue, "#2134 Argument expected for function 'POS' at line 1, column 5"},
    {"POS('a' 'b')", kParseValue, "#2135 Token ',' or 'IN' expected, but 'b' found at line 1, column 9"},
    {"POS('a' IN )", kParseValue, "#2136 Argument expected for function 'POS' at line 1, column 12"},
    {"POSITION('a', 'b' x)", kParseValue, "#2133 ')' symbol expected, but 'x' found at line 1, column 19"},
    {"LENGTH x", kParseValue, "#2137 '(' symbol expected, but 'x' found at line 1, column 8"},
    {"LENGTH()", kParseValue, "#2138 Argument expected for function 'LENGTH' at line 1, column 8"},
    {"LENGTH('a' x)", kParseValue, "#2139 ')' symbol expected, but 'x' found at line 1, column 12"},
    {"TODATE x", kParseValue, "#2142 '(' symbol expected, but 'x' found at line 1, column 8"},
    {"TODATE()", kParseValue, "#2141 Argument expected for function 'ToDate' at line 1, column 8"},
    {"TODATE('a' 'b')", kParseValue, "#2143 Token ',' expected, but 'b' found at line 1, column 12"},
    {"TODATE('a', b)", kParseValue, "#2144 Const DateFormat string expected, but 'b' found at line 1, column 13"},
    {"TODATE('a', 'b' x)", kParseValue, "#2145 ')' symbol expected, but 'x' found at line 1, column 17"},
};

TEST_F(Parser, FunctionErrorsNameTheFunctionAndThePosition) {
  for (const ParseCase& c : kFunctionErrorCases) {
    SCOPED_TRACE(c.Sql);
    EXPECT_EQ(ParsedShape(c.Sql, c.Condition), c.Shape);
  }
}

// Different spellings must lead to the same node: MONTH(d) and both forms of EXTRACT give 48(d). A
// format string is not an operand, so TOSTRING and TODATE show just their first argument, and the
// DISTINCT inside SUM leaves no mark in the shape either. A missing last argument is tolerated in
// ISNULL(x, ) and after FOR. NOW takes no parentheses and leaves "(" unread, and WEEK is no part
// that EXTRACT knows, so nothing is consumed there.
const ParseCase kFunctionShapeCases[] = {
    {"EXTRACT(MONTH FROM d)", kParseValue, "48(d) | "},
    {"EXTRACT(MONTH, d)", kParseValue, "48(d) | "},
    {"MONTH(d)", kParseValue, "48(d) | "},
    {"EXTRACT(WEEK FROM d)", kParseValue, "none | EXTRACT"},
    {"NOW()", kParseValue, "41() | ("},
    {"SYSDATE", kParseValue, "41() | "},
    {"CURRENT_DATE", kParseValue, "42() | "},
    {"CURRENT_TIME", kParseValue, "43() | "},
    {"TODATE('1.2.2020', 'D.M.YYYY')", kParseValue, "44('1.2.2020') | "},
    {"TOSTRING(d FROM 'DD')", kParseValue, "45(d) | "},
    {"SUBSTRING('abc' FROM 2 FOR)", kParseValue, "34('abc',2) | "},
    {"SUBSTRING(s, 2, n + 1)", kParseValue, "34(s,2,21(n,1)) | "},
    {"POS('b' IN 'abc') + 1", kParseValue, "21(33('b','abc'),1) | "},
    {"LENGTH(s || 'x')", kParseValue, "32(26(s,'x')) | "},
    {"UPPER(s) || LOWER(TRIM(s))", kParseValue, "26(27(s),28(29(s))) | "},
    {"ISNULL(x, 0)", kParseValue, "16(x,0) | "},
    {"ISNULL(x, )", kParseValue, "16(x) | "},
    {"COUNT(*)", kParseValue, "40() | "},
    {"COUNT DISTINCT (x)", kParseValue, "39(x) | "},
    {"SUM(DISTINCT x + 1)", kParseValue, "35(21(x,1)) | "},
    {"RANDOM", kParseValue, "63() | "},
    {"RAND(10)", kParseValue, "63(10) | "},
    {"HEX(x, 2)", kParseValue, "73(x,2) | "},
    {"ROUND(x)", kParseValue, "64(x) | "},
    {"MOD(7, 3) + POWER(2, 3)", kParseValue, "21(61(7,3),62(2,3)) | "},
};

TEST_F(Parser, FunctionsBuildTheirNodes) {
  for (const ParseCase& c : kFunctionShapeCases) {
    SCOPED_TRACE(c.Sql);
    EXPECT_EQ(ParsedShape(c.Sql, c.Condition), c.Shape);
  }
}

TEST_F(Parser, FloatLiteralsIgnoreTheDecimalSeparator) {
  // The setting is global and affects how numbers are read and printed elsewhere. SQL text must
  // keep the point as its decimal sign, or the same statement would mean different things under
  // different settings.
  rtl::GlobalFormatSettings().DecimalSeparator = ',';
  TUlvoLexer lexer("1.5", nullptr);
  lexer.NextCommand();
  TUTblExpression e(&lexer);
  e.ParseValue();
  // No Bind is needed before this read and no dataset is passed, because the tree is a single
  // constant.
  EXPECT_EQ(AsFloat(e.GetValue(nullptr)), 1.5);
}

TEST_F(Parser, NoTokenRaises1039WithTheStatementsLastLine) {
  TUlvoLexer lexer("a = 1\n AND", nullptr);
  lexer.NextCommand();
  TToken t;
  while (lexer.NextToken(t)) {
  }
  TUTblExpression e(&lexer);
  EXPECT_EQ(ErrorText([&] {
              e.ParseCondition();
              return std::string();
            }),
            "#1039 Unexpected end of SQL command found at line 2");
  // Parse without a choice of grammar is refused on this class; callers pick ParseCondition or
  // ParseValue.
  EXPECT_EQ(ErrorText([&] {
              e.Parse();
              return std::string();
            }),
            "This Method is not supported");
}

// Hostile nesting: each text parses or is refused quickly (the CTest
// timeout is the guard), never by exhausting the stack.
TEST_F(Parser, DeepNestingParsesOrIsRefusedQuickly) {
  const auto repeat = [](const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
  };
  // A depth of 300 must still be accepted, and the brackets leave no trace in the tree. A parser
  // that tried every level twice would need 2 to the power of 300 steps here, so finishing at all
  // shows that the work does not double with each bracket.
  EXPECT_EQ(ParsedShape("a = " + repeat("(", 300) + "1" + repeat(")", 300), kParseCondition), "1(a,1) | ");
  EXPECT_EQ(ParsedShape(repeat("(", 300) + "'x'" + repeat(")", 300) + " || 'y'", kParseValue), "26('x','y') | ");
  // Function calls do leave a node for each level, so just the first nine characters are compared,
  // which is three nested UPPER nodes.
  EXPECT_EQ(ParsedShape(repeat("UPPER(", 300) + "'x'" + repeat(")", 300), kParseValue).substr(0, 9), "27(27(27(");
  // The text stops before the column number, because the column depends on where the depth limit
  // strikes. The checks below compare this prefix, so the limit can change without breaking them
  // as long as 300 levels pass and the longer texts are refused.
  const std::string refused = "SQL expression nested too deeply at line 1, column ";
  EXPECT_EQ(ParsedShape(repeat("(", 5000) + "1" + repeat(")", 5000), kParseValue).substr(0, refused.size()), refused);
  EXPECT_EQ(ParsedShape(repeat("(", 5000) + "a = 1" + repeat(")", 5000), kParseCondition).substr(0, refused.size()),
            refused);
  // These chains contain no brackets but still nest: each further * or OR wraps the tree built so
  // far, as in 24(23(a,b),c). With 2000 links the tree would be 2000 levels deep, and any
  // recursive walk over it would go equally deep, so the limit has to count links as well as
  // brackets.
  EXPECT_EQ(ParsedShape("a" + repeat(" * a", 2000), kParseValue).substr(0, refused.size()), refused);
  EXPECT_EQ(ParsedShape("a = 1" + repeat(" OR a = 1", 2000), kParseCondition).substr(0, refused.size()), refused);
  // A long chain that stays flat is no nesting.
  EXPECT_EQ(ParsedShape("a" + repeat(" + a", 5000), kParseValue).substr(0, 6), "21(a,a");
  // AND collects its operands side by side in one node, so 5001 comparisons add no depth and the
  // limit must not count them. The prefix shows the first comparison directly below the AND; a
  // nested tree would have a second 8 in that place.
  EXPECT_EQ(ParsedShape("a = 1" + repeat(" AND a = 1", 5000), kParseCondition).substr(0, 8), "8(1(a,1)");
}

}  // namespace
}  // namespace db::testing

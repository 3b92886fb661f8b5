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

class Parser : public EngineTest {};

struct ParseCase {
  const char* Sql;
  bool Condition;
  const char* Shape;  // the tree and the token the parse stopped at, or the error
};

constexpr bool kCond = true;
constexpr bool kValue = false;

const ParseCase kParseCases[] = {
    // conditions
    {"NOT a = 1", kCond, "7(1(a,1)) | "},
    {"! a = 1", kCond, "7(1(a,1)) | "},
    {"a = 1 OR b = 2 OR c = 3", kCond, "9(9(1(a,1),1(b,2)),1(c,3)) | "},
    {"a = 1 AND b = 2 && c = 3", kCond, "8(1(a,1),1(b,2),1(c,3)) | "},
    {"(a = 1 AND b = 2) AND (c = 3 AND d = 4)", kCond, "8(1(a,1),1(b,2),1(c,3),1(d,4)) | "},
    {"(a = 1 AND b = 2) AND c = 3", kCond, "8(1(c,3),1(a,1),1(b,2)) | "},
    {"a = 1 AND (b = 2 AND (c = 3 AND d = 4))", kCond, "8(1(a,1),1(b,2),8(1(c,3),1(d,4))) | "},
    {"c < (a + b)", kCond, "4(c,21(a,b)) | "},
    {"active = TRUE", kCond, "1(active,TRUE) | "},
    {"TRUE", kCond, "TRUE | "},
    {"(a = 1) IS NOT FALSE", kCond, "1(a,1) | "},
    {"(a = 1) IS TRUE", kCond, "1(a,1) | "},
    {"(a = 1) IS NOT TRUE", kCond, "7(1(a,1)) | "},
    {"(a = 1) IS FALSE", kCond, "7(1(a,1)) | "},
    {"(a = 1) IS UNKNOWN", kCond, "17(1(a,1)) | "},
    {"(a = 1) IS NOT UNKNOWN", kCond, "18(1(a,1)) | "},
    {"a = NULL b", kCond, "1(a,NULL) | b"},
    {"a == 1", kCond, "1(a,1) | "},
    {"a != 1", kCond, "2(a,1) | "},
    {"a <> 1", kCond, "2(a,1) | "},
    {"a >= 1", kCond, "5(a,1) | "},
    {"a <= 1", kCond, "6(a,1) | "},
    {"a LIKE 'x%'", kCond, "14(a,'x%') | "},
    {"a NOT LIKE 'x%'", kCond, "15(a,'x%') | "},
    {"a IS NULL", kCond, "17(a) | "},
    {"a IS NOT NULL", kCond, "18(a) | "},
    {"a BETWEEN 1 AND 2", kCond, "12(a,1,2) | "},
    {"a NOT BETWEEN 1 AND 2 AND b = 1", kCond, "8(13(a,1,2),1(b,1)) | "},
    {"x IN (1, 2, 3)", kCond, "10(x,1,2,3) | "},
    {"x IN (1 2 3)", kCond, "10(x,1,2,3) | "},
    {"x NOT IN ('a')", kCond, "11(x,'a') | "},
    {"ISNULL(x) AND y = 1", kCond, "8(16(x),1(y,1)) | "},
    {"a = 1 ORDER BY a", kCond, "1(a,1) | ORDER"},
    // values
    {"a - b * c", kValue, "21(a,23(22(b),c)) | "},
    {"10 - 3 & 1", kValue, "21(10,68(22(3),1)) | "},
    {"a * b / c % d MOD e", kValue, "61(61(24(23(a,b),c),d),e) | "},
    {"a | b << 2 SHR 1 ^ c XOR d", kValue, "72(72(71(70(69(a,b),2),1),c),d) | "},
    {"~a - b", kValue, "21(67(a),22(b)) | "},
    {"!b * 2", kValue, "7(b) | *"},
    {"-5", kValue, "22(5) | "},
    {"+5", kValue, "5 | "},
    {"1 + 2", kValue, "21(1,2) | "},
    {"'a' + 1", kValue, "26('a',1) | "},
    {"1 + 'a'", kValue, "26(1,'a') | "},
    {"a || b || 'c'", kValue, "26(a,b,'c') | "},
    {"('a')", kValue, "'a' | "},
    {"YEAR(d) + 1", kValue, "46(d) | +"},
    {"''", kValue, "NULL | "},
    {"t.[SELECT]", kValue, "t.SELECT | "},
    {"[SELECT]", kValue, "SELECT | "},
    {"SELECT", kValue, "none | SELECT"},
    {"t.*", kValue, "t.* | "},
    {"1.5", kValue, "1.5 | "},
    {"TRUE", kValue, "TRUE | "},
    {"NULL", kValue, "NULL | "},
    {"f(1)", kValue, "none | f"},
    {"CASE", kValue, "none | CASE"},
    {"CAST(NULL AS INTEGER)", kValue, "74(NULL) | "},
    {"CAST(a, varchar)", kValue, "74(a) | "},
    {"LASTAUTOINC()", kValue, "LASTAUTOINC() | "},
    {"LASTAUTOINC(MEMORY t PASSWORD 'p') + 1", kValue, "21(LASTAUTOINC(MEMORY t PASSWORD p),1) | "},
    // errors
    {"(a + b) > c", kCond, "#1041 Boolean expression expected, but 'a' found at line 1, column 2"},
    {"active", kCond, "#1041 Boolean expression expected, but 'active' found at line 1, column 1"},
    {"a IS TRUE", kCond, "#1041 Boolean expression expected, but 'a' found at line 1, column 1"},
    {"x IN (1, )", kCond, "#1041 Boolean expression expected, but 'x' found at line 1, column 1"},
    {"a = 1 OR", kCond, "#1041 Boolean expression expected, but 'OR' found at line 1, column 7"},
    {"a = 1 IS MAYBE", kCond, "#1042 Unexpected token 'MAYBE' found at line 1, column 10"},
    {"a = 1 IS NOT MAYBE", kCond, "#1043 Unexpected token 'MAYBE' found at line 1, column 14"},
    {"a = 1 IS SELECT", kCond,
     "#1044 Token 'TRUE, FALSE or UNKNOWN' expected, but 'SELECT' found at line 1, column 10"},
    {"a = 1 IS", kCond, "#1008 Unexpected end of SQL command found at line 1"},
    {"(a = 1 b)", kCond, "#2111 ')' symbol expected, but 'b' found at line 1, column 8"},
    {"a = (1 + 2 b)", kCond, "#2111 ')' symbol expected, but 'b' found at line 1, column 12"},
    {"2147483648", kValue, "'2147483648' ist kein g\xFCltiger Integerwert"},
    {"12abc", kValue, "'12abc' ist kein g\xFCltiger Integerwert"},
    {"1e999", kValue, "'1e999' ist kein g\xFCltiger Gleitkommawert"},
    {"CAST(x AS AUTOINC)", kValue, "#2115 Cannot convert an expression to specified type: 'AutoInc'"},
    {"CAST(x AS BLOB)", kValue, "#2115 Cannot convert an expression to specified type: 'unknown'"},
    {"CAST(x AS INT)", kValue, "#2115 Cannot convert an expression to specified type: 'unknown'"},
    {"CAST(x AS INTEGER x)", kValue, "#2116 ')' symbol expected, but 'x' found at line 1, column 19"},
    {"LASTAUTOINC t", kValue, "#2155 '(' symbol expected, but 't' found at line 1, column 13"},
    {"LASTAUTOINC(MEMORY ())", kValue, "#2152 Table name expected, but '(' found at line 1, column 20"},
    {"LASTAUTOINC(t PASSWORD ,)", kValue,
     "#2153 Quoted password expected (for PASSWORD \"passwordData\"), but ',' found at line 1, column 24"},
    {"LASTAUTOINC(t u)", kValue, "#2154 ')' symbol expected, but 'u' found at line 1, column 15"},
};

TEST_F(Parser, EdgeTextsGiveTheirTrees) {
  for (const ParseCase& c : kParseCases) {
    SCOPED_TRACE(c.Sql);
    EXPECT_EQ(ParsedShape(c.Sql, c.Condition), c.Shape);
  }
}

const ParseCase kFunctionErrorCases[] = {
    {"ISNULL x", kValue, "#69 '(' symbol expected, but 'x' found at line 1, column 8"},
    {"ISNULL()", kValue, "#66 Argument expected for function 'ISNULL' at line 1, column 8"},
    {"ISNULL(x y)", kValue, "#67 ')' symbol expected, but 'y' found at line 1, column 10"},
    {"EXTRACT MONTH", kValue, "#74 '(' symbol expected, but 'MONTH' found at line 1, column 9"},
    {"EXTRACT(MONTH d)", kValue, "#75 FROM or ',' expected, but 'd' found at line 1, column 15"},
    {"EXTRACT(MONTH FROM )", kValue, "#73 Argument expected for function 'MONTH' at line 1, column 20"},
    {"MONTH d", kValue, "#71 '(' symbol expected, but 'd' found at line 1, column 7"},
    {"MONTH(d x)", kValue, "#72 ')' symbol expected, but 'x' found at line 1, column 9"},
    {"ABS x", kValue, "#78 '(' symbol expected, but 'x' found at line 1, column 5"},
    {"CEIL()", kValue, "#79 Argument expected for function 'CEILING' at line 1, column 6"},
    {"RAND()", kValue, "#79 Argument expected for function 'RANDOM' at line 1, column 6"},
    {"ABS(1 2)", kValue, "#80 ')' symbol expected, but '2' found at line 1, column 7"},
    {"MOD(1 2)", kValue, "#81 Token ',' expected, but '2' found at line 1, column 7"},
    {"POW(1,)", kValue, "#82 Argument expected for function 'POWER' at line 1, column 7"},
    {"TRUNC(1,)", kValue, "#83 Argument expected for function 'TRUNCATE' at line 1, column 9"},
    {"COUNT(* x)", kValue, "#2103 ')' symbol expected, but 'x' found at line 1, column 9"},
    {"SUM x", kValue, "#2104 '(' symbol expected, but 'x' found at line 1, column 5"},
    {"AVG()", kValue, "#2105 Argument expected for function 'AVG' at line 1, column 5"},
    {"MAX(a b)", kValue, "#2106 ')' symbol expected, but 'b' found at line 1, column 7"},
    {"UPPER x", kValue, "#2094 '(' symbol expected, but 'x' found at line 1, column 7"},
    {"UPPER()", kValue, "#2096 String argument expected for function 'UPPER', but ')' found at line 1, column 7"},
    {"LOWER(a b)", kValue, "#2095 ')' symbol expected, but 'b' found at line 1, column 9"},
    {"SUBSTRING x", kValue, "#2126 '(' symbol expected, but 'x' found at line 1, column 11"},
    {"SUBSTRING()", kValue, "#2127 Argument expected for function 'SUBSTRING' at line 1, column 11"},
    {"SUBSTRING('abc' 2)", kValue, "#2128 Token ',' or 'from' expected, but '2' found at line 1, column 17"},
    {"SUBSTRING('abc' FROM )", kValue, "#2129 Argument expected for function 'SUBSTRING' at line 1, column 22"},
    {"SUBSTRING('abc' FROM 2 x)", kValue,
     "#2130 Token ')' or ',' or 'FOR' expected, but 'x' found at line 1, column 24"},
    {"SUBSTRING('abc' FROM 2 FOR 1 x)", kValue, "#2131 ')' symbol expected, but 'x' found at line 1, column 30"},
    {"TOSTRING x", kValue, "#2147 '(' symbol expected, but 'x' found at line 1, column 10"},
    {"TOSTRING()", kValue, "#2148 Argument expected for function 'TOSTRING' at line 1, column 10"},
    {"TOSTRING(d 'x')", kValue, "#2149 Token ',' expected, but 'x' found at line 1, column 12"},
    {"TOSTRING(d, x)", kValue, "#2144 Const DateFormat string expected, but 'x' found at line 1, column 13"},
    {"TOSTRING(d, 'DD' x)", kValue, "#2131 ')' symbol expected, but 'x' found at line 1, column 18"},
    {"POS x", kValue, "#2132 '(' symbol expected, but 'x' found at line 1, column 5"},
    {"POS()", kValue, "#2134 Argument expected for function 'POS' at line 1, column 5"},
    {"POS('a' 'b')", kValue, "#2135 Token ',' or 'IN' expected, but 'b' found at line 1, column 9"},
    {"POS('a' IN )", kValue, "#2136 Argument expected for function 'POS' at line 1, column 12"},
    {"POSITION('a', 'b' x)", kValue, "#2133 ')' symbol expected, but 'x' found at line 1, column 19"},
    {"LENGTH x", kValue, "#2137 '(' symbol expected, but 'x' found at line 1, column 8"},
    {"LENGTH()", kValue, "#2138 Argument expected for function 'LENGTH' at line 1, column 8"},
    {"LENGTH('a' x)", kValue, "#2139 ')' symbol expected, but 'x' found at line 1, column 12"},
    {"TODATE x", kValue, "#2142 '(' symbol expected, but 'x' found at line 1, column 8"},
    {"TODATE()", kValue, "#2141 Argument expected for function 'ToDate' at line 1, column 8"},
    {"TODATE('a' 'b')", kValue, "#2143 Token ',' expected, but 'b' found at line 1, column 12"},
    {"TODATE('a', b)", kValue, "#2144 Const DateFormat string expected, but 'b' found at line 1, column 13"},
    {"TODATE('a', 'b' x)", kValue, "#2145 ')' symbol expected, but 'x' found at line 1, column 17"},
};

TEST_F(Parser, FunctionErrorsNameTheFunctionAndThePosition) {
  for (const ParseCase& c : kFunctionErrorCases) {
    SCOPED_TRACE(c.Sql);
    EXPECT_EQ(ParsedShape(c.Sql, c.Condition), c.Shape);
  }
}

const ParseCase kFunctionShapeCases[] = {
    {"EXTRACT(MONTH FROM d)", kValue, "48(d) | "},
    {"EXTRACT(MONTH, d)", kValue, "48(d) | "},
    {"MONTH(d)", kValue, "48(d) | "},
    {"EXTRACT(WEEK FROM d)", kValue, "none | EXTRACT"},
    {"NOW()", kValue, "41() | ("},
    {"SYSDATE", kValue, "41() | "},
    {"CURRENT_DATE", kValue, "42() | "},
    {"CURRENT_TIME", kValue, "43() | "},
    {"TODATE('1.2.2020', 'D.M.YYYY')", kValue, "44('1.2.2020') | "},
    {"TOSTRING(d FROM 'DD')", kValue, "45(d) | "},
    {"SUBSTRING('abc' FROM 2 FOR)", kValue, "34('abc',2) | "},
    {"SUBSTRING(s, 2, n + 1)", kValue, "34(s,2,21(n,1)) | "},
    {"POS('b' IN 'abc') + 1", kValue, "21(33('b','abc'),1) | "},
    {"LENGTH(s || 'x')", kValue, "32(26(s,'x')) | "},
    {"UPPER(s) || LOWER(TRIM(s))", kValue, "26(27(s),28(29(s))) | "},
    {"ISNULL(x, 0)", kValue, "16(x,0) | "},
    {"ISNULL(x, )", kValue, "16(x) | "},
    {"COUNT(*)", kValue, "40() | "},
    {"COUNT DISTINCT (x)", kValue, "39(x) | "},
    {"SUM(DISTINCT x + 1)", kValue, "35(21(x,1)) | "},
    {"RANDOM", kValue, "63() | "},
    {"RAND(10)", kValue, "63(10) | "},
    {"HEX(x, 2)", kValue, "73(x,2) | "},
    {"ROUND(x)", kValue, "64(x) | "},
    {"MOD(7, 3) + POWER(2, 3)", kValue, "21(61(7,3),62(2,3)) | "},
};

TEST_F(Parser, FunctionsBuildTheirNodes) {
  for (const ParseCase& c : kFunctionShapeCases) {
    SCOPED_TRACE(c.Sql);
    EXPECT_EQ(ParsedShape(c.Sql, c.Condition), c.Shape);
  }
}

TEST_F(Parser, FloatLiteralsIgnoreTheDecimalSeparator) {
  rtl::GlobalFormatSettings().DecimalSeparator = ',';
  TUlvoLexer lexer("1.5", nullptr);
  lexer.NextCommand();
  TUTblExpression e(&lexer);
  e.ParseValue();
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
  EXPECT_EQ(ParsedShape("a = " + repeat("(", 300) + "1" + repeat(")", 300), kCond), "1(a,1) | ");
  EXPECT_EQ(ParsedShape(repeat("(", 300) + "'x'" + repeat(")", 300) + " || 'y'", kValue), "26('x','y') | ");
  EXPECT_EQ(ParsedShape(repeat("UPPER(", 300) + "'x'" + repeat(")", 300), kValue).substr(0, 9), "27(27(27(");
  const std::string refused = "SQL expression nested too deeply at line 1, column ";
  EXPECT_EQ(ParsedShape(repeat("(", 5000) + "1" + repeat(")", 5000), kValue).substr(0, refused.size()), refused);
  EXPECT_EQ(ParsedShape(repeat("(", 5000) + "a = 1" + repeat(")", 5000), kCond).substr(0, refused.size()),
            refused);
  EXPECT_EQ(ParsedShape("a" + repeat(" * a", 2000), kValue).substr(0, refused.size()), refused);
  EXPECT_EQ(ParsedShape("a = 1" + repeat(" OR a = 1", 2000), kCond).substr(0, refused.size()), refused);
  // A long chain that stays flat is no nesting.
  EXPECT_EQ(ParsedShape("a" + repeat(" + a", 5000), kValue).substr(0, 6), "21(a,a");
  EXPECT_EQ(ParsedShape("a = 1" + repeat(" AND a = 1", 5000), kCond).substr(0, 8), "8(1(a,1)");
}

}  // namespace
}  // namespace db::testing

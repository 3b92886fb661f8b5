// TUlvoLexer: statements and tokens of the edge texts as token dumps,
// lexical errors with their positions, line and column counting, the token
// cursor, reserved-word ids and HexToInt64.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db/sql/lex/lexer.h"
#include "db/sql/lex/reserved_words.h"
#include "db/sql/support/token_dump.h"

namespace db::testing {
namespace {

// Runs SQL texts through the lexer and compares the result with expected strings or with the
// tokens themselves. Most checks go through LexDump, which turns a whole script into one line, so
// a table row can hold either tokens or an error. The cursor and reserved-word tests build a
// TUlvoLexer directly: its constructor already splits the text into statements, and Command(i)
// reads them without moving the cursor. The cursor calls, in contrast, need NextCommand first.
class Lexer : public EngineTest {};

// Tokens is the dump of all statements, parted by " ; ", or the error text beginning with "#" and
// the error number.
struct LexCase {
  const char* Sql;
  const char* Tokens;
};

const LexCase kLexCases[] = {
    // statements
    {"SELECT a FROM t; ; SELECT b FROM t;",
     "Reserved180[SELECT] String[a] Reserved90[FROM] String[t] ; Reserved180[SELECT] String[b] Reserved90[FROM] String[t]"},
    {"", ""},
    {"  \t\r\n -- only a comment\n /* and a block */ ;; ", ""},
    // operators
    {"a != b", "String[a] String[!=] String[b]"},
    {"a <> b", "String[a] String[<>] String[b]"},
    {"a <= b", "String[a] String[<=] String[b]"},
    {"a >= b", "String[a] String[>=] String[b]"},
    {"a || b", "String[a] String[||] String[b]"},
    {"a ||| b", "String[a] String[|||] String[b]"},
    {"a << 2", "String[a] String[<<] Int[2]"},
    {"a >> 2", "String[a] String[>>] Int[2]"},
    {"a && b", "String[a] String[&&] String[b]"},
    {"a == b", "String[a] String[==] String[b]"},
    {"a>=b", "String[a] String[>=] String[b]"},
    {"a<b", "String[a] String[<] String[b]"},
    {"a!=b", "String[a!] String[=] String[b]"},
    {"a&&b", "String[a&&b]"},
    {"a%b", "String[a%b]"},
    {"a % b", "String[a] String[%] String[b]"},
    {"5 % 2", "Int[5] String[%] Int[2]"},
    {"~a", "String[~] String[a]"},
    {"a*b/c", "String[a] String[*] String[b] String[/] String[c]"},
    // signs and numbers
    {"a-b", "String[a] String[-] String[b]"},
    {"a+b", "String[a] String[+] String[b]"},
    {"1e-5", "Float[1e-5]"},
    {"1E+5", "Float[1E+5]"},
    {"1-5", "Int[1] String[-] Int[5]"},
    {"1+5", "Int[1] String[+] Int[5]"},
    {".5", "Float[.5]"},
    {"1.5", "Float[1.5]"},
    {"12abc", "Int[12abc]"},
    {"2147483648", "Int[2147483648]"},
    // hexadecimal
    {"$1E", "Int[30]"},
    {"0x1e", "Int[30]"},
    {"0x1F", "Int[31]"},
    {"$FFFFFFFFFFFFFFFF", "Int[-1]"},
    {"$", "Int[0]"},
    {"$1FFFFFFFFFFFFFFFF", "Int[-1]"},
    // quotes
    {"'It''s'", "Quoted[It's]"},
    {"\"It\"\"s\"", "Quoted[It\"s]"},
    {"'a;b--c/*d'", "Quoted[a;b--c/*d]"},
    {"[a]]b]", "Bracketed[a]b]"},
    {"''", "Quoted[]"},
    {"\"x\" 'x'", "Quoted[x] Quoted[x]"},
    // reserved words
    {"absolute", "Reserved0[absolute]"},
    {"select Select", "Reserved180[select] Reserved180[Select]"},
    {"hex", "Reserved271[hex]"},
    {"END-EXEC", "Reserved73[END] String[-] Reserved78[EXEC]"},
    {"selected", "String[selected]"},
    // dots
    {"a.b", "String[a] Dot[.] String[b]"},
    {"t.*", "String[t] Dot[.] String[*]"},
    {"a . b", "String[a] Dot[.] String[b]"},
    {"f(a, b)", "String[f] LParen[(] String[a] Comma[,] String[b] RParen[)]"},
    // comments
    {"a/*c*/b", "String[ab]"},
    {"a--c\nb", "String[ab]"},
    {"a /*c*/ b", "String[a] String[b]"},
    {"a /* open to the end", "String[a]"},
    // parameters without a list
    {":p", "Param[p]"},
    {"x=:p", "String[x] String[=] Param[p]"},
    {":", "Param[]"},
    // lexical errors, per statement
    {"12g", "#44 Invalid numeric symbol 'g' at line 1, column 3"},
    {"0X1F", "#44 Invalid numeric symbol 'X' at line 1, column 2"},
    {"5%2", "#44 Invalid numeric symbol '%' at line 1, column 2"},
    {"(a", "#1 Missing right parenthesis at line 1, column 1"},
    {"a)", "#2 Unexpected symbol ')' found at line 1, column 2"},
    {"'abc", "#3 Unterminated string at line 1, column 1"},
    {"x [abc", "#3 Unterminated string at line 1, column 3"},
    {"(a; b)", "#1 Missing right parenthesis at line 1, column 1"},
    {"(a);\n  (b", "#1 Missing right parenthesis at line 2, column 3"},
    {"((a)", "#1 Missing right parenthesis at line 1, column 2"},
    {"(a))", "#2 Unexpected symbol ')' found at line 1, column 4"},
    {"f(a, 'b", "#1 Missing right parenthesis at line 1, column 2"},
};

TEST_F(Lexer, EdgeTextsGiveTheirTokens) {
  for (const LexCase& c : kLexCases) {
    EXPECT_EQ(LexDump(c.Sql), c.Tokens) << "SQL: " << c.Sql;
  }
}

TEST_F(Lexer, LinesAndColumnsCountFromOne) {
  const struct {
    const char* Sql;
    const char* Tokens;
  } cases[] = {
      {"SELECT\n  x", "Reserved180[SELECT]@1:1 String[x]@2:3"},
      {"SELECT\r\n  x", "Reserved180[SELECT]@1:1 String[x]@2:3"},
      {"a\tb", "String[a]@1:1 String[b]@1:3"},
      {"a /* c\n */ b", "String[a]@1:1 String[b]@2:5"},
      {"'x\ny' z", "Quoted[x\ny]@1:1 String[z]@2:4"},
      {"a;\nb", "String[a]@1:1 ; String[b]@2:1"},
      {"a<=b", "String[a]@1:1 String[<=]@1:2 String[b]@1:4"},
  };
  // The second argument adds @line:column to each token.
  for (const auto& c : cases) EXPECT_EQ(LexDump(c.Sql, true), c.Tokens) << "SQL: " << c.Sql;
}

TEST_F(Lexer, EveryByteBecomesATokenOrALexicalError) {
  for (int b = 0; b < 256; ++b) {
    // The byte stands both at the start and after a word character, because a character may be
    // read differently in the two places. Building the text from std::string parts keeps the zero
    // byte as content instead of ending the text there.
    const std::string sql = std::string(1, static_cast<char>(b)) + "x" + std::string(1, static_cast<char>(b));
    const std::string dump = LexDump(sql);
    // A "#" result is a lexical error and is accepted; the prefix "error " marks any other
    // exception and fails the test.
    EXPECT_FALSE(dump.rfind("error ", 0) == 0) << b << ": " << dump;
  }
  // A number swallows nothing that is not a digit, hex letter, sign, "." or "x".
  EXPECT_EQ(LexDump(std::string("1\0", 2)).substr(0, 3), "#44");
  // Long hostile texts end in one pass.
  EXPECT_EQ(LexDump(std::string(200000, '(')), "#1 Missing right parenthesis at line 1, column 200000");
  // The column is that of the last parenthesis, not of the first one without a partner.
  EXPECT_EQ(LexDump(std::string(200000, ')')), "#2 Unexpected symbol ')' found at line 1, column 200000");
  TUlvoLexer quotes(std::string(200000, '\''), nullptr);
  EXPECT_EQ(quotes.CommandCount(), 1);
  // The first and last quotes delimit the text; the 199998 between them form 99999 doubled pairs,
  // each giving one quote.
  EXPECT_EQ(quotes.Command(0).Tokens[0].Text, std::string(99999, '\''));
}

TEST_F(Lexer, CursorWalksTheCurrentStatement) {
  TUlvoLexer lexer("a b; c", nullptr);
  TToken token;
  EXPECT_EQ(lexer.CommandCount(), 2);
  // The statements are already counted, yet none is current, so reading a token fails and resets
  // it to tktNone.
  EXPECT_EQ(lexer.CurrentCommandIndex(), -1);
  EXPECT_FALSE(lexer.CurrentToken(token));
  EXPECT_EQ(token.TokenType, tktNone);

  ASSERT_TRUE(lexer.NextCommand());
  ASSERT_TRUE(lexer.CurrentToken(token));
  EXPECT_EQ(token.Text, "a");
  ASSERT_TRUE(lexer.PeekToken(token));
  EXPECT_EQ(token.Text, "b");
  // Peeking fills the token with the next one but leaves the position on "a".
  EXPECT_EQ(lexer.GetPosition(), 0);
  ASSERT_TRUE(lexer.NextToken(token));
  EXPECT_EQ(token.Text, "b");
  EXPECT_EQ(lexer.GetPosition(), 1);
  EXPECT_FALSE(lexer.NextToken(token));  // moves past the end all the same
  EXPECT_EQ(token.TokenType, tktNone);
  EXPECT_EQ(lexer.GetPosition(), 2);
  EXPECT_FALSE(lexer.CurrentToken(token));
  // SetPosition can bring the cursor back after it has run past the end, and it delivers the token
  // found there.
  ASSERT_TRUE(lexer.SetPosition(0, token));
  EXPECT_EQ(token.Text, "a");

  ASSERT_TRUE(lexer.NextCommand());
  // Each statement has its own positions, so moving on starts again at 0.
  EXPECT_EQ(lexer.GetPosition(), 0);
  ASSERT_TRUE(lexer.CurrentToken(token));
  EXPECT_EQ(token.Text, "c");
  EXPECT_FALSE(lexer.NextCommand());
  // A failed NextCommand leaves no current token; the last statement's "c" cannot be read again by
  // accident.
  EXPECT_FALSE(lexer.CurrentToken(token));
}

TEST_F(Lexer, ReservedWordIds) {
  EXPECT_EQ(ReservedWords[0], "ABSOLUTE");
  EXPECT_EQ(ReservedWords[180], "SELECT");
  EXPECT_EQ(ReservedWords[271], "HEX");
  // The table holds this word, but the lexer does not produce it: END-EXEC in a text becomes END,
  // "-" and EXEC.
  EXPECT_EQ(ReservedWords[rwEND_EXEC], "END-EXEC");
  // The round trip also proves the words distinct, since two ids with one spelling could not both
  // be returned by the lookup.
  for (std::uint16_t id = 0; id < kReservedWordCount; ++id) {
    EXPECT_EQ(LookupReservedWord(ReservedWords[id]), id) << ReservedWords[id];
  }
  EXPECT_EQ(LookupReservedWord("select"), kReservedWordCount);  // callers upper-case

  TUlvoLexer lexer("select x", nullptr);
  const TToken& select = lexer.Command(0).Tokens[0];
  const TToken& x = lexer.Command(0).Tokens[1];
  EXPECT_TRUE(IsReservedWord(select, rwSELECT));
  // As the wanted id, kReservedWordCount means any reserved word.
  EXPECT_TRUE(IsReservedWord(select, kReservedWordCount));
  EXPECT_FALSE(IsReservedWord(select, rwFROM));
  // In a token the same value marks a plain word, so comparing the two ids alone would wrongly
  // match x here.
  EXPECT_FALSE(IsReservedWord(x, kReservedWordCount));
  EXPECT_EQ(x.ReservedWord, kReservedWordCount);
}

TEST_F(Lexer, HexToInt64KeepsTheLastSixteenDigits) {
  EXPECT_EQ(HexToInt64(""), 0);
  // Sixteen digits fill all 64 bits, and the top bit becomes the sign: 7FFF... is the largest
  // value and 8000... the smallest.
  EXPECT_EQ(HexToInt64("7FFFFFFFFFFFFFFF"), INT64_MAX);
  EXPECT_EQ(HexToInt64("8000000000000000"), INT64_MIN);
  EXPECT_EQ(HexToInt64("ffffffffffffffff"), -1);
  EXPECT_EQ(HexToInt64("1234567890abcdef"), 0x1234567890abcdefLL);
  // The leading ABCD drops out without an overflow error.
  EXPECT_EQ(HexToInt64("ABCD1234567890abcdef"), 0x1234567890abcdefLL);  // 20 digits
  EXPECT_EQ(HexToInt64("1g2"), 0x102);                                  // other characters count as 0
}

}  // namespace
}  // namespace db::testing

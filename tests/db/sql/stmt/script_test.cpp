// TSQLScriptProcessor through a query: statement classes by first word, the
// leftover-token check, parse-all-before-run, and a failing run keeping the
// effects of the statements before it.
#include <gtest/gtest.h>

#include <string>

#include "db/sql/stmt/script_processor.h"
#include "db/sql/support/query_fixture.h"

namespace db::testing {
namespace {

// Checks scripts at two depths against a one-column table made afresh for each test. Constructing
// a processor parses the text and needs no query, so parse errors are caught there; going through
// Exec or a query also runs it, after which the stored rows show which statements took effect.
class Script : public QueryTest {
 protected:
  void SetUp() override {
    QueryTest::SetUp();
    Exec("CREATE TABLE t (a INTEGER)");
  }
};

TEST_F(Script, StatementWordsAndParseErrors) {
  // Columns count from 1: in "DROP t" the stray word starts at column 6. When the text ends too
  // early there is no token to point at, so only the line is given.
  const std::pair<const char*, const char*> cases[] = {
      {"", "#1001 Blank SQL command"},
      {" ; ;; -- only a comment;\n /* ; */ ", "#1001 Blank SQL command"},
      {"DROP t", "#2035 'TABLE' or 'INDEX' keyword expected, but 't' found at line 1, column 6"},
      {"ALTER INDEX t", "#2035 'TABLE' or 'INDEX' keyword expected, but 'INDEX' found at line 1, column 7"},
      {"CREATE VIEW v", "#2002 'TABLE' or 'INDEX' keyword expected, but 'VIEW' found at line 1, column 8"},
      {"\n  CREATE", "#2001 Unexpected end of SQL command found at line 2"},
      {"DROP", "#2036 Unexpected end of SQL command found at line 1"},
      {"GRANT x", "#1003 SQL token expected, but 'GRANT' found at line 1, column 1"},
      {"1 + 2", "#1059 SQL token expected, but '1' found at line 1, column 1"},
      {"abc", "#1059 SQL token expected, but 'abc' found at line 1, column 1"},
      {"INSERT INTO t VALUES (1) x", "#2068 Unexpected token 'x' found at line 1, column 26"},
      {"UPDATE t SET a = 1 WHERE b = 2 x", "#2069 Unexpected token 'x' found at line 1, column 32"},
      {"DELETE FROM t WHERE b = 2 x", "#2067 Unexpected token 'x' found at line 1, column 27"},
      // Statements this engine does not run yet are refused at their first word.
      {"DROP TABLE t", "#1003 SQL token expected, but 'DROP' found at line 1, column 1"},
      {"CREATE INDEX i ON t (a)", "#1003 SQL token expected, but 'CREATE' found at line 1, column 1"},
      {"ALTER TABLE t ADD (b INTEGER)", "#1003 SQL token expected, but 'ALTER' found at line 1, column 1"},
  };
  for (const auto& [sql, error] : cases) {
    // The UPDATE and DELETE cases name a column b that t lacks, yet the leftover x is what gets
    // reported: parsing does not look columns up.
    EXPECT_EQ(SqlError([&] { TSQLScriptProcessor(sql, nullptr); }), error) << sql;
  }
}

TEST_F(Script, ASyntaxErrorAnywhereRunsNothing) {
  EXPECT_EQ(ExecError("INSERT INTO t VALUES (1);\nINSERT INTO t VALUES (2 3)"),
            "#2074 ')' or ',' symbol expected, but '3' found at line 2, column 25");
  EXPECT_EQ(TableRows("t"), "");
}

TEST_F(Script, ARunErrorKeepsEarlierEffects) {
  EXPECT_EQ(ExecError("INSERT INTO t VALUES (1); INSERT INTO t VALUES ('x'); INSERT INTO t VALUES (3)"),
            "#2093 Can't convert data type from 'String' to 'Integer'");
  EXPECT_EQ(TableRows("t"), "1");
  // The failed script leaves t usable, and a trailing semicolon does not count as a blank command.
  Exec("INSERT INTO t VALUES (4); INSERT INTO t VALUES (5);");
  EXPECT_EQ(TableRows("t"), "1; 4; 5");
}

TEST_F(Script, TheLastStatementGivesTheCursor) {
  Exec("CREATE TABLE u (b STRING(5)); INSERT INTO u VALUES ('u1')");
  // The closing SELECT returns 7, so it sees the row inserted by the second statement of its own
  // script.
  auto query = MakeQuery("SELECT a FROM t; INSERT INTO t VALUES (7); SELECT b FROM u; SELECT * FROM t");
  query->Open();
  EXPECT_EQ(DatasetRows(*query), "7");
  query->Close();
  query->SetSQL(SqlLines("SELECT a FROM t; SELECT b FROM u"));
  query->Open();
  EXPECT_EQ(query->Fields()[0].FieldName(), "b");
  EXPECT_EQ(DatasetRows(*query), "u1");
}

TEST_F(Script, QuotesAndKeywordsInValuesAreData) {
  Exec("CREATE TABLE s (v STRING(40))");
  auto query = MakeQuery("INSERT INTO s VALUES ('a;b''c'); INSERT INTO s VALUES (:p)");
  // A parameter's value is bound after parsing, so its quote and semicolon cannot end the
  // statement.
  query->ParamByName("p").SetAsString("x'); DROP TABLE s; --");
  query->ExecSQL();
  // Two rows are expected; the second value itself contains the "; " that separates rows.
  EXPECT_EQ(TableRows("s"), "a;b'c; x'); DROP TABLE s; --");
}

TEST_F(Script, OpenOnAScriptWithoutCursorRunsItThenFails) {
  auto query = MakeQuery("INSERT INTO t VALUES (1)");
  query->SetName("Q");
  EXPECT_EQ(SqlError([&] { query->Open(); }),
            "#1088 Q: Error creating cursor handle. Try to use ExecSQL instead of Open method");
  EXPECT_FALSE(query->Active());
  // The insert took effect before Open failed, so an error from Open does not mean that nothing
  // changed.
  EXPECT_EQ(TableRows("t"), "1");
  // Parsed but never executed: the result table is null, while asking for the cursor throws.
  TSQLScriptProcessor processor("INSERT INTO t VALUES (2)", nullptr);
  EXPECT_EQ(processor.GetResultTable(), nullptr);
  EXPECT_EQ(SqlError([&] { processor.GetCursor(); }), "#1068 No cursor in query.");
}

}  // namespace
}  // namespace db::testing

// One SELECT over one table through an opened query: the tree shapes, TOP
// windows, ORDER BY and alias rules, where statements end, and every parse
// error a one-table SELECT reaches, with its position.
#include <gtest/gtest.h>

#include <string>

#include "db/sql/ops/group_by_node.h"
#include "db/sql/ops/table_expr_node.h"
#include "db/sql/stmt/script_processor.h"
#include "db/sql/support/query_fixture.h"

namespace db::testing {
namespace {

// Runs SELECTs over six fixed rows and compares the outcome as text, with successes and failures
// passing through the same helper. The tree tests go lower: they execute a processor by hand and
// look at the cursor's class and result table, to tell whether a statement reads the base table
// directly or needs a computing node above it.
class Select : public QueryTest {
 protected:
  void SetUp() override {
    QueryTest::SetUp();
    // The values of a are stored out of order (3, 1, 2, 5, 4, 6), so stored order and sorted order
    // give different answers. The nulls in b and c reach the grouping, DISTINCT and output cases.
    Exec("CREATE TABLE t (a INTEGER, b STRING(10), c FLOAT);"
         "INSERT INTO t VALUES (3, 'x', 1.5); INSERT INTO t VALUES (1, 'y', 2);"
         "INSERT INTO t VALUES (2, 'x', NULL); INSERT INTO t VALUES (5, 'z', 4);"
         "INSERT INTO t VALUES (4, 'y', 8); INSERT INTO t VALUES (6, NULL, 1)");
  }
  // Gives the field names, " :: " and the rows, or the error text if the statement fails, so one
  // comparison covers both kinds of case.
  std::string SelectRun(const std::string& sql) { return FieldsAndRows(sql); }
};

TEST_F(Select, Rows) {
  // TOP takes a count, then a start row counted from 1: "TOP 2, 3" over stored 3, 1, 2, 5 gives 2
  // and 5, and a start of 0 acts like 1. The window is cut after sorting, so "TOP 2, 2" by a DESC
  // skips 6 and gives 5 and 4. Grouping returns b in order with the null group first, while
  // DISTINCT keeps the order of first appearance.
  const std::pair<const char*, const char*> cases[] = {
      {"SELECT * FROM t", "a|b|c :: 3|x|1.5; 1|y|2; 2|x|NULL; 5|z|4; 4|y|8; 6|NULL|1"},
      {"SELECT a, b FROM t WHERE a > 2 ORDER BY a DESC",
       "a|b :: 6|NULL; 5|z; 4|y; 3|x"},
      {"SELECT a, b + 'q' AS bq FROM t WHERE b = 'x'",
       "a|bq :: 3|xq; 2|xq"},
      {"SELECT b, SUM(a) AS s, COUNT(*) AS n FROM t GROUP BY b",
       "b|s|n :: NULL|6|1; x|5|2; y|5|2; z|5|1"},
      {"SELECT SUM(a) AS s FROM t",
       "s :: 21"},
      {"SELECT TOP 2, 3 a FROM t",
       "a :: 2; 5"},
      {"SELECT TOP 0 a FROM t",
       "a :: "},
      {"SELECT TOP 2, 0 a FROM t ORDER BY a",
       "a :: 1; 2"},
      {"SELECT TOP 2, 2 a FROM t ORDER BY a DESC",
       "a :: 5; 4"},
      {"SELECT DISTINCT b FROM t",
       "b :: x; y; z; NULL"},
      {"SELECT a AS x FROM t WHERE x > 4",
       "x :: 5; 6"},
      {"SELECT a x FROM t ORDER BY x",
       "x :: 1; 2; 3; 4; 5; 6"},
      {"SELECT a 'q' FROM t WHERE a = 1",
       "q :: 1"},
      {"SELECT t.a FROM t AS 'k' WHERE k.a = 1",
       "a :: 1"},
      {"((SELECT a FROM t WHERE a < 3))",
       "a :: 1; 2"},
  };
  for (const auto& [sql, rows] : cases) EXPECT_EQ(SelectRun(sql), rows) << sql;
}

// A protected table reads with its password, also when the query's cursor
// attaches to the table the statement opened; a wrong one is refused.
TEST_F(Select, ProtectedTableNeedsItsPassword) {
  // The password is declared inside the column list, and each INSERT has to repeat it before
  // VALUES.
  Exec("CREATE TABLE secret (a INTEGER, PASSWORD 'pw');"
       "INSERT INTO secret PASSWORD 'pw' VALUES (7); INSERT INTO secret PASSWORD 'pw' VALUES (8)");
  EXPECT_EQ(SelectRun("SELECT * FROM secret PASSWORD 'pw'"), "a :: 7; 8");
  // With a pseudonym, PASSWORD follows it and comes before WHERE.
  EXPECT_EQ(SelectRun("SELECT a FROM secret s PASSWORD 'pw' WHERE a > 7"), "a :: 8");
  EXPECT_EQ(SelectRun("SELECT COUNT(*) AS n FROM secret PASSWORD 'pw'"), "n :: 2");
  for (const char* sql : {"SELECT * FROM secret", "SELECT * FROM secret PASSWORD 'no'"}) {
    // Only the start of the message is compared; a missing password and a wrong one must both fail
    // at opening the table.
    EXPECT_EQ(SelectRun(sql).rfind("#4 Cannot open table 'secret'", 0), 0u) << sql;
  }
}

TEST_F(Select, TreeShapes) {
  // This query has no SQL of its own; it is there because Execute needs one to run against.
  auto query = MakeQuery("");
  // Returns the whole processor, not just its cursor, so that it stays alive while the tests use
  // the pointers obtained from it.
  auto rootOf = [&](const char* sql) {
    auto processor = std::make_unique<TSQLScriptProcessor>(sql, nullptr);
    processor->Execute(*query);
    return processor;
  };
  auto star = rootOf("SELECT * FROM t");
  EXPECT_TRUE(star->GetCursor()->IsBaseTable);
  EXPECT_EQ(star->GetResultTable()->TableName(), "t");
  auto plain = rootOf("SELECT b, a FROM t WHERE a > 1");
  // Choosing, reordering and filtering plain columns still reads the base table; it takes an
  // expression such as b + 'q' to bring in a table-expression node.
  EXPECT_TRUE(plain->GetCursor()->IsBaseTable);
  auto computed = rootOf("SELECT a, b + 'q' FROM t");
  EXPECT_NE(dynamic_cast<TUlvoAOTableExpr*>(computed->GetCursor()), nullptr);
  auto aggregate = rootOf("SELECT SUM(a) FROM t");
  // An aggregate without GROUP BY uses the same node class as a grouped query.
  EXPECT_NE(dynamic_cast<TUlvoAOGroupBy*>(aggregate->GetCursor()), nullptr);
  auto grouped = rootOf("SELECT b FROM t GROUP BY b");
  EXPECT_NE(dynamic_cast<TUlvoAOGroupBy*>(grouped->GetCursor()), nullptr);
  // Grouped rows live in a result table of their own, not in t.
  EXPECT_NE(grouped->GetResultTable()->TableName(), "t");
}

TEST_F(Select, Errors) {
  // Syntax errors carry a position, but those about names and conditions (#1051, #1069, #1093)
  // quote the name or condition instead. Pseudonyms x and X clash, so case is ignored and the
  // second spelling is reported. In "GROUP BY a + 1" the blame falls on a at column 26, where the
  // expression starts, not on the plus sign. A quoted table pseudonym needs AS: without it, 'x' is
  // a leftover token.
  const std::pair<const char*, const char*> cases[] = {
      {"SELECT a FROM t ORDER BY 1",
       "#1049 Field name expected, but '1' found at line 1, column 26"},
      {"SELECT a FROM t ORDER BY d",
       "#1051 Column 'd' from ORDER BY clause not found"},
      {"SELECT a FROM t WHERE u.a = 1",
       "#1069 Search condition 'u.a = 1' is not applicable"},
      {"SELECT a FROM t WHERE SUM(a) > 1",
       "#1069 Search condition 'SUM(a) > 1' is not applicable"},
      {"SELECT a FROM t x, t X",
       "#1093 Duplicate table pseudonym 'X'"},
      {"SELECT a FROM t LEFT u",
       "#1024 Token 'JOIN' expected, but 'u' found at line 1, column 22"},
      {"SELECT a FROM t INTO r",
       "#1006 Unexpected token 'INTO' found at line 1, column 17"},
      {"SELECT * FROM t x y",
       "#1006 Unexpected token 'y' found at line 1, column 19"},
      {"SELECT * FROM t 'x'",
       "#1006 Unexpected token 'x' found at line 1, column 17"},
      {"SELECT a AS 5 FROM t",
       "#1010 Field pseudonym expected, but '5' found at line 1, column 13"},
      {"SELECT a FROM 5",
       "#1015 Table name expected, but '5' found at line 1, column 15"},
      {"SELECT a FROM t AS 5",
       "#1018 Field pseudonym expected, but '5' found at line 1, column 20"},
      {"SELECT a FROM ( 5 )",
       "#1022 Field name expected, but '5' found at line 1, column 17"},
      {"SELECT a FROM t ORDER a",
       "#1045 Token 'BY' expected, but 'a' found at line 1, column 23"},
      {"SELECT a FROM t ORDER BY a, 5",
       "#1046 Unexpected token '5' found at line 1, column 29"},
      {"SELECT a FROM t ORDER BY t. ,",
       "#1050 Unexpected token ',' found at line 1, column 29"},
      {"SELECT a FROM t PASSWORD x",
       "#1058 Quoted password expected (for PASSWORD \"passwordData\"), but 'x' found at line 1, column 26"},
      {"( 5 )",
       "#1061 Token 'SELECT' expected, but '5' found at line 1, column 3"},
      {"SELECT a FROM t GROUP a",
       "#1063 Token 'BY' expected, but 'a' found at line 1, column 23"},
      {"SELECT a FROM t GROUP BY a + 1",
       "#1066 Field name expected, but 'a' found at line 1, column 26"},
      {"SELECT , a FROM t",
       "#1090 Expression expected, but ',' found at line 1, column 8"},
      {"SELECT TOP x a FROM t",
       "#1091 Integer expected, but 'x' found at line 1, column 12"},
      {"SELECT TOP 1, x a FROM t",
       "#1092 Integer expected, but 'x' found at line 1, column 15"},
      {"SELECT a FROM nosuch",
       "#4 Cannot open table 'nosuch'. DatabaseName = DB, DatabaseFileName = , InMemory = 0."},
      {"SELECT a FROM t WHERE",
       "#1039 Unexpected end of SQL command found at line 1"},
      {"SELECT a FROM t WHERE a",
       "#1041 Boolean expression expected, but 'a' found at line 1, column 23"},
  };
  // A statement that wrongly succeeded would return its fields and rows here, so it fails the
  // comparison too.
  for (const auto& [sql, error] : cases) EXPECT_EQ(SelectRun(sql), error) << sql;
}

}  // namespace
}  // namespace db::testing

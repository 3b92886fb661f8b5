// Statements whose answers once went wrong, each with the rows or the error
// it must give: sub-queries under a join of three tables, typed outer-join
// nulls, DISTINCT with a TOP window (also into a table), large integer
// literals, refused definitions (a unique index over repeated keys, BCD
// columns, dropping the last column, dropping a missing table) and what a
// refusal leaves behind.
#include <gtest/gtest.h>

#include <string>

#include "db/sql/support/query_fixture.h"

namespace db::testing {
namespace {

class StatementCases : public QueryTest {
 protected:
  void SetUp() override {
    QueryTest::SetUp();
    Exec("CREATE TABLE t (k INTEGER); INSERT INTO t VALUES (1); INSERT INTO t VALUES (1);"
         "INSERT INTO t VALUES (2); INSERT INTO t VALUES (3);"
         "CREATE TABLE u (k INTEGER, s STRING(10)); INSERT INTO u VALUES (2, 'ab')");
  }
  std::string Run(const std::string& sql) { return FieldsAndRows(sql); }
};

TEST_F(StatementCases, RowsAndErrors) {
  using namespace std::string_literals;
  const std::pair<std::string, std::string> cases[] = {
      // A sub-query below a join of three tables (the inner join materialised).
      {"SELECT a.k FROM t a JOIN t b ON a.k = b.k JOIN t c ON a.k = c.k "
       "WHERE b.k IN (SELECT k FROM u) OR c.k = 0",
       "k :: 2"},
      {"SELECT a.k FROM t a JOIN t b ON a.k = b.k LEFT JOIN t c ON a.k = c.k "
       "WHERE EXISTS (SELECT k FROM u WHERE k = 3) ORDER BY a.k",
       "k :: "},
      {"SELECT DISTINCT a.k FROM t a JOIN u b ON a.k = b.k RIGHT JOIN t c ON a.k = c.k "
       "WHERE c.k IN (SELECT k + 1 FROM u)",
       "k :: NULL"},
      // The null of a missing partner row is a String null.
      {"SELECT t.k, LENGTH(u.s) AS n, POS('b', u.s) AS p, SUBSTRING(u.s FROM 1 FOR 1) AS f, UPPER(u.s) AS g "
       "FROM t LEFT JOIN u ON t.k = u.k WHERE t.k > 1",
       "k|n|p|f|g :: 2|2|2|a|AB; 3|0|0|NULL|NULL"},
      // TOP counts distinct rows.
      {"SELECT DISTINCT TOP 2 k + 0 AS k FROM t", "k :: 1; 2"},
      {"SELECT DISTINCT TOP 2, 2 k + 0 AS k FROM t", "k :: 2; 3"},
      {"SELECT DISTINCT TOP 5, 3 k * 2 AS d FROM t", "d :: 6"},
      {"SELECT DISTINCT TOP 2 k FROM t", "k :: 1; 2"},
      {"SELECT TOP 3 k + 0 AS k FROM t", "k :: 1; 1; 2"},
      {"SELECT k FROM u WHERE k IN (SELECT DISTINCT TOP 2, 2 k + 0 FROM t)", "k :: 2"},
      // Integer literals beyond 32 bits are LargeInt values.
      {"SELECT 2147483648 AS a, 2147483647 + 2147483648 AS b, -9223372036854775807 AS c FROM u",
       "a|b|c :: 2147483648|4294967295|-9223372036854775807"},
      {"SELECT 2147483647 + 1 AS a FROM u", "Integer\xFC" "berlauf"},
      {"SELECT k FROM t WHERE k < 4294967296 AND 3000000000 > k", "k :: 1; 1; 2; 3"},
      {"SELECT 9223372036854775808 AS a FROM u", "'9223372036854775808' ist kein g\xFCltiger Integerwert"},
      // A NUL byte inside a quoted text is refused, not cut.
      {"SELECT 'a\0b' AS s FROM u"s, "NUL character in a quoted text at line 1, column 10"},
  };
  for (const auto& [sql, expected] : cases) {
    SCOPED_TRACE(sql);
    EXPECT_EQ(Run(sql), expected);
  }
}

TEST_F(StatementCases, IntoTableHoldsTheDistinctWindow) {
  const std::pair<const char*, const char*> cases[] = {
      {"SELECT DISTINCT k + 0 AS k INTO y FROM t", "1; 2; 3"},
      {"SELECT DISTINCT TOP 2, 2 k + 0 AS k INTO y FROM t", "2; 3"},
      {"SELECT DISTINCT TOP 2 k + 0 AS j INTO y FROM t ORDER BY j DESC", "3; 2"},
      {"SELECT TOP 2, 2 k + 0 AS j INTO y FROM t", "1; 2"},
  };
  for (const auto& [sql, expected] : cases) {
    SCOPED_TRACE(sql);
    Exec(sql);
    EXPECT_EQ(TableRows("y"), expected);
    Exec("DROP TABLE y");
  }
}

TEST_F(StatementCases, RefusedDefinitionsLeaveTheTableAsItWas) {
  const std::pair<const char*, const char*> cases[] = {
      {"CREATE UNIQUE INDEX ux ON t (k)",
       "TUlvoDataManager.AddIndex - key violation.\r\nTable name = \"t\".\r\nUnique index name = \"ux\"."},
      {"CREATE TABLE p (o BCD, z INTEGER)", "#2007 Unknown field type 'BCD' at line 1, column 19"},
      {"ALTER TABLE u ADD (o BCD)", "#2007 Unknown field type 'BCD' at line 1, column 22"},
      {"ALTER TABLE u DROP (k, s)", "#2047 Error dropping column(s): 'a table needs at least one column'"},
      {"DROP TABLE gone", "#2033 Error dropping table: 'TUlvoDataset.OpenTable - table \"gone\" does not exist.'"},
  };
  for (const auto& [sql, expected] : cases) {
    SCOPED_TRACE(sql);
    EXPECT_EQ(ExecError(sql), expected);
  }
  // No index ux: a duplicate goes in, the name is free, and a unique index
  // over distinct keys is made.
  Exec("INSERT INTO t VALUES (3); CREATE INDEX ux ON u (k); CREATE UNIQUE INDEX uy ON u (k, s)");
  EXPECT_EQ(TableRows("t"), "1; 1; 2; 3; 3");
  EXPECT_EQ(TableRows("u"), "2|ab");
  EXPECT_EQ(ExecError("SELECT * FROM p").rfind("#4 ", 0), 0u) << "no table p was made";
}

}  // namespace
}  // namespace db::testing

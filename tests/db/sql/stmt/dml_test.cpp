// UPDATE, DELETE and INSERT … SELECT through ExecSQL: parse errors and the
// refusal of statements that would change a temporary result, rows that
// move or leave the result while UPDATE walks them, RowsAffected, what a
// killed process leaves on disk, the saves of a long run, and large runs.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "db/sql/support/query_fixture.h"
#include "db/storage/container/usfs_state.h"

namespace db::testing {
namespace {

class DmlTest : public QueryTest {
 protected:
  // Table `name` (id AUTOINC, v INTEGER, flag INTEGER) with `count` rows: v = i,
  // flag = i % 2, ids 1 .. count.
  void MakeDmlTable(std::int32_t count, const std::string& name = "t") {
    Exec("CREATE TABLE " + name + " (id AUTOINC, v INTEGER, flag INTEGER)");
    std::vector<TRow> rows;
    rows.reserve(static_cast<std::size_t>(count));
    for (std::int32_t i = 1; i <= count; ++i) rows.push_back({I32(i), I32(i % 2)});
    AppendRows(name, rows);
  }
  // ExecSQL of the SQL; the query's RowsAffected afterwards.
  std::int32_t Affected(const std::string& sql) {
    auto query = MakeQuery(sql);
    query->ExecSQL();
    return query->RowsAffected();
  }
  // The result of a one-value SELECT as text.
  std::string Value(const std::string& sql) {
    auto query = MakeQuery(sql);
    query->Open();
    return query->Fields()[0].AsString();
  }
};

using Update = DmlTest;
using Durability = DmlTest;
using LargeDml = DmlTest;

TEST_F(DmlTest, ParseErrorsAndRefusedStatements) {
  Exec("CREATE TABLE t (a INTEGER, b INTEGER); CREATE TABLE u (a INTEGER)");
  const std::pair<const char*, const char*> cases[] = {
      {"UPDATE", "#2083 Table name expected, but 'UPDATE' found at line 1, column 1"},
      {"UPDATE t a = 1", "#2085 'SET' keyword expected, but 'a' found at line 1, column 10"},
      {"UPDATE t SET a 1", "#2086 Token '=' expected, but '1' found at line 1, column 16"},
      {"UPDATE t SET a = 1 x", "#2088 Token ',' expected, but 'x' found at line 1, column 20"},
      {"UPDATE t SET a = 1,", "#2087 Unexpected end of SQL command found at line 1"},
      {"UPDATE t PASSWORD x SET a = 1", "#2084 Quoted password expected (for PASSWORD \"passwordData\"), but 'x' "
                                        "found at line 1, column 19"},
      {"DELETE t WHERE a = 1", "#1014 FROM expected, but 't' found at line 1, column 8"},
      // A statement whose SELECT would materialise is refused where it begins to.
      {"DELETE FROM t, u WHERE t.a = u.a", "#2067 Unexpected token 'u' found at line 1, column 16"},
      {"DELETE FROM t JOIN u ON t.a = u.a", "#2067 Unexpected token 'JOIN' found at line 1, column 15"},
      {"UPDATE t SET a = 1 WHERE a > 0 GROUP BY a", "#2069 Unexpected token 'GROUP' found at line 1, column 32"},
      {"DELETE FROM t WHERE a IN (SELECT a FROM u GROUP BY a) HAVING a > 1",
       "#2067 Unexpected token 'HAVING' found at line 1, column 55"},
  };
  for (const auto& [sql, error] : cases) EXPECT_EQ(ExecError(sql), error) << sql;
  // A sub-query with GROUP BY in WHERE is the condition's own.
  Exec("INSERT INTO t VALUES (1, 2); INSERT INTO u VALUES (1)");
  EXPECT_EQ(Affected("DELETE FROM t WHERE a IN (SELECT a FROM u GROUP BY a)"), 1);
}

TEST_F(Update, RowsMovedOrLeavingTheResultAreChangedOnce) {
  MakeDmlTable(100);
  // The record id is the AutoInc column: every record moves to the end of
  // the order, and each is changed once.
  EXPECT_EQ(Affected("UPDATE t SET id = id + 1000"), 100);
  EXPECT_EQ(Value("SELECT MIN(id) FROM t"), "1001");
  EXPECT_EQ(Value("SELECT MAX(id) FROM t"), "1100");
  EXPECT_EQ(Value("SELECT SUM(v) FROM t WHERE id = v + 1000"), "5050");
  // A new record still draws its id after the largest.
  Exec("INSERT INTO t (v) VALUES (0)");
  EXPECT_EQ(Value("SELECT id FROM t WHERE v = 0"), "1101");
  // Its own value exists: the first row fails, nothing changed, -1.
  auto query = MakeQuery("UPDATE t SET id = id");
  EXPECT_EQ(SqlError([&] { query->ExecSQL(); }).substr(0, 6), "#2157 ");
  EXPECT_EQ(query->RowsAffected(), -1);
}

TEST_F(Update, EachRowLeavingItsConditionIsChangedOnce) {
  MakeDmlTable(1000);
  EXPECT_EQ(Affected("UPDATE t SET flag = 1, v = v + 1 WHERE flag = 0"), 500);
  EXPECT_EQ(Value("SELECT COUNT(*) FROM t WHERE flag = 1"), "1000");
  EXPECT_EQ(Value("SELECT SUM(v) FROM t"), std::to_string(500500 + 500));
  EXPECT_EQ(Affected("UPDATE t SET v = v WHERE flag = 0"), 0);
}

TEST_F(Update, ALongUpdateSavesInGroups) {
  MakeDmlTable(2500);
  const std::int64_t before = usfs::State().WriteFault.WriteCount;
  EXPECT_EQ(Affected("UPDATE t SET v = v * 2"), 2500);
  EXPECT_LT(usfs::State().WriteFault.WriteCount - before, 250);
  CloseDatabases();
  EXPECT_EQ(Value("SELECT SUM(v) FROM t"), std::to_string(2 * 3126250));
}

TEST_F(Durability, FinishedStatementsSurviveAKill) {
  // The child reports each finished statement by one byte on the pipe; the
  // parent kills it right after the k-th.
  for (int k = 1; k <= 3; ++k) {
    SCOPED_TRACE(k);
    const std::string t = "t" + std::to_string(k);
    MakeDmlTable(1000, t);
    CloseDatabases();
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      close(fds[0]);
      int code = 0;
      try {
        for (const std::string& sql : {"UPDATE " + t + " SET v = v + 10000", "DELETE FROM " + t + " WHERE id > 500",
                                       "INSERT INTO " + t + " (v, flag) SELECT v, flag FROM " + t}) {
          Exec(sql);
          if (write(fds[1], "x", 1) != 1) code = 3;
        }
        pause();
      } catch (const std::exception& e) {
        std::fprintf(stderr, "dml child: %s\n", e.what());
        code = 2;
      }
      _exit(code);
    }
    close(fds[1]);
    char byte = 0;
    for (int i = 0; i < k; ++i) ASSERT_EQ(read(fds[0], &byte, 1), 1);
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    close(fds[0]);
    EXPECT_TRUE(WIFSIGNALED(status));

    const std::int32_t rows = std::stoi(Value("SELECT COUNT(*) FROM " + t));
    EXPECT_EQ(Value("SELECT COUNT(*) FROM " + t + " WHERE v < 10000"), "0");
    if (k == 1) {
      EXPECT_GE(rows, 500);
    }
    if (k == 2) {
      EXPECT_GE(rows, 500);
      EXPECT_EQ(Value("SELECT COUNT(*) FROM " + t + " WHERE id <= 500 AND v = id + 10000"), "500");
      EXPECT_EQ(Value("SELECT COUNT(*) FROM " + t + " WHERE id > 500 AND id <= 1000"), "0");
    }
    if (k == 3) {
      EXPECT_EQ(rows, 1000);
    }
    CloseDatabases();
  }
}

TEST_F(LargeDml, UpdateAndDeleteOf200000Rows) {
  MakeDmlTable(200000);
  EXPECT_EQ(Affected("UPDATE t SET v = v + 1 WHERE flag = 1"), 100000);
  EXPECT_EQ(Affected("UPDATE t SET flag = 2 WHERE flag < 2"), 200000);
  EXPECT_EQ(Affected("DELETE FROM t"), 200000);
  EXPECT_EQ(Value("SELECT COUNT(*) FROM t"), "0");
}

}  // namespace
}  // namespace db::testing

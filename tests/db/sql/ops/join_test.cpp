// Joins through an opened query: runs of equal keys met in full, TOP
// stopping the merge early, the temporary index a join leaves on a base
// table, the errors of key pairs, and temporary tables going with their
// statement.
#include <gtest/gtest.h>

#include <string>

#include "db/access/ulvo_table.h"
#include "db/sql/ops/group_by_node.h"
#include "db/sql/ops/join_node.h"
#include "db/sql/stmt/script_processor.h"
#include "db/sql/support/query_fixture.h"

namespace db::testing {
namespace {

class Join : public QueryTest {
 protected:
  // Rows of the opened query (DatasetRows), or the error.
  std::string JoinRows(const std::string& sql) {
    std::string text;
    const std::string error = SqlError([&] {
      auto query = MakeQuery(sql);
      query->Open();
      text = DatasetRows(*query);
    });
    return error.empty() ? text : error;
  }
  // Whether the memory database holds a table of that name.
  static bool MemoryTableExists(const std::string& name) {
    TUlvoTable table(nullptr);
    table.SetDatabaseName("MEMORY");
    table.SetTableName(name);
    return table.GetExists();
  }
  // Inserts one row per value into the one-column table.
  void Fill(const std::string& table, std::initializer_list<const char*> values) {
    std::string sql;
    for (const char* value : values) sql += "INSERT INTO " + table + " VALUES (" + value + ");";
    Exec(sql);
  }
};

TEST_F(Join, RunsOfEqualKeysMeetInFull) {
  Exec("CREATE TABLE l (k INTEGER); CREATE TABLE r (k INTEGER)");
  Fill("l", {"2", "1", "2", "3", "2", "NULL"});
  Fill("r", {"2", "2", "4", "2", "3", "2", "NULL", "2"});
  // Three left 2s against five right 2s: every pair once; 3 meets 3.
  auto query = MakeQuery("SELECT l.k, r.k FROM l JOIN r ON l.k = r.k");
  query->Open();
  std::int32_t twos = 0;
  std::int32_t threes = 0;
  for (query->First(); !query->Eof(); query->Next()) {
    const std::string a = query->Fields()[0].AsString();
    EXPECT_EQ(a, query->Fields()[1].AsString());
    twos += a == "2" ? 1 : 0;
    threes += a == "3" ? 1 : 0;
  }
  EXPECT_EQ(twos, 15);
  EXPECT_EQ(threes, 1);
  EXPECT_EQ(query->RecordCount(), 16);
  // The outer kinds around the runs: unmatched rows once each, on their side.
  EXPECT_EQ(JoinRows("SELECT COUNT(*) AS n FROM l LEFT JOIN r ON l.k = r.k"), "18");
  EXPECT_EQ(JoinRows("SELECT COUNT(*) AS n FROM l RIGHT JOIN r ON l.k = r.k"), "18");
  EXPECT_EQ(JoinRows("SELECT COUNT(*) AS n FROM l FULL JOIN r ON l.k = r.k"), "20");
  // A remainder that only the last row of the run passes: each left 2 meets it.
  Exec("CREATE TABLE rr (k INTEGER, v INTEGER)");
  Exec("INSERT INTO rr VALUES (2, 1); INSERT INTO rr VALUES (2, 2); INSERT INTO rr VALUES (2, 3)");
  EXPECT_EQ(JoinRows("SELECT l.k, rr.v FROM l LEFT JOIN rr ON l.k = rr.k AND rr.v = 3 WHERE l.k = 2"),
            "2|3; 2|3; 2|3");
  EXPECT_EQ(JoinRows("SELECT l.k, rr.v FROM l RIGHT JOIN rr ON l.k = rr.k AND l.k > 2"),
            "NULL|1; NULL|2; NULL|3");
}

TEST_F(Join, TopWithoutOrderStopsTheMerge) {
  Exec("CREATE TABLE a (k INTEGER, x INTEGER); CREATE TABLE b (k INTEGER, y INTEGER)");
  std::string sql;
  for (int i = 0; i < 40; ++i) {
    sql += "INSERT INTO a VALUES (" + std::to_string(i % 10) + ", " + std::to_string(i) + ");";
    sql += "INSERT INTO b VALUES (" + std::to_string(i % 10) + ", " + std::to_string(i) + ");";
  }
  Exec(sql);
  auto query = MakeQuery("");
  const auto run = [&](const char* text) {
    auto processor = std::make_unique<TSQLScriptProcessor>(text, nullptr);
    processor->Execute(*query);
    return processor;
  };
  // The join's own filter passes every other row: the merge stops at the
  // row after the second one that passed.
  auto top = run("SELECT TOP 2 x, y FROM a JOIN b ON a.k = b.k WHERE a.x + b.y > 0 AND a.x < b.y");
  auto* join = dynamic_cast<TUlvoAOJoin*>(top->GetCursor());
  ASSERT_NE(join, nullptr);
  EXPECT_EQ(top->GetResultTable()->RecordCount(), 2);
  EXPECT_LE(join->DeliveredRows, 6);
  // With ORDER BY every row is written.
  auto ordered = run("SELECT TOP 2 x, y FROM a JOIN b ON a.k = b.k ORDER BY x");
  EXPECT_EQ(ordered->GetResultTable()->RecordCount(), 160);
}

TEST_F(Join, LeavesOneTemporaryIndexOnABaseTable) {
  Exec("CREATE TABLE a (k INTEGER, x INTEGER); CREATE TABLE b (k INTEGER, y INTEGER, PRIMARY KEY (k))");
  Exec("INSERT INTO a VALUES (1, 10); INSERT INTO a VALUES (2, 20); INSERT INTO b VALUES (2, 200)");
  // Components kept open on both tables keep their unsaved indexes alive.
  const auto open = [](const char* name) {
    auto table = std::make_unique<TUlvoTable>(nullptr);
    table->SetDatabaseName("DB");
    table->SetTableName(name);
    table->Open();
    return table;
  };
  auto a = open("a");
  auto b = open("b");
  for (int i = 0; i < 10; ++i) EXPECT_EQ(JoinRows("SELECT x, y FROM a JOIN b ON a.k = b.k"), "20|200");
  const auto temporaryIndexes = [&](const char* name) {
    auto table = open(name);
    std::vector<std::string> names;
    table->GetIndexNames(names);
    std::int32_t count = 0;
    for (const std::string& index : names) count += index.rfind("$_IDX_", 0) == 0 ? 1 : 0;
    return count;
  };
  EXPECT_EQ(temporaryIndexes("a"), 1);
  // b has an index of exactly the key field: it is used.
  EXPECT_EQ(temporaryIndexes("b"), 0);
}

TEST_F(Join, KeyErrors) {
  Exec("CREATE TABLE a (k INTEGER, s STRING(5), z TIME); CREATE TABLE b (k INTEGER, s STRING(5), d LOGICAL)");
  Exec("INSERT INTO a VALUES (1, 'x', CURRENT_TIME); INSERT INTO b VALUES (1, 'y', TRUE)");
  const std::pair<const char*, const char*> cases[] = {
      {"SELECT a.k FROM a JOIN b USING (q)",
       "#20 Invalid field. Table name = 'a', FieldName = 'q', i = 0, FieldExists = 0"},
      {"SELECT a.k FROM a JOIN b USING (k, z)",
       "#21 Invalid field. Table name = 'b', FieldName = 'z', i = 1, FieldExists = 0"},
      {"SELECT a.k FROM a JOIN b ON a.k > b.k", "#22 Array is empty. ItemCount = 0"},
      {"SELECT a.k FROM a JOIN b ON b.s = b.k",
       "#27 Both join fields are from the same table. Field1 = 's', Field2 = 'k', No1 = 4, No2 = 3."},
      {"SELECT a.k FROM a JOIN b ON a.z = b.d", "#26 Invalid type cast. Field1 = 'z', Field2 = 'd'."},
      {"SELECT a.k FROM a LEFT JOIN b ON a.k = b.k AND c.k = 1", "#1069 Search condition 'c.k = 1' is not applicable"},
      {"SELECT k FROM a JOIN b ON k = b.k", "#1054 Ambiguous field reference to 'k'"},
  };
  for (const auto& [sql, error] : cases) EXPECT_EQ(JoinRows(sql), error) << sql;
}

TEST_F(Join, ParseErrors) {
  Exec("CREATE TABLE t (a INTEGER); CREATE TABLE u (a INTEGER)");
  const std::pair<const char*, const char*> cases[] = {
      {"SELECT a FROM t, 5", "#1016 Table name expected, but '5' found at line 1, column 18"},
      {"SELECT a FROM t LEFT u", "#1024 Token 'JOIN' expected, but 'u' found at line 1, column 22"},
      {"SELECT a FROM t NATURAL u", "#1024 Token 'JOIN' expected, but 'u' found at line 1, column 25"},
      {"SELECT a FROM t NATURAL", "#1025 Unexpected token 'NATURAL' found at line 1, column 17"},
      {"SELECT a FROM t CROSS", "#1026 Unexpected token 'CROSS' found at line 1, column 17"},
      {"SELECT a FROM t INNER", "#1027 Unexpected token 'INNER' found at line 1, column 17"},
      {"SELECT a FROM t LEFT", "#1028 Unexpected token 'LEFT' found at line 1, column 17"},
      {"SELECT a FROM t RIGHT", "#1029 Unexpected token 'RIGHT' found at line 1, column 17"},
      {"SELECT a FROM t FULL", "#1030 Unexpected token 'FULL' found at line 1, column 17"},
      {"SELECT a FROM t FULL OUTER", "#1031 Unexpected token 'OUTER' found at line 1, column 22"},
      {"SELECT a FROM t JOIN 5", "#1032 Table name expected, but '5' found at line 1, column 22"},
      {"SELECT a FROM t JOIN u USING a", "#1033 Token '(' expected, but 'a' found at line 1, column 30"},
      {"SELECT a FROM t JOIN u USING (a, 5)", "#1034 Unexpected token '5' found at line 1, column 34"},
      {"SELECT a FROM t JOIN u USING (5)", "#1036 Field name expected, but '5' found at line 1, column 31"},
      {"SELECT a FROM t OUTER JOIN u", "#1006 Unexpected token 'OUTER' found at line 1, column 17"},
  };
  for (const auto& [sql, error] : cases) EXPECT_EQ(JoinRows(sql), error) << sql;
}

TEST_F(Join, TemporaryTablesGoWithTheStatement) {
  Exec("CREATE TABLE a (k INTEGER, t TIME); CREATE TABLE b (k INTEGER); CREATE TABLE c (l LOGICAL)");
  Exec("INSERT INTO a VALUES (1, CURRENT_TIME); INSERT INTO b VALUES (1); INSERT INTO c VALUES (TRUE)");
  auto query = MakeQuery("");
  // The inner join is written to its table before the outer one fails on its keys.
  auto processor = std::make_unique<TSQLScriptProcessor>("SELECT * FROM (a JOIN b ON a.k = b.k) JOIN c ON a.t = c.l",
                                                         nullptr);
  EXPECT_EQ(SqlError([&] { processor->Execute(*query); }), "#26 Invalid type cast. Field1 = 't', Field2 = 'l'.");
  TUlvoAO* root = processor->GetCursor();
  ASSERT_NE(root, nullptr);
  ASSERT_NE(root->Left, nullptr);
  const std::vector<std::string> names = {root->ResultTable->TableName(), root->Left->ResultTable->TableName()};
  for (const std::string& name : names) EXPECT_EQ(name.rfind("@TABLE", 0), 0u) << name;
  processor.reset();
  for (const std::string& name : names) EXPECT_FALSE(MemoryTableExists(name)) << name;
  // A join read by a grouping node: its table goes once the statement does.
  processor = std::make_unique<TSQLScriptProcessor>("SELECT a.k, COUNT(*) AS n FROM a JOIN b ON a.k = b.k GROUP BY a.k",
                                                    nullptr);
  processor->Execute(*query);
  auto* group = dynamic_cast<TUlvoAOGroupBy*>(processor->GetCursor());
  ASSERT_NE(group, nullptr);
  ASSERT_NE(group->LookAhead, nullptr);
  const std::string joined = group->LookAhead->TableName();
  EXPECT_EQ(joined.rfind("@TABLE", 0), 0u) << joined;
  EXPECT_EQ(DatasetRows(*processor->GetResultTable()), "1|1");
  processor.reset();
  EXPECT_FALSE(MemoryTableExists(joined)) << joined;
}

}  // namespace
}  // namespace db::testing

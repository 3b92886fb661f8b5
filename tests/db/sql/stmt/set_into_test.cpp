// Set operations and SELECT ... INTO through the query component: scratch
// tables never outlive their statement, hostile nesting is refused at once,
// and INTO places its table where the SQL text says, holding exactly the
// rows the statement shows.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "db/sql/stmt/script_processor.h"
#include "db/sql/support/query_fixture.h"
#include "db/storage/engine_state.h"
#include "rtl/strutils.h"

namespace db::testing {
namespace {

class SetInto : public QueryTest {
 protected:
  void SetUp() override {
    QueryTest::SetUp();
    Exec("CREATE TABLE t (a INTEGER, b STRING(10));"
         "INSERT INTO t VALUES (3, 'x'); INSERT INTO t VALUES (1, 'y'); INSERT INTO t VALUES (2, 'x');"
         "INSERT INTO t VALUES (5, 'z'); INSERT INTO t VALUES (4, 'y')");
  }
  // The temporary-table names the next `count` draws of the engine's
  // generator would give: every "@TABLE" a statement run from here can make.
  static std::vector<std::string> SetIntoNextTemporaryNames(int count) {
    std::mt19937 replay = State().Random;
    std::uniform_int_distribution<std::int32_t> draw(0, INT32_MAX - 1);
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i) names.push_back("@TABLE" + rtl::IntToStr(draw(replay)));
    return names;
  }
  // Those of `names` that exist in the memory database.
  static std::vector<std::string> SetIntoExisting(const std::vector<std::string>& names) {
    std::vector<std::string> existing;
    for (const std::string& name : names) {
      TUlvoTable table(nullptr);
      table.SetDatabaseName("MEMORY");
      table.SetTableName(name);
      if (table.GetExists()) existing.push_back(name);
    }
    return existing;
  }
  // The opened query's rows (DatasetRows), or its error.
  std::string SetIntoRows(const std::string& sql) {
    std::string rows;
    const std::string error = SqlError([&] {
      auto query = MakeQuery(sql);
      query->Open();
      rows = DatasetRows(*query);
    });
    return error.empty() ? rows : error;
  }
};

TEST_F(SetInto, ScratchTablesGoWithTheirStatement) {
  // A successful set operation over grouped members: the members' tables go
  // when the set operation has read them, its own when the query closes.
  std::vector<std::string> names = SetIntoNextTemporaryNames(200);
  {
    auto query = MakeQuery(
        "SELECT b, COUNT(*) AS n FROM t GROUP BY b UNION SELECT TOP 2 b, a FROM t ORDER BY a");
    query->Open();
    EXPECT_EQ(DatasetRows(*query), "x|2; y|2; z|1; y|1");
    EXPECT_EQ(SetIntoExisting(names), std::vector<std::string>{query->TableName()});
  }
  EXPECT_TRUE(SetIntoExisting(names).empty());

  // Failures after members, window copies or an INTO window's scratch table
  // were made.
  Exec("CREATE TABLE f (b STRING(10), d DATE, flag LOGICAL);"
       "INSERT INTO f VALUES ('x', NULL, TRUE); INSERT INTO f VALUES ('y', NULL, FALSE)");
  const std::pair<const char*, const char*> failures[] = {
      {"SELECT b, COUNT(*) AS n FROM t GROUP BY b UNION SELECT a FROM t",
       "#35 Different Length of arrays. Length1 = 2, Length2 = 1."},
      {"SELECT TOP 2 b, flag FROM f ORDER BY b INTERSECT SELECT b, d FROM f",
       "#38 Invalid type cast. Field1 = 'flag', Field2 = 'd'."},
      {"SELECT b, flag FROM f GROUP BY b, flag EXCEPT SELECT b, d FROM f",
       "#38 Invalid type cast. Field1 = 'flag', Field2 = 'd'."},
      {"SELECT TOP 2 b, COUNT(*) AS n INTO [..] FROM t GROUP BY b ORDER BY b",
       "#4 Cannot open table '..'. DatabaseName = DB, DatabaseFileName = , InMemory = 0."},
  };
  for (const auto& [sql, error] : failures) {
    names = SetIntoNextTemporaryNames(200);
    EXPECT_EQ(SetIntoRows(sql), error) << sql;
    EXPECT_TRUE(SetIntoExisting(names).empty()) << sql;
  }
}

TEST_F(SetInto, HostileNestingIsRefusedQuickly) {
  const auto repeat = [](const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
  };
  const auto parse = [](const std::string& sql) {
    return SqlError([&] { TSQLScriptProcessor processor(sql, nullptr); });
  };
  EXPECT_EQ(parse(repeat("(", 300) + "SELECT a FROM t" + repeat(")", 300)), "");
  EXPECT_EQ(parse("SELECT a FROM t" + repeat(" UNION ALL SELECT a FROM t", 300)), "");
  const std::string refused = "SQL expression nested too deeply at line 1, column ";
  EXPECT_EQ(parse(repeat("(", 5000) + "SELECT a FROM t" + repeat(")", 5000)).substr(0, refused.size()), refused);
  EXPECT_EQ(parse("SELECT a FROM t" + repeat(" INTERSECT SELECT a FROM t", 5000)).substr(0, refused.size()),
            refused);
  EXPECT_EQ(SetIntoRows("SELECT a FROM t" + repeat(" UNION ALL SELECT a FROM t WHERE a = 1", 40)),
            "3; 1; 2; 5; 4" + repeat("; 1", 40));
}

TEST_F(SetInto, TargetsNamedInTheText) {
  std::filesystem::create_directories(Path("folder"));
  const std::string file = Path("other.udb");
  const std::string folder = Path("folder");
  // A table node's rows are copied, a materialised result is written
  // directly; both hold exactly the rows the statement shows.
  const std::pair<std::string, std::string> cases[] = {
      {"SELECT TOP 2, 2 a, b INTO [" + file + "].w FROM t WHERE a > 1 ORDER BY a DESC", "4|y; 3|x"},
      {"SELECT TOP 2, 2 b, SUM(a) AS s INTO [" + file + "].g FROM t GROUP BY b ORDER BY b DESC", "y|5; x|5"},
      {"SELECT a * 2 AS d INTO [" + folder + "].f FROM t WHERE b = 'x'", "6; 4"},
      {"SELECT * INTO [" + folder + "].c FROM t WHERE b = 'z'", "5|z"},
  };
  for (const auto& [sql, rows] : cases) EXPECT_EQ(SetIntoRows(sql), rows) << sql;
  const auto stored = [](const std::string& database, bool isFolder, const std::string& table) {
    TUlvoTable data(nullptr);
    if (isFolder) {
      data.SetDatabaseName(database);
    } else {
      data.SetDatabaseFileName(database);
    }
    data.SetTableName(table);
    data.Open();
    return DatasetRows(data);
  };
  EXPECT_EQ(stored(file, false, "w"), "4|y; 3|x");
  EXPECT_EQ(stored(file, false, "g"), "y|5; x|5");
  EXPECT_EQ(stored(folder, true, "f"), "6; 4");
  EXPECT_EQ(stored(folder, true, "c"), "5|z");
  EXPECT_TRUE(std::filesystem::exists(Path("folder/f.dat")));
  EXPECT_EQ(TableRows("t"), "3|x; 1|y; 2|x; 5|z; 4|y") << "the source stays as it was";
}

}  // namespace
}  // namespace db::testing

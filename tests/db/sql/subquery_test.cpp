// Sub-queries through the query component: how often they open (a query
// that counts the opens of the sub-queries it makes), IN probes as key
// searches over 20,000 rows (records read, counted by the record caches),
// and the errors of a node that has nothing to run on.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "db/sql/expr/expression.h"
#include "db/sql/expr/subquery_nodes.h"
#include "db/sql/lex/lexer.h"
#include "db/sql/support/query_fixture.h"
#include "db/storage/engine_state.h"
#include "db/storage/table/data_manager.h"
#include "db/storage/table/record_cache.h"

namespace db::testing {
namespace {

// A query whose sub-queries (and theirs) count their opens in `opens`.
class TSubQueryCountingQuery : public TUlvoQuery {
 public:
  explicit TSubQueryCountingQuery(int& opens) : opens_(opens) {}
  std::unique_ptr<TUlvoDataset> MakeSubQuery(const TSQLCommand& statement, const std::string& sqlText) override {
    auto query = std::make_unique<TSubQueryCountingQuery>(opens_);
    query->SetParamCheck(false);
    query->SetSQL(SqlLines(sqlText));
    query->SetStatement(statement);
    return query;
  }

 protected:
  void InternalOpen() override {
    ++opens_;
    TUlvoQuery::InternalOpen();
  }

 private:
  int& opens_;
};

// Records read so far by the record caches of every open table: each read
// stamps its page with the next number of its cache's use order.
std::uint64_t SubQueryRecordReads() {
  std::uint64_t reads = 0;
  for (TUlvoDataManager* manager : State().DataManagers) {
    std::uint64_t last = 0;
    const TdnRecordsArray& cache = manager->RecordCache();
    for (std::int32_t slot = 0; slot < cache.SlotCount(); ++slot) last = std::max(last, cache.Page(slot).UseStamp());
    reads += last;
  }
  return reads;
}

class SubQuery : public QueryTest {
 protected:
  // t.id 1..5; u.w 2, 4, 4.
  void SmallTables() {
    CreateTable("t", {Fld("id", ftInteger)});
    AppendRows("t", {{I32(1)}, {I32(2)}, {I32(3)}, {I32(4)}, {I32(5)}});
    CreateTable("u", {Fld("w", ftInteger)});
    AppendRows("u", {{I32(2)}, {I32(4)}, {I32(4)}});
  }
};

TEST_F(SubQuery, ScalarAndExistsRunOnceAndInOpensOnce) {
  SmallTables();
  struct TSubQueryOpenCase {
    const char* Sql;
    const char* Rows;
  };
  const TSubQueryOpenCase cases[] = {
      {"SELECT id FROM t WHERE id < (SELECT MAX(w) FROM u)", "1; 2; 3"},
      {"SELECT id FROM t WHERE id = (SELECT MIN(w) FROM u)", "2"},
      {"SELECT id FROM t WHERE EXISTS (SELECT w FROM u WHERE w = 4)", "1; 2; 3; 4; 5"},
      {"SELECT id FROM t WHERE NOT EXISTS (SELECT w FROM u WHERE w = 4)", ""},
      {"SELECT id FROM t WHERE id IN (SELECT w FROM u)", "2; 4"},
      {"SELECT id FROM t WHERE id NOT IN (SELECT w FROM u)", "1; 3; 5"},
      {"SELECT id, (SELECT MAX(w) FROM u) AS m FROM t WHERE id > 3", "4|4; 5|4"},
  };
  for (const TSubQueryOpenCase& c : cases) {
    SCOPED_TRACE(c.Sql);
    int opens = 0;
    TSubQueryCountingQuery query(opens);
    query.SetDatabaseName("DB");
    query.SetSQL(SqlLines(c.Sql));
    query.Open();
    EXPECT_EQ(DatasetRows(query), c.Rows);
    EXPECT_EQ(opens, 2) << "the query and its sub-query, once";
  }
}

TEST_F(SubQuery, InProbesAreKeySearches) {
  // 20,000 outer rows probe 20,000 unindexed values (the even numbers,
  // stored in a scrambled order); a pass per probe would read 4e8 records.
  constexpr std::int32_t kRows = 20000;
  CreateTable("big", {Fld("v", ftInteger)});
  CreateTable("probes", {Fld("w", ftInteger)});
  std::vector<TRow> values;
  std::vector<TRow> probes;
  for (std::int32_t i = 0; i < kRows; ++i) {
    values.push_back({I32(static_cast<std::int32_t>((i * 7919) % kRows) * 2)});
    probes.push_back({I32(i)});
  }
  AppendRows("big", values);
  AppendRows("probes", probes);
  // The base table's column, and a result table of the sub-query's own.
  for (const char* sql : {"SELECT w FROM probes WHERE w IN (SELECT v FROM big)",
                          "SELECT w FROM probes WHERE w IN (SELECT DISTINCT v FROM big)",
                          "SELECT w FROM probes WHERE w NOT IN (SELECT v + 1 AS odd FROM big)"}) {
    SCOPED_TRACE(sql);
    Database();
    const std::uint64_t before = SubQueryRecordReads();
    std::unique_ptr<TUlvoQuery> query = MakeQuery(sql);
    query->Open();
    const std::uint64_t reads = SubQueryRecordReads() - before;
    EXPECT_EQ(query->RecordCount(), kRows / 2);
    query->First();
    EXPECT_EQ(query->Fields()[0].AsInteger() % 2, 0);
    EXPECT_LT(reads, std::uint64_t{200} * kRows);
  }
}

// Parses `sql` as a condition into `e` over `lexer`.
void SubQueryParse(TUlvoLexer& lexer, TUTblExpression& e) {
  lexer.NextCommand();
  e.ParseCondition();
}

TEST_F(SubQuery, NodesWithoutDatasetOrTreeFailAndAFailedRunIsRetried) {
  SmallTables();
  for (const auto& [sql, error] : std::vector<std::pair<std::string, std::string>>{
           {"1 = (SELECT MAX(w) FROM u)", "#55 Query component supplied to Expression is nil"},
           {"1 IN (SELECT w FROM u)", "#58 Query component supplied to Expression is nil"},
           {"EXISTS (SELECT w FROM u)", "#59 Query component supplied to Expression is nil"}}) {
    TUlvoLexer lexer(sql, nullptr);
    TUTblExpression e(&lexer);
    SubQueryParse(lexer, e);
    EXPECT_EQ(SqlError([&] { e.GetValue(nullptr); }), error) << sql;
  }

  // The outer dataset names the database and makes the sub-query.
  std::unique_ptr<TUlvoQuery> outer = MakeQuery("SELECT id FROM t");
  TUTblExprNodeSubQueryIN noOperand(TSQLCommand{}, "SELECT w FROM u", nullptr, false);
  {
    TUlvoLexer lexer("SELECT w FROM u", nullptr);
    lexer.NextCommand();
    noOperand.Statement = lexer.Command(0);
  }
  EXPECT_EQ(SqlError([&] { noOperand.GetValue(outer.get()); }), "#65 No column was passed to IN sub-query");

  // A failed run leaves the node unopened: the next evaluation runs again.
  TUlvoLexer lexer("5 = (SELECT w FROM u WHERE w > 4)", nullptr);
  TUTblExpression e(&lexer);
  SubQueryParse(lexer, e);
  EXPECT_EQ(SqlError([&] { e.GetValue(outer.get()); }), "#56 Sub-query returns no rows");
  Exec("INSERT INTO u VALUES (5)");
  EXPECT_TRUE(AsBoolean(e.GetValue(outer.get())));
  Exec("INSERT INTO u VALUES (6)");
  EXPECT_TRUE(AsBoolean(e.GetValue(outer.get()))) << "the value is kept once it ran";
}

}  // namespace
}  // namespace db::testing

// A one-table query's WHERE condition as its dataset's SQL filter: opened
// through the key range of an index its "column = constant" conjuncts lead,
// it is evaluated only on the order's own shots, and every condition gives
// the list a full pass gives. ORDER BY without an index adds one shared
// temporary index that later opens find.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db/sql/ops/sql_row_filter.h"
#include "db/sql/support/query_fixture.h"

namespace db::testing {
namespace {

class SqlFilter : public QueryTest {};

TEST_F(SqlFilter, AnOrdersQueryEvaluatesOnlyItsShots) {
  Database();
  CreateTable("Messwerte",
              {Fld("Auftragsnr", ftString, 40), Fld("AuftragSuffix", ftString, 5), Fld("Messwertnr", ftInteger),
               Fld("Zuendergebnis", ftInteger)},
              {Idx("Key", "Auftragsnr;AuftragSuffix;Messwertnr")});
  std::vector<TRow> rows;
  for (int shot = 0; shot < 50; ++shot) {
    for (int order = 0; order < 400; ++order) {
      rows.push_back({Str("A" + std::to_string(order)), Str("S"), I32(shot), I32(shot % 3 == 0 ? 0 : 1)});
    }
  }
  AppendRows("Messwerte", rows);
  // The key conjuncts count at any depth of ANDs.
  for (const char* where : {"auftragsnr = :auftragsnr and auftragsuffix = :Auftragsuffix and zuendergebnis > 0",
                            "(zuendergebnis > 0 and auftragsnr = :auftragsnr) and (auftragsuffix = :Auftragsuffix)"}) {
    SCOPED_TRACE(where);
    auto q = MakeQuery(std::string("select * from messwerte where ") + where + " order by messwertnr");
    q->ParamByName("auftragsnr").SetAsString("A123");
    q->ParamByName("Auftragsuffix").SetAsString("S");
    q->Open();
    EXPECT_EQ(q->RecordCount(), 33);
    auto* filter = dynamic_cast<TSqlRowFilter*>(q->SqlFilter());
    ASSERT_NE(filter, nullptr);
    EXPECT_GT(filter->Evaluations(), 0);
    EXPECT_LE(filter->Evaluations(), 50);
  }
}

TEST_F(SqlFilter, ConditionsGiveAFullPassList) {
  Database();
  CreateTable("T", {Fld("a", ftInteger), Fld("n", ftInteger), Fld("s", ftString, 10)},
              {Idx("ByA", "a"), Idx("ByS", "s", 0, "", "s")});
  AppendRows("T", {{I32(1), I32(1), Str("abc")},
                   {I32(2), I32(1), Str("ABC")},
                   {Null(), I32(2), Str("x")},
                   {I32(2), Null(), Null()},
                   {I32(3), I32(1), Str("Abc")},
                   {I32(2), I32(2), Str("abc")}});
  const char* const conditions[] = {
      "a = 2",     "a = 2 AND n = 1", "n = 1",     "a = 2 OR a = 3", "a = NULL",  "a IS NULL",
      "s = 'abc'", "s = 'ABC' AND a = 2", "a = '2'", "a = 2.5", "a = 2.0", "s = 'abcdefghijklmnop'",
      "2 = a AND s = 'abc'", "UPPER(s) = 'ABC' AND a = 2"};
  for (const char* condition : conditions) {
    SCOPED_TRACE(condition);
    auto indexed = MakeQuery(std::string("SELECT * FROM T WHERE ") + condition);
    auto full = MakeQuery(std::string("SELECT * FROM T WHERE (") + condition + ") OR 1 = 0");
    indexed->Open();
    full->Open();
    EXPECT_EQ(DatasetRows(*indexed), DatasetRows(*full));
  }
  auto one = MakeQuery("SELECT * FROM T WHERE a = 2 AND n = 1");
  one->Open();
  EXPECT_EQ(DatasetRows(*one), "2|1|ABC");
  EXPECT_LE(dynamic_cast<TSqlRowFilter*>(one->SqlFilter())->Evaluations(), 3);
}

TEST_F(SqlFilter, OrderWithoutAnIndexLeavesOneTemporaryIndex) {
  Database();
  CreateTable("T", {Fld("a", ftInteger), Fld("n", ftInteger)});
  AppendRows("T", {{I32(1), I32(3)}, {I32(2), I32(1)}, {I32(3), I32(2)}});
  TUlvoTable keeper(nullptr);  // holds the shared storage open
  keeper.SetDatabaseName("DB");
  keeper.SetTableName("T");
  keeper.Open();
  for (int i = 0; i < 10; ++i) {
    auto q = MakeQuery("SELECT * FROM T WHERE a > 0 ORDER BY n");
    q->Open();
    EXPECT_EQ(DatasetRows(*q), "2|1; 3|2; 1|3");
  }
  std::vector<std::string> names;
  keeper.GetIndexNames(names);
  int temporary = 0;
  for (const std::string& name : names) temporary += name.rfind("$_IDX_", 0) == 0 ? 1 : 0;
  EXPECT_EQ(temporary, 1);
}

}  // namespace
}  // namespace db::testing

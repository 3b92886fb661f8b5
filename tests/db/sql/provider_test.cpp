// The provider interface over the SQL engine: a dataset's statements run
// through a query on its database (rows affected, the query handed over as
// result set, the database released after, also on failure), the query's
// own provider answers, and what the platform routines read from SQL text.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "dataset/params.h"
#include "db/sql/lex/sql_text_info.h"
#include "db/sql/support/query_fixture.h"

namespace db::testing {
namespace {

// Drives the provider calls from two sides: a closed table component that is asked to run whole
// statements, and a query that takes its text and parameters through the provider methods before
// it is opened or executed. Within a test the steps build on each other, since table T keeps what
// earlier statements left in it and is read back to check them. The last two tests touch no
// database: they run lists of SQL texts through GetTableNameFromSQL and GetIndexForOrderBy, with
// an empty string standing for no answer.
class Provider : public QueryTest {
 protected:
  // A closed table component on "DB", named `table` (it need not exist).
  TUlvoTable& ProviderTable(const std::string& table) {
    Database();
    return Dataset<TUlvoTable>(table);
  }
};

TEST_F(Provider, ExecuteStatementRunsOnTheDatasetsDatabaseAndReleasesIt) {
  TUlvoTable& table = ProviderTable("T");
  // T does not exist at this point, so the statement has to run without opening the component it
  // is called on. The null last argument asks for no result set.
  EXPECT_EQ(table.PSExecuteStatement("CREATE TABLE T (A INTEGER, B VARCHAR(10))", ds::TParams(), nullptr), -1);
  EXPECT_FALSE(table.AnyDBFlag()) << "a closed dataset no longer holds its database";
  EXPECT_EQ(table.Database(), nullptr);

  ds::TParams params;
  params.CreateParam(ds::ftInteger, "a", ds::ptInput).SetAsInteger(7);
  params.CreateParam(ds::ftString, "b", ds::ptInput).SetAsString("x");
  std::unique_ptr<ds::TDataSet> result;
  // An INSERT reports -1 just as CREATE TABLE does, although it adds a row; the row itself is
  // checked by reading T.
  EXPECT_EQ(table.PSExecuteStatement("INSERT INTO T (A, B) VALUES (:a, :b)", params, &result), -1);
  auto* query = dynamic_cast<TUlvoQuery*>(result.get());
  ASSERT_NE(query, nullptr) << "the query is handed to the caller";
  EXPECT_EQ(query->DatabaseName(), "DB");
  EXPECT_EQ(query->Params().ParamByName("a").AsInteger(), 7) << "a copy of the parameters";
  EXPECT_EQ(TableRows("T"), "7|x");

  // T now holds A = 7, 8, 9 and 1, so A > 5 removes three rows and the DELETE, unlike the INSERT,
  // reports a real count.
  Exec("INSERT INTO T VALUES (8, 'y'); INSERT INTO T VALUES (9, 'z'); INSERT INTO T VALUES (1, 'k')");
  EXPECT_EQ(table.PSExecuteStatement("DELETE FROM T WHERE A > 5", ds::TParams(), nullptr), 3);
  EXPECT_EQ(TableRows("T"), "1|k");
  EXPECT_EQ(table.Database(), nullptr);

  // The failing statement runs on an open table, so two holds on the database overlap: the
  // provider's must go while the open table's stays. Closing then gives up the remaining one, and
  // Database() is null again.
  table.Open();
  EXPECT_NE(SqlError([&] { table.PSExecuteStatement("INSERT INTO T VALUES (", ds::TParams(), nullptr); }), "");
  EXPECT_FALSE(table.HasDBFlag(TUlvoDataset::kDBFlagProvider)) << "restored after a failure";
  EXPECT_TRUE(table.HasDBFlag(TUlvoDataset::kDBFlagOpen));
  table.Close();
  EXPECT_EQ(table.Database(), nullptr);
}

TEST_F(Provider, QueryAnswersFromItsSqlText) {
  Exec("CREATE TABLE T (A INTEGER, B VARCHAR(10)); INSERT INTO T VALUES (1, 'x'); INSERT INTO T VALUES (2, 'y')");
  std::unique_ptr<TUlvoQuery> query = MakeQuery("SELECT * FROM T");
  query->Open();
  query->PSSetCommandText("");
  EXPECT_TRUE(query->Active()) << "an empty command text is ignored";
  query->PSSetCommandText("SELECT B FROM T WHERE A = :a ORDER BY B DESC");
  EXPECT_FALSE(query->Active()) << "a new text closes the query";
  // SQL() is a string list whose Text() ends each line with CR LF, hence the break the command
  // text did not have.
  EXPECT_EQ(query->SQL().Text(), "SELECT B FROM T WHERE A = :a ORDER BY B DESC\r\n");
  EXPECT_EQ(query->PSGetTableName(), "T");
  const std::unique_ptr<ds::TIndexDef> order = query->PSGetDefaultOrder();
  ASSERT_NE(order, nullptr);
  EXPECT_EQ(order->Fields, "B");
  // A descending column is listed twice, in Fields as part of the key and in DescFields for its
  // direction.
  EXPECT_EQ(order->DescFields, "B");
  // The addresses are compared: the caller gets the query's own list, not a copy.
  EXPECT_EQ(query->PSGetParams(), &query->Params());

  ds::TParams params;
  params.CreateParam(ds::ftInteger, "a", ds::ptInput).SetAsInteger(2);
  // The values follow the text, because setting the text is what creates parameter a.
  query->PSSetParams(params);
  query->Open();
  EXPECT_EQ(DatasetRows(*query), "y");
  query->PSSetParams(ds::TParams());
  EXPECT_FALSE(query->Active()) << "closed in any case";
  EXPECT_EQ(query->Params().ParamByName("a").AsInteger(), 2) << "an empty list keeps Params";

  query->PSSetCommandText("INSERT INTO T VALUES (3, 'z')");
  query->PSExecute();
  EXPECT_EQ(TableRows("T"), "1|x; 2|y; 3|z");
}

TEST(ProviderSqlText, TableNameOfAOneTableSelect) {
  struct TProviderNameCase {
    const char* Sql;
    const char* Table;
  };
  // A name comes back without database prefix, brackets or alias. Subqueries in WHERE and later
  // statements do not count, while a second table, a derived table, a UNION or a statement other
  // than SELECT gives none.
  const std::vector<TProviderNameCase> cases = {
      {"SELECT * FROM Messwerte", "Messwerte"},
      {"select a, b from t where a = :p order by b", "t"},
      {"SELECT * FROM db.t AS x WHERE x.a > 1", "t"},
      {"SELECT * FROM MEMORY [my table] m PASSWORD 'pw' GROUP BY a", "my table"},
      {"SELECT a INTO j FROM t", "t"},
      {"SELECT * FROM t WHERE a IN (SELECT a FROM u)", "t"},
      {"SELECT * FROM t; DELETE FROM u", "t"},
      {"SELECT * FROM t, u", ""},
      {"SELECT * FROM t JOIN u ON t.a = u.a", ""},
      {"SELECT * FROM t x LEFT OUTER JOIN u ON x.a = u.a", ""},
      {"SELECT * FROM (SELECT a FROM t) s", ""},
      {"SELECT a FROM t UNION SELECT a FROM t", ""},
      {"SELECT 1 + 2", ""},
      {"DELETE FROM t", ""},
      {"INSERT INTO t SELECT * FROM u", ""},
      {"", ""},
      {"SELECT * FROM 't", ""},  // a lexical error answers none
  };
  for (const TProviderNameCase& c : cases) {
    EXPECT_EQ(GetTableNameFromSQL(c.Sql), c.Table) << c.Sql;
  }
}

TEST(ProviderSqlText, IndexForOrderBy) {
  struct TProviderOrderByCase {
    const char* Sql;
    const char* Fields;  // "fields/descFields", "" for none
  };
  // Qualifiers and brackets are dropped: a DESC, t.b ASC, [c d] DESC becomes the key a;b;c d with
  // a and c d descending. Positions, expressions and an ORDER BY inside a subquery give no index.
  const std::vector<TProviderOrderByCase> cases = {
      {"SELECT * FROM t ORDER BY a", "a/"},
      {"SELECT * FROM t ORDER BY a DESC, t.b ASC, [c d] DESC", "a;b;c d/a;c d"},
      {"SELECT * FROM t WHERE x = :p ORDER BY b", "b/"},
      {"SELECT * FROM t WHERE a IN (SELECT a FROM u ORDER BY a)", ""},
      {"SELECT * FROM t", ""},
      {"SELECT * FROM t ORDER BY 1", ""},
      {"SELECT * FROM t ORDER BY a + b", ""},
      {"SELECT * FROM t ORDER a", ""},
      {"SELECT * FROM t ORDER BY", ""},
  };
  for (const TProviderOrderByCase& c : cases) {
    const std::unique_ptr<ds::TIndexDef> def = GetIndexForOrderBy(c.Sql);
    // A found index has the slash in its text even with no descending column, so it cannot be
    // mistaken for the empty answer.
    EXPECT_EQ(def == nullptr ? std::string() : def->Fields + "/" + def->DescFields, c.Fields) << c.Sql;
    if (def != nullptr) {
      EXPECT_EQ(def->Name, "");
      EXPECT_TRUE(def->Options.Empty());
    }
  }
}

}  // namespace
}  // namespace db::testing

// TUlvoQuery: the station's five evaluation queries linked to the order
// table (each master move reopens all five; the plain three read the base
// table, the grouped two a temporary result that goes with Close), and the
// component's own rules: SQL changes, Params, the master parameters,
// RequestLive, circular links, RowsAffected.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "db/access/station_tables.h"
#include "db/sql/support/query_fixture.h"

namespace db::testing {
namespace {

// The station's query texts, line by line as stored.
const std::vector<std::string> kZuendungenSql = {
    "select * from messwerte", "where", "  auftragsnr = :auftragsnr and auftragsuffix = :Auftragsuffix",
    "and zuendergebnis > 0", "order by messwertnr"};
// A shot whose zuendergebnis is null meets neither this condition nor the "> 0" of the query
// before it, so it appears in neither list.
const std::vector<std::string> kKeineZuendungSql = {
    "select * from messwerte", "where", "  auftragsnr = :auftragsnr and auftragsuffix = :Auftragsuffix",
    "and zuendergebnis <1", "order by messwertnr"};
// Regelparameter alone does not settle the order of equal values; the test expects such shots in
// the order they were appended.
const std::vector<std::string> kMWSortiertSql = {
    "select * from messwerte", "where", "  auftragsnr = :auftragsnr and auftragsuffix = :Auftragsuffix",
    "order by Regelparameter"};
// SUM skips nulls while COUNT(M.Messwertnr) still counts those shots. For a group with nulls only,
// NX is NULL, yet N0 is expected to equal the count, so the subtraction takes the null sum as 0.
const std::vector<std::string> kBewertungSql = {
    "SELECT  ",
    "  M.Regelparameter, ",
    "  SUM(M.Zuendergebnis) AS NX, ",
    "  COUNT(M.Messwertnr) - SUM(M.Zuendergebnis) AS N0,",
    "  COUNT(M.Messwertnr) as Anzahl, ",
    "  AVG(M.Zuenderwiderstand) as Xq_Widerstand, ",
    "  AVG(M.Zuendverzoegerung) as Xq_Verzoegerung, ",
    "  Min(M.Zuenderwiderstand) as Min_Widerstand, ",
    "  Min(M.Zuendverzoegerung) as Min_Verzoegerung, ",
    "  Max(M.Zuenderwiderstand) as Max_Widerstand, ",
    "  Max(M.Zuendverzoegerung) as Max_Verzoegerung",
    "FROM  Messwerte M",
    "WHERE  ",
    "  auftragsnr = :auftragsnr and auftragsuffix = :Auftragsuffix",
    "GROUP BY  M.Regelparameter",
    "ORDER BY  M.Regelparameter",
    ""};
// The average is given the name of the column it is computed from, so Regelparameter in the result
// is the mean of the group and not a stored value.
const std::vector<std::string> kRegelstufenSql = {
    "SELECT  ",
    "  M.Regelstufe,",
    "  SUM(M.Zuendergebnis) AS NX, ",
    "  COUNT(M.Messwertnr) - SUM(M.Zuendergebnis) AS N0,",
    "  COUNT(M.Messwertnr) as Anzahl,",
    "  AVG(M.Regelparameter) AS Regelparameter",
    "FROM  Messwerte M",
    "WHERE  ",
    "  auftragsnr = :auftragsnr and auftragsuffix = :Auftragsuffix",
    "GROUP BY  M.Regelstufe",
    "ORDER BY  M.Regelstufe",
    ""};

rtl::TStringList QueryLines(const std::vector<std::string>& lines) {
  rtl::TStringList list;
  for (const std::string& line : lines) list.Add(line);
  return list;
}

// A query's field names and types as "name:type" by ",".
std::string QueryFieldTypes(ds::TDataSet& data) {
  std::string text;
  for (int i = 0; i < data.Fields().Count(); ++i) {
    ds::TField& f = data.Fields()[i];
    text += (i > 0 ? "," : "") + f.FieldName() + ":" + FieldTypeName(static_cast<TFieldType>(f.DataType()));
  }
  return text;
}

// Selected columns of the open dataset's rows, "|" and "; " separated.
std::string QueryColumns(ds::TDataSet& data, const std::vector<std::string>& names) {
  // Starts from the first row wherever the dataset stands and leaves it at the end, so a caller
  // that needs the position has to set it again.
  std::string text;
  for (data.First(); !data.Eof(); data.Next()) {
    if (!text.empty()) text += "; ";
    for (std::size_t i = 0; i < names.size(); ++i) {
      ds::TField& f = data.FieldByName(names[i]);
      text += (i > 0 ? "|" : "") + (f.IsNull() ? std::string("NULL") : f.AsString());
    }
  }
  return text;
}

class Query : public QueryTest {};

TEST_F(Query, StationQueriesFollowTheOrderTable) {
  // The order of the setup matters: the database is open before the tables are created in it, and
  // the station's own components open once both tables exist.
  TStation station(Path("KTVDB.UDB"));
  station.database.Open();
  CreateStationTable("KTVDB", "Auftraege", OrderFields(), kOrderKey, true);
  CreateStationTable("KTVDB", "Messwerte", ShotFields(), "Auftragsnr;AuftragSuffix;Messwertnr", true);
  station.Open();
  struct TShot {
    const char* Nr;
    int Messwertnr;
    double Regelparameter;
    int Ergebnis;  // -1: null
    int Stufe;
  };
  // A2's shots are entered as 3, 1, 2 so that sorting by number differs from the order of entry.
  // A1 has no shots, which covers the empty result.
  const TShot shots[] = {{"A2", 3, 10, 0, 1}, {"A2", 1, 10, 1, 1}, {"A2", 2, 10, 1, 1},
                         {"A2", 4, 20, -1, 2}, {"A2", 5, 20, -1, 2}, {"A3", 1, 30, 1, 1}};
  for (const char* nr : {"A1", "A2", "A3"}) {
    station.auftraege.Append();
    station.auftraege.FieldByName("Auftragsnr").SetAsString(nr);
    station.auftraege.FieldByName("AuftragSuffix").SetAsString("S");
    station.auftraege.Post();
    for (const TShot& s : shots) {
      if (std::string(s.Nr) != nr) continue;
      // Auftragsnr and AuftragSuffix are not set here: the shot takes them from the current order,
      // which is why the order is posted first.
      station.messwerte.Append();
      station.messwerte.FieldByName("Messwertnr").SetAsInteger(s.Messwertnr);
      station.messwerte.FieldByName("Regelparameter").SetAsFloat(s.Regelparameter);
      // Leaving the field untouched is what stores the null.
      if (s.Ergebnis >= 0) station.messwerte.FieldByName("Zuendergebnis").SetAsInteger(s.Ergebnis);
      station.messwerte.FieldByName("Regelstufe").SetAsInteger(s.Stufe);
      station.messwerte.Post();
    }
  }

  // The position in this list identifies a query for the rest of the test: 0 to 2 are the plain
  // ones, 3 and 4 the grouped ones.
  const std::vector<std::string>* texts[] = {&kZuendungenSql, &kKeineZuendungSql, &kMWSortiertSql, &kBewertungSql,
                                             &kRegelstufenSql};
  std::vector<std::unique_ptr<TUlvoQuery>> queries;
  std::vector<int> opens(5, 0);
  for (int i = 0; i < 5; ++i) {
    auto q = std::make_unique<TUlvoQuery>(nullptr);
    q->SetDatabaseName("KTVDB");
    q->SetSQL(QueryLines(*texts[i]));
    q->SetDataSource(&station.dsAuftraege);
    // The index is captured by value because the loop changes it, the counters by reference
    // because they are read later.
    q->AfterOpen = [&opens, i](ds::TDataSet&) { ++opens[static_cast<std::size_t>(i)]; };
    queries.push_back(std::move(q));
  }
  // One parameter per placeholder, in order of appearance and in the spelling of the text, which
  // differs in case from the field AuftragSuffix.
  ASSERT_EQ(queries[0]->Params().Count(), 2);
  EXPECT_EQ(queries[0]->Params()[1].Name, "Auftragsuffix");
  // After the appends the table stands on A3; the first open has to see A1 for the expected rows
  // to line up.
  station.auftraege.First();
  for (auto& q : queries) q->Open();

  struct TExpected {
    const char* Zuendungen;
    const char* KeineZuendung;
    const char* MWSortiert;
    const char* Bewertung;
    const char* Regelstufen;
  };
  // One entry per order, A1 to A3. For A2, shots 1 and 2 have result 1, shot 3 has 0, and 4 and 5
  // are null. Group 10 therefore gives NX 2, count 3 and N0 3 - 2 = 1, and group 20 gives NX NULL,
  // count 2 and N0 2.
  const TExpected expected[] = {
      {"", "", "", "", ""},
      {"1; 2", "3", "3|10; 1|10; 2|10; 4|20; 5|20", "10|2|1|3; 20|NULL|2|2", "1|2|1|3|10; 2|NULL|2|2|20"},
      {"1", "", "1|30", "30|1|0|1", "1|1|0|1|30"},
  };
  for (int order = 0; order < 3; ++order) {
    SCOPED_TRACE(order);
    // Only the order table is moved; the queries are not touched, so their new rows and the open
    // counts of 1, 2 and 3 come from the link alone.
    if (order > 0) station.auftraege.Next();
    for (int i = 0; i < 5; ++i) EXPECT_EQ(opens[static_cast<std::size_t>(i)], order + 1) << "query " << i;
    const TExpected& e = expected[order];
    EXPECT_EQ(QueryColumns(*queries[0], {"Messwertnr"}), e.Zuendungen);
    EXPECT_EQ(QueryColumns(*queries[1], {"Messwertnr"}), e.KeineZuendung);
    EXPECT_EQ(QueryColumns(*queries[2], {"Messwertnr", "Regelparameter"}), e.MWSortiert);
    EXPECT_EQ(QueryColumns(*queries[3], {"Regelparameter", "NX", "N0", "Anzahl"}), e.Bewertung);
    EXPECT_EQ(QueryColumns(*queries[4], {"Regelstufe", "NX", "N0", "Anzahl", "Regelparameter"}), e.Regelstufen);
  }

  // The plain three read the base table; the grouped two a temporary table each.
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(queries[static_cast<std::size_t>(i)]->TableName(), "messwerte");
    EXPECT_FALSE(queries[static_cast<std::size_t>(i)]->DeleteOnClose());
  }
  // A SUM is LargeInt and passes that type on to N0, whereas a COUNT alone stays Integer and an
  // AVG is Float.
  EXPECT_EQ(QueryFieldTypes(*queries[3]),
            "Regelparameter:Float,NX:LargeInt,N0:LargeInt,Anzahl:Integer,Xq_Widerstand:Float,"
            "Xq_Verzoegerung:Float,Min_Widerstand:Float,Min_Verzoegerung:Float,Max_Widerstand:Float,"
            "Max_Verzoegerung:Float");
  EXPECT_EQ(QueryFieldTypes(*queries[4]), "Regelstufe:Integer,NX:LargeInt,N0:LargeInt,Anzahl:Integer,Regelparameter:Float");
  for (int i = 3; i < 5; ++i) {
    TUlvoQuery& q = *queries[static_cast<std::size_t>(i)];
    // The name is kept before Close, since it is needed afterwards to look for the table.
    const std::string temporary = q.TableName();
    // Searching backwards from position 0 can match only at the start, so this tests for the
    // prefix.
    EXPECT_EQ(temporary.rfind("@TABLE", 0), 0u) << temporary;
    q.Close();
    TUlvoTable gone(nullptr);
    gone.SetDatabaseName("MEMORY");
    gone.SetTableName(temporary);
    EXPECT_FALSE(gone.GetExists()) << temporary;
    // The temporary result lies in MEMORY, but the closed query must name its own database again,
    // or its next open would look for messwerte in the wrong place.
    EXPECT_EQ(q.DatabaseName(), "KTVDB");
  }
}

TEST_F(Query, SqlTextAndParams) {
  Exec("CREATE TABLE t (a INTEGER, b STRING(5)); INSERT INTO t VALUES (1, 'x'); INSERT INTO t VALUES (2, 'y')");
  auto q = MakeQuery("SELECT * FROM t WHERE a = :a AND b = :b");
  q->ParamByName("a").SetAsInteger(2);
  q->ParamByName("b").SetAsString("y");
  // The bytes have no meaning here; they show whether a change of SQL clears Data.
  q->Data() = {1, 2, 3};
  q->Open();
  EXPECT_EQ(DatasetRows(*q), "2|y");
  // Setting an equal text changes nothing: the query stays open and Data survives.
  q->SetSQL(SqlLines("SELECT * FROM t WHERE a = :a AND b = :b"));  // the same text
  EXPECT_TRUE(q->Active());
  EXPECT_EQ(q->Data().size(), 3u);
  q->SetSQL(SqlLines("SELECT * FROM t WHERE b = :b OR a = :c"));
  EXPECT_FALSE(q->Active());
  EXPECT_TRUE(q->Data().empty());
  // Values are carried over by name, not by position: b moves from second to first and keeps "y",
  // a is dropped, and the new c starts as null.
  ASSERT_EQ(q->Params().Count(), 2);
  EXPECT_EQ(q->Params()[0].AsString(), "y");
  EXPECT_TRUE(q->Params()[1].IsNull());
  q->SetParamCheck(false);
  q->SetSQL(SqlLines("SELECT * FROM t"));
  // With the parameter check off the list is left alone, so b and c remain although the text has
  // no placeholder.
  EXPECT_EQ(q->Params().Count(), 2);
  // A failed open leaves the query closed on its own database.
  q->SetSQL(SqlLines("SELECT * FROM nosuch"));
  // The space is part of the comparison, so that a number such as 40 would not pass as 4.
  EXPECT_EQ(SqlError([&] { q->Open(); }).substr(0, 3), "#4 ");
  EXPECT_FALSE(q->Active());
  EXPECT_EQ(q->DatabaseName(), "DB");
  EXPECT_EQ(q->RowsAffected(), -1);
  q->SetSQL(SqlLines("INSERT INTO t VALUES (3, 'z')"));
  q->ExecSQL();
  EXPECT_EQ(q->RowsAffected(), -1);
}

// A rerun reuses the text's tokens: it takes the parameters' new values and
// types, and raises what reading the text with the parameters raises.
TEST_F(Query, RerunsTakeNewParameterValuesAndTheSameErrors) {
  Exec("CREATE TABLE t (a INTEGER, b STRING(5)); INSERT INTO t VALUES (1, 'x'); INSERT INTO t VALUES (2, 'y')");
  // Both statements use :a, but the rows shown are those of the last one. With a = 1.5 only row 2
  // satisfies a >= 1.5, giving y; a null parameter matches no row.
  auto q = MakeQuery("SELECT * FROM t WHERE a = :a; SELECT b FROM t WHERE a >= :a ORDER BY b");
  const struct {
    std::function<void(ds::TParam&)> set;
    const char* rows;
  } runs[] = {
      {[](ds::TParam& p) { p.SetAsInteger(1); }, "x; y"},
      {[](ds::TParam& p) { p.SetAsInteger(2); }, "y"},
      {[](ds::TParam& p) { p.SetAsFloat(1.5); }, "y"},
      {[](ds::TParam& p) { p.SetAsFloat(0.5); }, "x; y"},
      {[](ds::TParam& p) { p.Clear(); }, ""},
  };
  for (const auto& run : runs) {
    run.set(q->ParamByName("a"));
    q->Open();
    EXPECT_EQ(DatasetRows(*q), run.rows);
    // The query is closed after each round so that the next Open runs the text again, with the SQL
    // left unchanged.
    q->Close();
  }
  // With the check on, setting the text would create zz in Params and the lookup could not fail.
  q->SetParamCheck(false);
  // The error met first in reading order wins: zz stands before the open quote in the second text
  // and after it in the third. A null entry leaves the message open but still requires one.
  const struct {
    const char* sql;
    const char* error;
  } failures[] = {
      {"SELECT * FROM t WHERE a = :zz", "Parameter 'zz' nicht gefunden"},
      {"SELECT * FROM t WHERE a = :zz AND b = 'x", "Parameter 'zz' nicht gefunden"},
      {"SELECT * FROM t WHERE b = 'x AND a = :zz", nullptr},
  };
  for (const auto& f : failures) {
    q->SetSQL(SqlLines(f.sql));
    const std::string first = SqlError([&] { q->Open(); });
    if (f.error != nullptr) {
      EXPECT_EQ(first, f.error) << f.sql;
    }
    EXPECT_FALSE(first.empty()) << f.sql;
    // The second Open follows without a new SetSQL, so the error must not depend on this being the
    // first run of the text.
    EXPECT_EQ(SqlError([&] { q->Open(); }), first) << f.sql << ": the rerun";
  }
}

TEST_F(Query, MasterParametersAndLinks) {
  Exec("CREATE TABLE m (k INTEGER); INSERT INTO m VALUES (1); INSERT INTO m VALUES (2);"
       "CREATE TABLE d (k INTEGER, v STRING(5)); INSERT INTO d VALUES (1, 'a'); INSERT INTO d VALUES (2, 'b')");
  TUlvoTable master(nullptr);
  master.SetDatabaseName("DB");
  master.SetTableName("m");
  master.Open();
  ds::TDataSource source(nullptr);
  source.SetDataSet(&master);
  auto q = MakeQuery("SELECT v FROM d WHERE k = :k");
  q->SetName("Q");
  q->SetDataSource(&source);
  q->Open();
  EXPECT_EQ(DatasetRows(*q), "a");
  master.Next();
  EXPECT_EQ(DatasetRows(*q), "b");
  // Filling the parameter from the master does not mark it as bound; otherwise the next master
  // move could not replace its value.
  EXPECT_FALSE(q->Params()[0].Bound);
  std::vector<ds::TField*> masterFields;
  std::vector<ds::TField*> detailFields;
  q->GetDetailLinkFields(masterFields, detailFields);
  ASSERT_EQ(masterFields.size(), 1u);
  // The addresses are compared, so it must be the master table's own field object.
  EXPECT_EQ(masterFields[0], &master.FieldByName("k"));
  EXPECT_TRUE(detailFields.empty());  // the query shows no field k

  // A bound parameter keeps its value.
  q->Params()[0].SetAsInteger(1);
  master.First();
  EXPECT_EQ(DatasetRows(*q), "a");
  // With the master on k = 1 both sources agree; the move to k = 2 tells them apart, and the rows
  // stay those of the bound value 1.
  master.Next();
  EXPECT_EQ(DatasetRows(*q), "a");

  // A circular link is refused; a parameter no master field fills fails the open.
  ds::TDataSource own(nullptr);
  // The source shows q itself, so linking q to it would make the query its own master. The name Q
  // set above is what the message begins with.
  own.SetDataSet(q.get());
  EXPECT_EQ(SqlError([&] { q->SetDataSource(&own); }), "#1056 Q: Circular datalinks are not allowed");
  auto missing = MakeQuery("SELECT v FROM d WHERE k = :nosuch");
  missing->SetDataSource(&source);
  EXPECT_EQ(SqlError([&] { missing->Open(); }), "Feld 'nosuch' nicht gefunden");
  EXPECT_FALSE(missing->Active());
  EXPECT_EQ(missing->DatabaseName(), "DB");
}

TEST_F(Query, RequestLive) {
  Exec("CREATE TABLE t (a INTEGER, b STRING(5)); INSERT INTO t VALUES (1, 'x'); INSERT INTO t VALUES (2, 'x')");
  // The flag says whether the text can give an editable result: a plain selection can, a grouping
  // or a computed column cannot.
  const std::pair<const char*, bool> cases[] = {
      {"SELECT * FROM t", true}, {"SELECT a FROM t WHERE a > 0", true}, {"SELECT b, COUNT(*) AS n FROM t GROUP BY b", false},
      {"SELECT a + 1 AS c FROM t", false}};
  for (const auto& [sql, live] : cases) {
    for (const bool request : {false, true}) {
      auto q = MakeQuery(sql);
      q->SetRequestLive(request);
      q->Open();
      // Both are needed: without the request even a simple SELECT stays read-only, and the request
      // alone does not make a grouped result editable.
      EXPECT_EQ(q->CanModify(), request && live) << sql << " " << request;
    }
  }
  auto q = MakeQuery("SELECT a FROM t WHERE a = 2");
  q->SetRequestLive(true);
  q->Open();
  q->Edit();
  // The new value no longer meets a = 2, so the change is checked in the base table after closing
  // rather than through the query.
  q->FieldByName("a").SetAsInteger(5);
  q->Post();
  q->Close();
  EXPECT_EQ(TableRows("t"), "1|x; 5|x");
}

}  // namespace
}  // namespace db::testing

// CREATE TABLE and INSERT … VALUES through ExecSQL: the created structure
// and options, the inserted rows, and the parse and run errors with their
// positions.
#include <gtest/gtest.h>

#include <string>

#include "db/sql/support/query_fixture.h"

namespace db::testing {
namespace {

// Runs SQL text and compares what comes back with literal strings: either the table as a freshly
// opened TUlvoTable reports it, or the message that ExecError returns. CreateFieldsOf puts a
// structure into one line, and the fixture's TableRows does the same for rows, with fields split
// by | and rows by a semicolon. Statements within a test build on each other, so their order
// matters: a row or AutoInc value left by one step is what a later one expects.
class CreateInsert : public QueryTest {
 protected:
  // The structure of a table: "name:type code:size[:required]" per field, by ",".
  std::string CreateFieldsOf(const std::string& table) {
    // Opens a component of its own on each call, so the text describes the table as stored. A
    // field that may be null gets no suffix: INTEGER NOT NULL gives a:3:0:required, DATE NULL
    // gives c:9:0.
    TUlvoTable data(nullptr);
    data.SetDatabaseName("DB");
    data.SetTableName(table);
    data.Open();
    std::string text;
    for (int i = 0; i < data.FieldDefs().Count(); ++i) {
      const ds::TFieldDef& def = data.FieldDefs()[i];
      if (i > 0) text += ",";
      text += def.Name + ":" + std::to_string(static_cast<int>(def.DataType)) + ":" + std::to_string(def.Size) +
              (def.Required ? ":required" : "");
    }
    return text;
  }
};

TEST_F(CreateInsert, CreateTableBuildsTheColumnsAndOptions) {
  Exec("CREATE TABLE t (a INTEGER NOT NULL, b STRING(20), c DATE NULL, PRIMARY KEY (a))");
  EXPECT_EQ(CreateFieldsOf("t"), "a:3:0:required,b:1:20,c:9:0");
  TUlvoTable t(nullptr);
  t.SetDatabaseName("DB");
  t.SetTableName("t");
  t.Open();
  t.IndexDefs().Update();
  bool primary = false;
  for (int i = 0; i < t.IndexDefs().Count(); ++i) {
    const ds::TIndexDef& def = t.IndexDefs()[i];
    if (!def.Options.Contains(ds::ixPrimary)) continue;
    primary = true;
    // rfind with position 0 is a prefix test that returns 0 on a match. The size check asks for
    // something after PK_a, whose exact ending is left open.
    EXPECT_EQ(def.Name.rfind("PK_a", 0), 0u) << def.Name;
    EXPECT_GT(def.Name.size(), 4u);
    EXPECT_EQ(def.Fields, "a");
  }
  // The checks in the loop run just for a primary index, so without this flag a table with no key
  // would pass.
  EXPECT_TRUE(primary);
  t.Close();

  Exec("CREATE TABLE u (b VARCHAR(10), c BOOLEAN, d AUTOINC, e WIDESTRING(5), f BYTES(3), g LARGEINT)");
  // The AUTOINC column d is declared third but listed last; positional inserts and row texts
  // follow this order too.
  EXPECT_EQ(CreateFieldsOf("u"), "b:1:10,c:5:0,e:24:5,f:12:3,g:25:0,d:14:0");
}

TEST_F(CreateInsert, CreateTableOptions) {
  Exec("CREATE TABLE t (a AUTOINC, b INTEGER, m BLOB, LASTAUTOINC 100, BLOBCOMPRESSIONLEVEL fastest, "
       "BLOBBLOCKSIZE 1024)");
  // LASTAUTOINC is the last value used, so this row draws 100 + 1 = 101, printed third because the
  // AutoInc column a comes after b and m.
  Exec("INSERT INTO t (b) VALUES (7)");
  EXPECT_EQ(TableRows("t"), "7|NULL|101");
  TUlvoTable t(nullptr);
  t.SetDatabaseName("DB");
  t.SetTableName("t");
  t.Open();
  EXPECT_EQ(t.GetBLOBCompression(), clFastest);
  EXPECT_EQ(t.GetBLOBBlockSize(), 1024);
  t.Close();

  // NONE … MAX name the levels in order.
  const char* const levels[] = {"NONE", "fastest", "Default", "MAX"};
  // The index is both the table suffix and the expected numeric level, so Default has to be 2 and
  // a reordered enum fails here.
  for (int i = 0; i < 4; ++i) {
    const std::string name = "c" + std::to_string(i);
    Exec("CREATE TABLE " + name + " (m MEMO, BLOBCOMPRESSIONLEVEL " + levels[i] + ")");
    TUlvoTable c(nullptr);
    c.SetDatabaseName("DB");
    c.SetTableName(name);
    c.Open();
    EXPECT_EQ(static_cast<int>(c.GetBLOBCompression()), i) << levels[i];
  }

  Exec("CREATE TABLE auto (a INTEGER, s STRING(5), AUTOINDEXES)");
  Exec("CREATE TABLE plain (a INTEGER, NOAUTOINDEXES)");
  // The first pair is spelled out so that the element type of the list can be deduced. An INTEGER
  // column adds one index and a STRING column two, so auto has 1 + 1 + 2 = 4.
  for (const auto& [table, count] : {std::pair<std::string, int>{"auto", 4}, {"plain", 1}}) {
    TUlvoTable x(nullptr);
    x.SetDatabaseName("DB");
    x.SetTableName(table);
    x.Open();
    x.IndexDefs().Update();
    EXPECT_EQ(x.IndexDefs().Count(), count) << table;  // "@id", then "@a", "@s", "@@s"
  }

  Exec("CREATE TABLE secret (a INTEGER, PASSWORD 'pw')");
  TUlvoTable s(nullptr);
  s.SetDatabaseName("DB");
  s.SetTableName("secret");
  // The password has to be in place before Open, which fails on an encrypted table without it.
  s.SetPassword("pw");
  s.Open();
  EXPECT_TRUE(s.GetEncrypted());
}

TEST_F(CreateInsert, CreateTableOfAnExistingTableLeavesIt) {
  Exec("CREATE TABLE t (a INTEGER)");
  Exec("INSERT INTO t VALUES (5)");
  // The second statement asks for another structure, so a replaced definition or a lost row would
  // show in the checks below.
  EXPECT_EQ(ExecError("CREATE TABLE t (b STRING(3))"), "#2117 Cannot create table. Table 't' already exists");
  EXPECT_EQ(CreateFieldsOf("t"), "a:3:0");
  EXPECT_EQ(TableRows("t"), "5");
}

TEST_F(CreateInsert, CreateTableSyntaxErrors) {
  // Each message is compared in full. Columns count from 1 and give the start of the offending
  // token: in CREATE TABLE t (b STRING) the closing parenthesis is character 25.
  const std::pair<const char*, const char*> cases[] = {
      {"CREATE", "#2001 Unexpected end of SQL command found at line 1"},
      {"CREATE TABLE", "#1004 Blank SQL command"},
      {"CREATE TABLE t (b STRING)", "#2008 '(' symbol expected, but ')' found at line 1, column 25"},
      {"CREATE TABLE t (a INTEGER DEFAULT 5)", "#2044 ')' or ',' symbol expected, but '5' found at line 1, column 35"},
      {"CREATE TABLE t (a INTEGER UNIQUE)", "#2044 ')' or ',' symbol expected, but 'UNIQUE' found at line 1, column 27"},
      {"CREATE TABLE t (a INTEGER PRIMARY KEY)",
       "#2044 ')' or ',' symbol expected, but 'PRIMARY' found at line 1, column 27"},
      {"CREATE TABLE t (a INTEGER, PRIMARY KEY a)", "#2004 '(' symbol expected, but 'a' found at line 1, column 40"},
      {"CREATE TABLE t (a INTEGER, BLOBCOMPRESSIONLEVEL ZIP)",
       "#2020 Unknown compress level: 'ZIP' found at line 1, column 49"},
      {"CREATE TABLE t (a NUMBER)", "#2007 Unknown field type 'NUMBER' at line 1, column 19"},
      {"CREATE TABLE t (a INTEGER NOT 5)", "#2011 'NULL' expected (for NOT NULL), but '5' found at line 1, column 31"},
      {"CREATE TABLE t a INTEGER", "#2004 '(' symbol expected, but 'a' found at line 1, column 16"},
      {"CREATE TABLE 'q' (a INTEGER)", "#2003 Table name expected, but 'q' found at line 1, column 14"},
      {"CREATE TABLE t (a INTEGER) x", "#2015 Unexpected token 'x' found at line 1, column 28"},
      {"CREATE TABLE t (a STRING(x))", "#2009 Decimal constant expected, but 'x' found at line 1, column 26"},
      {"CREATE TABLE t (a INTEGER, LASTAUTOINC x)", "#2026 Decimal constant expected, but 'x' found at line 1, column 40"},
      {"CREATE TABLE t (a INTEGER, PASSWORD x)",
       "#2016 Quoted password expected (for PASSWORD \"passwordData\"), but 'x' found at line 1, column 37"},
      {"CREATE TABLE t (a INTEGER, PRIMARY KEY (a b))",
       "#2120 ')' or ',' symbol expected, but 'b' found at line 1, column 43"},
      {"CREATE TABLE t (5 INTEGER)", "#2005 Field name expected, but '5' found at line 1, column 17"},
      {"CREATE TABLE t (a 'x')", "#2006 Field type expected, but 'x' found at line 1, column 19"},
  };
  Database();
  for (const auto& [sql, error] : cases) EXPECT_EQ(ExecError(sql), error) << sql;
  // 2147483647 is the largest signed 32-bit value; it is refused with the creation error rather
  // than a syntax error. Just the start of the message is compared, up to the opening quote.
  EXPECT_EQ(ExecError("CREATE TABLE t (a INTEGER, LASTAUTOINC 2147483647)").rfind("#2014 Error creating table: '", 0), 0u);
}

TEST_F(CreateInsert, InsertByPositionAndByName) {
  Exec("CREATE TABLE t (a INTEGER, b STRING(10), c FLOAT)");
  Exec("INSERT INTO t VALUES (1, 'x', 2.5)");
  // Values go to the named columns, not by table order. 7 / 2 divides two integers and gives 3
  // although c is FLOAT, the quoted '4' becomes the integer 4, and b, left out, is NULL.
  Exec("INSERT INTO t (c, a) VALUES (7 / 2, '4')");
  // Without a column list, fewer values than columns are accepted and the trailing c stays NULL.
  Exec("INSERT INTO t VALUES (2, '')");
  EXPECT_EQ(TableRows("t"), "1|x|2.5; 4|NULL|3; 2|NULL|NULL");
}

TEST_F(CreateInsert, InsertBlobParameters) {
  Exec("CREATE TABLE t (n INTEGER, b BLOB)");
  // The explicit length 4 keeps the zero byte and the c after it, where a plain literal would end
  // at the zero. The second value is a blob of no bytes, which reads back as NULL.
  for (const std::string& bytes : {std::string("ab\0c", 4), std::string()}) {
    auto query = MakeQuery("INSERT INTO t VALUES (:n, :p)");
    query->ParamByName("n").SetAsInteger(static_cast<std::int32_t>(bytes.size()));
    ds::TParam& p = query->ParamByName("p");
    p.DataType = ds::ftBlob;
    p.SetValue(rtl::Variant(bytes));
    query->ExecSQL();
  }
  TUlvoTable t(nullptr);
  t.SetDatabaseName("DB");
  t.SetTableName("t");
  t.Open();
  EXPECT_EQ(t.FieldByName("b").AsString(), std::string("ab\0c", 4));
  t.Next();
  EXPECT_TRUE(t.FieldByName("b").IsNull());
}

TEST_F(CreateInsert, InsertErrors) {
  Exec("CREATE TABLE t (id AUTOINC, a INTEGER)");
  Exec("INSERT INTO t (a) VALUES (10)");
  // The first insert drew id 1, so giving 1 explicitly collides; an unused value such as 5 is
  // accepted.
  EXPECT_EQ(ExecError("INSERT INTO t (id, a) VALUES (1, 11)"),
            "#2158 AutoInc uniqueness violation. Update or insert of duplicate AutoInc value (1) failed ");
  EXPECT_EQ(TableRows("t"), "10|1");
  Exec("INSERT INTO t (id, a) VALUES (5, 12)");
  Exec("INSERT INTO t VALUES (13, 7)");  // table order: the stored fields, then the id column
  EXPECT_EQ(TableRows("t"), "10|1; 12|5; 13|7");

  // Length1 counts columns and Length2 values. Without a column list, 3 values for the 2 columns
  // of t are refused, but VALUES ('x') gets as far as the type conversion. INSERT … SELECT *
  // copies the row (10, 1) first and so meets id 1 again.
  const std::pair<const char*, const char*> cases[] = {
      // A count mismatch is refused before the table opens (none exists here).
      {"INSERT INTO nosuch (a) VALUES (1, 2)", "#6 Different Length of arrays. Length1 = 1, Length2 = 2."},
      {"INSERT INTO t (a, id) VALUES (1)", "#6 Different Length of arrays. Length1 = 2, Length2 = 1."},
      {"INSERT INTO t VALUES (1 2)", "#2074 ')' or ',' symbol expected, but '2' found at line 1, column 25"},
      {"INSERT INTO t VALUES (1) x", "#2068 Unexpected token 'x' found at line 1, column 26"},
      {"INSERT t VALUES (1)", "#2071 INTO keyword expected, but 't' found at line 1, column 8"},
      {"INSERT INTO t (a b) VALUES (1)", "#2074 ')' or ',' symbol expected, but 'b' found at line 1, column 18"},
      {"INSERT INTO t (5) VALUES (1)", "#2156 Field name expected, but '5' found at line 1, column 16"},
      {"INSERT INTO t VALUES 1", "#2077 '(' symbol expected, but '1' found at line 1, column 22"},
      {"INSERT INTO t", "#2075 Unexpected end of SQL command found at line 1"},
      {"INSERT INTO t SELECT * FROM t",
       "#2159 AutoInc uniqueness violation. Update or insert of duplicate AutoInc value (1) failed "},
      {"INSERT INTO t (nosuch) VALUES (1)",
       "Error in TUlvoDataManager.InternalGetFieldNo - field \"nosuch\" not found!"},
      {"INSERT INTO t VALUES ('x')", "#2093 Can't convert data type from 'String' to 'Integer'"},
      {"INSERT INTO t VALUES (1, 2, 3)", "#6 Different Length of arrays. Length1 = 2, Length2 = 3."},
      // A table name that is no plain name, or a table that does not open: 4.
      {"INSERT INTO [../t] VALUES (1)",
       "#4 Cannot open table '../t'. DatabaseName = DB, DatabaseFileName = , InMemory = 0."},
      {"INSERT INTO nosuch VALUES (1)",
       "#4 Cannot open table 'nosuch'. DatabaseName = DB, DatabaseFileName = , InMemory = 0."},
      {"CREATE TABLE [a/b] (a INTEGER)",
       "#4 Cannot open table 'a/b'. DatabaseName = DB, DatabaseFileName = , InMemory = 0."},
  };
  for (const auto& [sql, error] : cases) EXPECT_EQ(ExecError(sql), error) << sql;
  // These are the rows from before the loop, so the failed conversion and the AutoInc clash left
  // no partial row.
  EXPECT_EQ(TableRows("t"), "10|1; 12|5; 13|7");
}

}  // namespace
}  // namespace db::testing

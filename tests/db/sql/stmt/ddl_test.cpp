// Table and index DDL through ExecSQL: ALTER TABLE keeping the primary key
// and the automatic-index setting, the three actions with their options,
// DROP TABLE, CREATE and DROP INDEX, their wrapped and unwrapped run
// errors, and a read-only database refusing every one of them.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>

#include "db/access/database.h"
#include "db/sql/support/query_fixture.h"

namespace db::testing {
namespace {

// Changes tables through SQL and reads the result back by opening the table anew, as short texts
// for fields, indexes and rows. The helpers that read a structure go through OpenDdlTable and let
// the table go on return, because a table held open makes DROP TABLE fail as busy. Failing
// statements are checked by number or message, often together with the table being unchanged.
// InMemoryDatabase stands apart: it moves the process into a folder of its own and works through
// its own database component, so that stray files show up there.
class DdlTest : public QueryTest {
 protected:
  // The open table t of "DB" with its index definitions read.
  std::unique_ptr<TUlvoTable> OpenDdlTable(const std::string& name = "t", const std::string& password = "") {
    // Name and password are set before Open, and the index definitions are read after it. The
    // caller owns the table, which stays open for as long as the pointer lives.
    auto table = std::make_unique<TUlvoTable>(nullptr);
    table->SetDatabaseName("DB");
    table->SetTableName(name);
    table->SetPassword(password);
    table->Open();
    table->IndexDefs().Update();
    return table;
  }
  // The table's indexes: "name:fields[:primary][:unique][:desc=..][:nocase=..]"
  // by ",", automatic indexes left out; a primary key shows as "PK".
  std::string DdlIndexes(const std::string& name = "t") {
    const auto table = OpenDdlTable(name);
    std::string text;
    for (int i = 0; i < table->IndexDefs().Count(); ++i) {
      const ds::TIndexDef& def = table->IndexDefs()[i];
      // The empty test comes first because front() on an empty string is undefined.
      if (!def.Name.empty() && def.Name.front() == '@') continue;
      if (!text.empty()) text += ",";
      const bool primary = def.Options.Contains(ds::ixPrimary);
      // A primary key's stored name is longer than PK_ and its field, so a fixed PK replaces it.
      // An index ix on (a DESC, b NOCASE), if unique, gives ix:a;b:unique:desc=a:nocase=b.
      text += (primary ? std::string("PK") : def.Name) + ":" + def.Fields;
      if (primary) text += ":primary";
      if (def.Options.Contains(ds::ixUnique)) text += ":unique";
      if (!def.DescFields.empty()) text += ":desc=" + def.DescFields;
      if (!def.CaseInsFields.empty()) text += ":nocase=" + def.CaseInsFields;
    }
    return text;
  }
  // The structure of a table: "name:type code:size[:required]" by ",".
  std::string DdlFields(const std::string& name = "t", const std::string& password = "") {
    const auto table = OpenDdlTable(name, password);
    std::string text;
    for (int i = 0; i < table->FieldDefs().Count(); ++i) {
      const ds::TFieldDef& def = table->FieldDefs()[i];
      if (i > 0) text += ",";
      text += def.Name + ":" + std::to_string(static_cast<int>(def.DataType)) + ":" + std::to_string(def.Size) +
              (def.Required ? ":required" : "");
    }
    return text;
  }
  bool DdlAutoIndexes(const std::string& name = "t") { return OpenDdlTable(name)->GetAutoIndexes(); }
  bool DdlKeyViolation(const std::string& sql) {
    // ExecError returns an empty text for a statement that went through, so success counts as no
    // violation here, and so does an error of another kind.
    return ExecError(sql).find("key violation.") != std::string::npos;
  }
};

class AlterKeepsKeys : public DdlTest {};

TEST_F(AlterKeepsKeys, AddKeepsThePrimaryKeyAndTheAutoIndexSetting) {
  for (const char* option : {"AUTOINDEXES", "NOAUTOINDEXES"}) {
    SCOPED_TRACE(option);
    Exec(std::string("CREATE TABLE t (a INTEGER, b STRING(10), PRIMARY KEY (a), ") + option + ")");
    Exec("INSERT INTO t VALUES (1, 'x'); INSERT INTO t VALUES (2, 'y')");
    // Read before the change and compared after it, so both rounds ask for an unchanged setting.
    const bool autoIndexes = DdlAutoIndexes();
    Exec("ALTER TABLE t ADD (d FLOAT)");
    EXPECT_EQ(TableRows("t"), "1|x|NULL; 2|y|NULL");
    EXPECT_EQ(DdlIndexes(), "PK:a:primary");
    // Key 1 is taken, so the refusal shows that the key is enforced after the rebuild, not just
    // listed.
    EXPECT_TRUE(DdlKeyViolation("INSERT INTO t VALUES (1, 'z', 1.5)"));
    EXPECT_EQ(DdlAutoIndexes(), autoIndexes);
    Exec("DROP TABLE t");
  }
}

TEST_F(AlterKeepsKeys, DroppingAKeyColumnRemovesTheKey) {
  Exec("CREATE TABLE t (a INTEGER, b INTEGER, c INTEGER, PRIMARY KEY (a, b)); INSERT INTO t VALUES (1, 1, 1)");
  Exec("ALTER TABLE t DROP (c)");
  EXPECT_EQ(DdlIndexes(), "PK:a;b:primary");
  // Losing one of its two columns removes the whole key rather than cutting it down to a, so a
  // second row with a = 1 is accepted below.
  Exec("ALTER TABLE t DROP (b)");
  EXPECT_EQ(DdlIndexes(), "");
  EXPECT_EQ(ExecError("INSERT INTO t VALUES (1)"), "");
  EXPECT_EQ(TableRows("t"), "1; 1");
}

TEST_F(AlterKeepsKeys, PrimaryKeyReplacesItAndTheSettingFollowsTheStatement) {
  Exec("CREATE TABLE t (a INTEGER, b STRING(10), PRIMARY KEY (a), AUTOINDEXES)");
  Exec("INSERT INTO t VALUES (1, 'x'); INSERT INTO t VALUES (2, 'y')");
  // The new key replaces the old one: a = 1 may now repeat, while b = 'x' may not. The existing
  // values x and y are distinct and not null, so the rows meet both new rules.
  Exec("ALTER TABLE t MODIFY (b STRING(10) NOT NULL, PRIMARY KEY (b), NOAUTOINDEXES)");
  EXPECT_EQ(DdlIndexes(), "PK:b:primary");
  EXPECT_FALSE(DdlAutoIndexes());
  EXPECT_EQ(ExecError("INSERT INTO t VALUES (1, 'z')"), "");
  EXPECT_TRUE(DdlKeyViolation("INSERT INTO t VALUES (3, 'x')"));
  Exec("ALTER TABLE t ADD (c INTEGER, AUTOINDEXES)");
  EXPECT_TRUE(DdlAutoIndexes());
}

TEST_F(DdlTest, AlterActionsAndOptions) {
  Exec("CREATE TABLE t (id AUTOINC, b STRING(20), c INTEGER)");
  Exec("INSERT INTO t (b, c) VALUES ('x', 1); INSERT INTO t (b, c) VALUES ('y', NULL)");
  Exec("ALTER TABLE t MODIFY (b STRING(40) NOT NULL, c FLOAT)");
  EXPECT_EQ(DdlFields(), "b:1:40:required,c:6:0,id:14:0");
  // An unknown column in DROP is passed over without an error, unlike in MODIFY, which fails with
  // 2047.
  Exec("ALTER TABLE t DROP (nosuch)");
  EXPECT_EQ(DdlFields(), "b:1:40:required,c:6:0,id:14:0");
  EXPECT_EQ(TableRows("t"), "x|1|1; y|NULL|2");

  // The AutoInc counter survives the rebuild, or takes LASTAUTOINC.
  Exec("ALTER TABLE t ADD (d DATE)");
  // Ids 1 and 2 are in use, so a kept counter gives 3. The new column d is placed before id, which
  // stays last.
  Exec("INSERT INTO t (b) VALUES ('z')");
  EXPECT_EQ(TableRows("t"), "x|1|NULL|1; y|NULL|NULL|2; z|NULL|NULL|3");
  // Options stand in the same list as the dropped column. Existing ids stay as they are, and the
  // next insert draws 100 + 1 = 101.
  Exec("ALTER TABLE t DROP (d, LASTAUTOINC 100, BLOBCOMPRESSIONLEVEL MAX)");
  Exec("INSERT INTO t (b) VALUES ('w')");
  EXPECT_EQ(TableRows("t"), "x|1|1; y|NULL|2; z|NULL|3; w|NULL|101");
  EXPECT_EQ(OpenDdlTable()->GetBLOBCompression(), clMax);

  // NEW PASSWORD encrypts the rebuilt table; PASSWORD opens it for the next change.
  Exec("ALTER TABLE t ADD (e INTEGER, NEW PASSWORD 'secret')");
  EXPECT_NE(SqlError([&] { OpenDdlTable(); }), "");
  EXPECT_EQ(DdlFields("t", "secret"), "b:1:40:required,c:6:0,e:3:0,id:14:0");
  Exec("ALTER TABLE t DROP (e, PASSWORD 'secret', NEW PASSWORD '')");
  EXPECT_EQ(DdlFields(), "b:1:40:required,c:6:0,id:14:0");
}

TEST_F(DdlTest, AlterRunErrorsAreWrappedAndLeaveTheTable) {
  Exec("CREATE TABLE t (a INTEGER, b STRING(10))");
  Exec("INSERT INTO t VALUES (1, 'x'); INSERT INTO t VALUES (2, NULL)");
  // A failed MODIFY or ADD carries the same 2047 text about dropping columns; the inner message
  // tells the cause.
  EXPECT_EQ(ExecError("ALTER TABLE t MODIFY (nosuch INTEGER)"),
            "#2047 Error dropping column(s): 'Field 'nosuch' not found");
  EXPECT_EQ(ExecError("ALTER TABLE t ADD (a INTEGER)").rfind("#2047 Error dropping column(s): '", 0), 0u);
  // The row copy fails on the null: the table stays as it was.
  EXPECT_EQ(ExecError("ALTER TABLE t MODIFY (b NOT NULL)").rfind("#2047 Error dropping column(s): 'Error in "
                                                                 "TUlvoDataset.RestructureTable - error while saving",
                                                                 0),
            0u);
  EXPECT_EQ(DdlFields(), "a:3:0,b:1:10");
  EXPECT_EQ(TableRows("t"), "1|x; 2|NULL");
  EXPECT_EQ(ExecError("ALTER TABLE nosuch ADD (c INTEGER)").rfind("#2047 ", 0), 0u);
}

TEST_F(DdlTest, DropTable) {
  Exec("CREATE TABLE t (a INTEGER); CREATE TABLE u (a INTEGER)");
  {
    // The holder keeps u open until the end of this block, which is what makes the drop fail as
    // busy.
    const auto holder = OpenDdlTable("u");
    EXPECT_EQ(ExecError("DROP TABLE u"),
              "#2033 Error dropping table: 'TUlvoDataSet.InternalDeleteTable - Table is busy, table u'");
  }
  Exec("DROP TABLE t");
  EXPECT_EQ(ExecError("DROP TABLE t"),
            "#2033 Error dropping table: 'TUlvoDataset.OpenTable - table \"t\" does not exist.'");
  EXPECT_EQ(ExecError("SELECT * FROM t").rfind("#4 ", 0), 0u);
  EXPECT_EQ(TableRows("u"), "");
}

TEST_F(DdlTest, CreateAndDropIndex) {
  Exec("CREATE TABLE t (a INTEGER, b STRING(10)); INSERT INTO t VALUES (1, 'x')");
  Exec("CREATE UNIQUE INDEX ix ON t (a DESC, b NOCASE); CREATE INDEX iy ON t (b ASC CASE)");
  EXPECT_EQ(DdlIndexes(), "ix:a;b:unique:desc=a:nocase=b,iy:b");
  // 'X' equals the stored 'x' because b is NOCASE in the unique index; with 'y' the pair is new
  // and goes in.
  EXPECT_TRUE(DdlKeyViolation("INSERT INTO t VALUES (1, 'X')"));
  EXPECT_EQ(ExecError("INSERT INTO t VALUES (1, 'y')"), "");
  // Index errors pass unwrapped.
  EXPECT_EQ(ExecError("CREATE INDEX iz ON t (nosuch)"), "#1067 Cannot add index. Field 'nosuch' not found");
  EXPECT_EQ(ExecError("CREATE INDEX ix ON t (b)"),
            "Error in TUlvoDataManager.InternalAddIndex - index \"ix\" already exists!");
  Exec("DROP INDEX t.ix");
  EXPECT_EQ(DdlIndexes(), "iy:b");
  EXPECT_EQ(ExecError("DROP INDEX t.ix"), "Error in TUlvoDataManager.DeleteIndex - index \"ix\" doesn't exist!");
  EXPECT_EQ(ExecError("CREATE INDEX iz ON nosuch (a)").rfind("#4 Cannot open table 'nosuch'", 0), 0u);
}

TEST_F(DdlTest, ReadOnlyDatabaseRefusesEveryStatement) {
  Exec("CREATE TABLE t (a INTEGER, PRIMARY KEY (a)); INSERT INTO t VALUES (1); CREATE INDEX ix ON t (a)");
  // The fixture's databases are closed first, since the read-only component opens the same file
  // under the same name.
  CloseDatabases();
  TUlvoDatabase readOnly(nullptr);
  readOnly.SetDatabaseName("DB");
  readOnly.SetDatabaseFileName(Path("DB.udb"));
  readOnly.SetReadOnly(true);
  readOnly.Open();
  const std::pair<const char*, const char*> cases[] = {
      {"CREATE TABLE u (a INTEGER)", "#2014 "},
      {"DROP TABLE t", "#2033 "},
      {"ALTER TABLE t ADD (b INTEGER)", "#2047 "},
      {"CREATE INDEX iy ON t (a)", ""},
      {"DROP INDEX t.ix", ""},
  };
  for (const auto& [sql, prefix] : cases) {
    auto query = std::make_unique<TUlvoQuery>(nullptr);
    query->SetDatabaseName("DB");
    query->SetSQL(SqlLines(sql));
    const std::string error = SqlError([&] { query->ExecSQL(); });
    // Asks for some error first, apart from its prefix, so that a statement that went through is
    // reported as such.
    EXPECT_NE(error, "") << sql;
    EXPECT_EQ(error.rfind(prefix, 0), 0u) << sql << ": " << error;
  }
  EXPECT_EQ(TableRows("t"), "1");
  const auto table = OpenDdlTable();
  EXPECT_EQ(DdlIndexes(), "PK:a:primary,ix:a");
  EXPECT_EQ(DdlFields(), "a:3:0");
}

// A database component held in memory (no folder, no file) writes nothing
// to the current folder, whatever its queries create, copy or index.
class InMemoryDatabase : public QueryTest {
 protected:
  void SetUp() override {
    QueryTest::SetUp();
    // The current folder is saved before it is changed, so that TearDown can return to it. The
    // tests look at the new one through relative paths.
    old_ = std::filesystem::current_path();
    std::filesystem::create_directories(Path("cwd"));
    std::filesystem::current_path(Path("cwd"));
    database_.SetDatabaseName("MEM");
    database_.SetInMemory(true);
    database_.Open();
  }
  void TearDown() override {
    // Undoes SetUp in reverse: the database closes while its folder is still current, and the
    // previous folder is back before the base class tears down.
    database_.Close();
    std::filesystem::current_path(old_);
    QueryTest::TearDown();
  }
  // A query on the database, in memory itself when `flag`.
  std::unique_ptr<TUlvoQuery> MemoryQuery(const std::string& sql, bool flag) {
    auto query = std::make_unique<TUlvoQuery>(nullptr);
    query->SetDatabaseName("MEM");
    query->SetInMemory(flag);
    query->SetSQL(SqlLines(sql));
    return query;
  }
  std::string MemoryRows(const std::string& sql, bool flag) {
    const auto query = MemoryQuery(sql, flag);
    // Open rather than ExecSQL, because the rows are wanted. It works for SELECT … INTO as well,
    // which returns its rows and also creates the table.
    query->Open();
    std::string rows = DatasetRows(*query);
    query->Close();
    return rows;
  }
  std::size_t FilesInCurrentFolder() const {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(".")) ++count;
    return count;
  }

 private:
  std::filesystem::path old_;
  // Shared by the queries of one test, each a new object, so a table made by one is found by the
  // next.
  TUlvoDatabase database_{nullptr};
};

TEST_F(InMemoryDatabase, StatementsWriteNothingToDisk) {
  // Every table in memory through the query's flag, or named with MEMORY
  // by a query that is not in memory itself.
  for (const bool flag : {true, false}) {
    SCOPED_TRACE(flag ? "query in memory" : "MEMORY tables");
    const std::string m = flag ? "" : "MEMORY ";
    MemoryQuery("CREATE TABLE " + m + "a (k INTEGER, x INTEGER); CREATE TABLE " + m + "b (k INTEGER); " +
                    "INSERT INTO " + m + "a VALUES (1, 2); INSERT INTO " + m + "a VALUES (3, 4); " +
                    "INSERT INTO " + m + "b VALUES (1)",
                flag)
        ->ExecSQL();
    // a has k = 1 and 3, b just 1, so one pair matches and gives x = 2. The target j is named
    // MEMORY in both rounds.
    EXPECT_EQ(MemoryRows("SELECT x INTO MEMORY j FROM " + m + "a JOIN " + m + "b ON a.k = b.k", flag), "2");
    EXPECT_EQ(MemoryRows("SELECT k FROM " + m + "a WHERE x IN (SELECT x FROM " + m + "a WHERE k > 1)", flag), "3");
    // The index is dropped after ALTER TABLE, so it has to survive the rebuild for this batch to
    // run through.
    MemoryQuery("CREATE INDEX ix ON " + m + "a (x); ALTER TABLE " + m + "a ADD (z FLOAT); DROP INDEX " + m +
                    "a.ix; DROP TABLE " + m + "b; DROP TABLE " + m + "j",
                flag)
        ->ExecSQL();
    EXPECT_EQ(MemoryRows("SELECT * FROM " + m + "a", flag), "1|2|NULL; 3|4|NULL");
    // b and j went above, so this removes the last table and the next round can use the same
    // names.
    MemoryQuery("DROP TABLE " + m + "a", flag)->ExecSQL();
    EXPECT_EQ(FilesInCurrentFolder(), 0u);
  }
}

TEST_F(InMemoryDatabase, AnInMemoryIntoTableBesideDiskTablesStaysInMemory) {
  // The first table opened puts the folder database on disk; j stays in memory.
  MemoryQuery("CREATE TABLE a (k INTEGER, x INTEGER); CREATE TABLE b (k INTEGER); "
              "INSERT INTO a VALUES (1, 2); INSERT INTO b VALUES (1)",
              false)
      ->ExecSQL();
  EXPECT_EQ(MemoryRows("SELECT x INTO MEMORY j FROM a JOIN b ON a.k = b.k", false), "2");
  // A second query reads j, naming it with MEMORY because the query itself is not in memory.
  EXPECT_EQ(MemoryRows("SELECT x FROM MEMORY j", false), "2");
  // The tables a and b may leave files here, so the folder is not expected to be empty. stem()
  // drops the extension, so a file named j of whatever type is caught.
  for (const auto& entry : std::filesystem::directory_iterator(".")) {
    EXPECT_NE(entry.path().stem().string(), "j") << entry.path();
  }
}

}  // namespace
}  // namespace db::testing

// TUlvoDataset core: record layout and buffers, opening and its failures
// (damaged files included), the database flags, record count and numbers,
// and the storage shared and freed with the last dataset.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "db/access/dataset_fixture.h"
#include "db/access/access_state.h"
#include "db/access/session.h"
#include "db/storage/engine_state.h"

namespace db::testing {
namespace {

namespace fs = std::filesystem;

// Reaches the framework hooks the tests call directly.
class TProbeDataset : public TUlvoDataset {
 public:
  using TUlvoDataset::TUlvoDataset;
  using TUlvoDataset::GetRecNo;
  using TUlvoDataset::GetRecordCount;
  using TUlvoDataset::SetRecNo;
};

// Opens datasets on small tables and checks what they show against what they hold: the record
// buffer, field definitions and record numbers on one side, and on the other the database
// reference, the flags and the engine's shared data managers. Tables are made and changed through
// the fixture, at storage level, so a dataset under test meets data it did not write. Several
// tests end by counting data managers, where 0 means that the last user has released the table's
// storage. NameAt reads the start of the active record buffer as a terminated string, so it only
// suits tables whose first field is a string.
class DatasetCore : public DatasetTest {
 protected:
  // People: Name String 10, Age Integer; rows a/1, b/2, c/3 (ids 1..3).
  void MakePeople(const std::string& table = "People") {
    CreateTable(table, {Fld("Name", ftString, 10), Fld("Age", ftInteger)}, {Idx("ByAge", "Age")});
    AppendRows(table, {{Str("a"), I32(1)}, {Str("b"), I32(2)}, {Str("c"), I32(3)}});
  }
  static std::string NameAt(TUlvoDataset& ds) {
    return reinterpret_cast<const char*>(ds.GetActiveRecordBuffer());
  }
  static std::size_t DataManagerCount() { return db::State().DataManagers.size(); }
};

TEST_F(DatasetCore, RecordSizeFollowsTheTableLayout) {
  struct Case {
    const char* name;
    std::int32_t fieldCount;
    std::int32_t header;  // record header after the data: max(32, bitmap + 17)
  };
  // With 3 fields the null bitmap takes 1 byte and 1 + 17 = 18 is below the minimum, so the header
  // is 32. With 200 fields it takes 25 bytes and 25 + 17 = 42.
  for (const Case& c : {Case{"three fields", 3, 32}, Case{"200 fields", 200, 42}}) {
    SCOPED_TRACE(c.name);
    std::vector<FieldDef> fields;
    for (std::int32_t i = 0; i < c.fieldCount; ++i) fields.push_back(Fld("F" + std::to_string(i), ftInteger));
    const std::string table = "T" + std::to_string(c.fieldCount);
    CreateTable(table, fields);
    TUlvoDataset& ds = Open(table);
    // An integer field takes 4 bytes. Three fields give 12 + 32 = 44 bytes stored and 52 in the
    // buffer, which is 8 larger; 200 fields give 800 + 42 = 842 and 850.
    const std::int32_t dataSize = 4 * c.fieldCount;
    EXPECT_EQ(ds.StoredRecordSize(), dataSize + c.header);
    EXPECT_EQ(ds.RecordSize(), dataSize + c.header + 8);
    EXPECT_EQ(ds.DataManager()->Geometry().NullBitmapSize, (c.fieldCount + 7) / 8);
  }
}

TEST_F(DatasetCore, RecordOver65535BytesOpensAndReads) {
  // Fills the 70000 character field up to one short of its limit, so lengths and offsets beyond 16
  // bits are really used.
  const std::string big(69999, 'x');
  CreateTable("Big", {Fld("Text", ftString, 70000), Fld("Nr", ftInteger)});
  AppendRows("Big", {{Str(big), I32(7)}, {Str("short"), I32(8)}});
  TUlvoDataset& ds = Open("Big");
  EXPECT_GT(ds.RecordSize(), 70000);
  EXPECT_EQ(ds.RecordCount(), 2);
  ds.First();
  EXPECT_EQ(NameAt(ds), big);
  std::int32_t nr = 0;
  // The string field takes 70000 bytes and a terminator, which puts Nr at offset 70001. The copy
  // avoids reading an integer from an unaligned address.
  std::memcpy(&nr, ds.GetActiveRecordBuffer() + 70001, 4);
  EXPECT_EQ(nr, 7);
  ds.Next();
  EXPECT_EQ(NameAt(ds), "short");
}

TEST_F(DatasetCore, NewRecordBufferIsAllNullWithTheNextId) {
  MakePeople();
  TUlvoDataset& ds = Open("People");
  const TRecordGeometry& g = ds.DataManager()->Geometry();
  // The record id lies directly behind the field data, at RecordDataSize.
  const auto idOf = [&](const TKeyBuffer& key) {
    std::int32_t id = 0;
    std::memcpy(&id, key.Record.data() + g.RecordDataSize, 4);
    return id;
  };
  TKeyBuffer& key = *ds.KeyBuffers(0);
  // A set bit means null, so a fresh buffer has each bitmap byte at 0xFF.
  for (std::int32_t i = 0; i < g.NullBitmapSize; ++i) EXPECT_EQ(key.Record[static_cast<std::size_t>(g.NullBitmapOffset + i)], 0xFF);
  // The three rows have ids 1 to 3.
  EXPECT_EQ(idOf(key), 4);
  EXPECT_EQ(key.FieldCount, 1);  // index 0: the record-id column

  // The value set is the next id to be given out, which is why the last one reads as 99.
  ds.SetLastAutoIncValue(100);
  EXPECT_EQ(ds.GetLastAutoIncValue(), 99);
  // The buffer keeps the id it was prepared with; it has to be initialised again to pick up 100.
  ds.InitKeyBuffer(key);
  EXPECT_EQ(idOf(key), 100);
}

TEST_F(DatasetCore, FieldDefinitionsComeFromTheTable) {
  // The auto-increment field is declared first but comes out last in the definitions.
  CreateTable("Auto", {Fld("Nr", ftAutoInc), Fld("Name", ftString, 20, true), Fld("W", ftWideString, 10),
                       Fld("Raw", ftBytes, 6), Fld("Amount", ftBCD)});
  TUlvoDataset& ds = Open("Auto");
  struct Expected {
    const char* name;
    ds::TFieldType type;
    int size;
    bool required;
  };
  const std::vector<Expected> expected = {{"Name", ds::ftString, 20, true},
                                          {"W", ds::ftWideString, 10, false},
                                          {"Raw", ds::ftBytes, 6, false},
                                          {"Amount", ds::ftBCD, 0, false},
                                          {"Nr", ds::ftAutoInc, 0, false}};  // the record id, last
  ASSERT_EQ(ds.FieldDefs().Count(), static_cast<int>(expected.size()));
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const ds::TFieldDef& def = ds.FieldDefs()[static_cast<int>(i)];
    EXPECT_EQ(def.Name, expected[i].name);
    EXPECT_EQ(def.DataType, expected[i].type) << def.Name;
    EXPECT_EQ(def.Size, expected[i].size) << def.Name;
    EXPECT_EQ(def.Required, expected[i].required) << def.Name;
  }
  EXPECT_EQ(ds.StorageFieldDefs().Count(), ds.FieldDefs().Count());
  // BCD has no framework field class: no default field, the rest have one.
  EXPECT_EQ(ds.FindField("Amount"), nullptr);
  EXPECT_NE(ds.FindField("Nr"), nullptr);
  // Five definitions, but Amount has no field object, which leaves four.
  EXPECT_EQ(ds.Fields().Count(), 4);
}

TEST_F(DatasetCore, ClosedDatasetReadsFieldDefinitionsFromTheTable) {
  MakePeople();
  TUlvoDataset& ds = Dataset("People");
  // Reads the definitions without opening the dataset; whatever it takes for that must be given
  // back, as the checks below confirm.
  ds.FieldDefs().Update();
  ASSERT_EQ(ds.FieldDefs().Count(), 2);
  EXPECT_EQ(ds.FieldDefs()[1].Name, "Age");
  EXPECT_FALSE(ds.TableOpen());
  EXPECT_EQ(ds.Database(), nullptr);
  EXPECT_EQ(DataManagerCount(), 0u);
}

TEST_F(DatasetCore, FailedOpenLeavesNothingBehind) {
  MakePeople();
  struct Case {
    const char* name;
    std::function<void(TUlvoDataset&)> setup;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"missing table", [](TUlvoDataset& ds) { ds.SetTableName("Nope"); },
       "TUlvoDataset.OpenTable - table \"Nope\" does not exist."},
      {"path as table name", [](TUlvoDataset& ds) { ds.SetTableName("../People"); },
       "TUlvoDataset.OpenTable - table \"../People\" does not exist."},
      {"unknown index name", [](TUlvoDataset& ds) { ds.SetIndexName("Missing"); },
       "TUlvoDataSet.InternalOpen - Invalid index name 'Missing'"},
      {"field list without index", [](TUlvoDataset& ds) { ds.SetIndexFieldNames("Name"); },
       "Index for fields \"Name\" does not exist."},
      {"unknown session", [](TUlvoDataset& ds) { ds.SetSessionName("Nirgends"); },
       "Invalid session name 'Nirgends' - Native error: 01072"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from a dataset that would open; its setup then spoils one property.
    TUlvoDataset& ds = Dataset("People");
    c.setup(ds);
    EXPECT_EQ(Raised([&] { ds.Open(); }), c.expected);
    EXPECT_FALSE(ds.Active());
    EXPECT_FALSE(ds.TableOpen());
    EXPECT_FALSE(ds.AnyDBFlag());
    EXPECT_EQ(ds.Database(), nullptr);
    EXPECT_EQ(ds.DataManager(), nullptr);
    // The opens fail at different depths, before or after the table's storage is taken. The checks
    // therefore go through the dataset, the engine, the database and its manager one by one.
    EXPECT_EQ(DataManagerCount(), 0u);
    EXPECT_EQ(Database().GetDatasetCount(), 0);
    EXPECT_EQ(Database().Handle()->DatasetCount(), 0);
  }
}

TEST_F(DatasetCore, DamagedTableFilesFailTheOpenCleanly) {
  const std::string corrupted = "TUlvoDataset.OpenTable - table \"T\" has a corrupted blob headers.";
  const std::string missing =
      "TUlvoDataset.OpenTable - table \"T\" does not exist or some files of table are missed or locked.";
  const auto cut = [](const fs::path& p, std::uintmax_t size) { fs::resize_file(p, size); };
  const auto garble = [](const fs::path& p) {
    // Opened for reading and writing so that the file is not emptied: 64 bytes at the start are
    // overwritten and the rest stays.
    std::fstream f(p, std::ios::in | std::ios::out | std::ios::binary);
    const std::string junk(64, '\x5A');
    f.write(junk.data(), static_cast<std::streamsize>(junk.size()));
  };
  struct Case {
    const char* name;
    std::function<void(const fs::path& folder)> damage;
    std::string expected;  // "" : the table opens and shows its rows
  };
  // Lost or damaged record and BLOB files fail the open, each with its own text, while the .idx
  // file can be rebuilt from the records. Cutting 7 bytes off the .dat file spoils the second of
  // the two records, which the message calls record 1 because it counts from 0.
  const std::vector<Case> cases = {
      {"missing .dat", [](const fs::path& d) { fs::remove(d / "T.dat"); },
       "TUlvoDataset.OpenTable - table \"T\" does not exist."},
      {".dat cut inside the header", [&](const fs::path& d) { cut(d / "T.dat", 100); }, missing},
      {"empty .dat", [&](const fs::path& d) { cut(d / "T.dat", 0); }, missing},
      {".dat cut inside the last record",
       [&](const fs::path& d) { cut(d / "T.dat", fs::file_size(d / "T.dat") - 7); },
       "TRecordsPage.ReadRecords - Table is corrupted, record 1 cannot be read. TableName = T"},
      {".bif that does not decompress", [&](const fs::path& d) { garble(d / "T.bif"); }, corrupted},
      {"missing .bif", [](const fs::path& d) { fs::remove(d / "T.bif"); }, missing},
      {"missing .bdf", [](const fs::path& d) { fs::remove(d / "T.bdf"); }, missing},
      {"damaged .idx (orders rebuilt)", [&](const fs::path& d) { garble(d / "T.idx"); }, ""},
      {"missing .idx (orders rebuilt)", [](const fs::path& d) { fs::remove(d / "T.idx"); }, ""},
  };
  // A folder database keeps the parts of a table in separate files, so each can be damaged by
  // itself.
  Database(TStoreKind::Folder);
  const fs::path folder = Dir() / "DB";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CreateTable("T", {Fld("Name", ftString, 10), Fld("Notes", ftMemo)}, {}, TTableOptions{false, "", 3, 64});
    AppendRows("T", {{Str("a"), Blob(std::string(3000, 'x'))}, {Str("b"), Blob("yy")}});
    c.damage(folder);
    TUlvoDataset& ds = Dataset("T");
    EXPECT_EQ(Raised([&] { ds.Open(); }), c.expected);
    if (c.expected.empty()) {
      EXPECT_EQ(ds.RecordCount(), 2);
      ds.Close();
    }
    EXPECT_FALSE(ds.Active());
    EXPECT_FALSE(ds.AnyDBFlag());
    EXPECT_EQ(DataManagerCount(), 0u);
    EXPECT_EQ(Database().Handle()->DatasetCount(), 0);
    // Clears the leftovers so that the next case can create T again. Removing a file that is
    // already missing is no error here.
    for (const char* ext : {".dat", ".idx", ".bif", ".bdf"}) fs::remove(folder / (std::string("T") + ext));
  }
}

TEST_F(DatasetCore, FirstDatabaseFlagTakesTheDatabaseAndTheLastReleasesIt) {
  fs::create_directories(Path("F"));
  TUlvoDatabase folderDb(nullptr);
  folderDb.SetDatabaseName("F");
  folderDb.SetFolder(Path("F"));
  folderDb.Open();
  {
    // The inner block lets go of the data manager before the database is closed.
    const auto manager = dnGetDataManager("P", folderDb.Handle());
    manager->CreateTable({Fld("Name", ftString, 10)}, {}, 1000, false);
  }
  folderDb.Close();

  TUlvoDataset& ds = Dataset("P", Path("F"));  // a path: the session makes a temporary database
  // Takes the database without opening the table; the flag alone is enough to hold it.
  ds.SetDBFlag(TUlvoDataset::kDBFlagMaintenance, true);
  TUlvoDatabase* held = ds.Database();
  ASSERT_NE(held, nullptr);
  EXPECT_TRUE(held->Temporary());
  EXPECT_NE(ds.DatabaseManager(), nullptr);
  EXPECT_EQ(held->RefCount(), 1);
  ds.Open();
  ds.Close();
  EXPECT_TRUE(ds.HasDBFlag(TUlvoDataset::kDBFlagMaintenance));
  EXPECT_EQ(ds.Database(), held);  // flag 3 still holds it
  // Opening and closing in between has left one reference: the dataset holds the database as long
  // as one of its flags is set, however many there were.
  EXPECT_EQ(held->RefCount(), 1);
  EXPECT_EQ(held->GetDatasetCount(), 1);
  ds.SetDBFlag(TUlvoDataset::kDBFlagMaintenance, false);
  EXPECT_EQ(ds.Database(), nullptr);
  EXPECT_EQ(ds.DatabaseManager(), nullptr);
  EXPECT_EQ(held->RefCount(), 0);  // the session keeps connections: it stays, unused
  EXPECT_EQ(held->GetDatasetCount(), 0);
}

TEST_F(DatasetCore, RecordNumbers) {
  CreateTable("Empty", {Fld("Name", ftString, 10)});
  TProbeDataset& empty = Open<TProbeDataset>("Empty");
  // An empty table has no current record, which reads as number 0.
  EXPECT_EQ(empty.RecNo(), 0);
  EXPECT_EQ(empty.RecordCount(), 0);

  MakePeople();
  TProbeDataset& ds = Open<TProbeDataset>("People");
  EXPECT_EQ(ds.RecNo(), 1);
  int scrolls = 0;
  // Attached after the open, so only the moves below are counted.
  ds.AfterScroll = [&](ds::TDataSet&) { ++scrolls; };
  ds.RecNo(2);
  EXPECT_EQ(ds.RecNo(), 2);
  EXPECT_EQ(NameAt(ds), "b");
  EXPECT_EQ(scrolls, 1);
  // These requests neither move nor raise, and AfterScroll stays silent; the count is still 1
  // afterwards.
  for (int ignored : {0, 4, 2}) {  // out of range, and the current number
    ds.RecNo(ignored);
    EXPECT_EQ(ds.RecNo(), 2) << ignored;
  }
  EXPECT_EQ(scrolls, 1);
  ds.RecNo(3);
  EXPECT_EQ(NameAt(ds), "c");
  ds.Last();
  EXPECT_EQ(ds.RecNo(), 3);
}

TEST_F(DatasetCore, ClosedTableTexts) {
  MakePeople();
  TProbeDataset& ds = Dataset<TProbeDataset>("People");
  // Called through the probe class, which makes these hooks public, on a dataset that was never
  // opened.
  EXPECT_EQ(Raised([&] { ds.GetRecordCount(); }), "Error in TUlvoDataSet.GetRecordCount - no table was opened.");
  EXPECT_EQ(Raised([&] { ds.GetRecNo(); }), "Error in TUlvoDataSet.GetRecNo - no table was opened.");
  EXPECT_EQ(Raised([&] { ds.SetRecNo(1); }), "Error in TUlvoDataSet.SetRecNo - no table was opened.");
}

TEST_F(DatasetCore, StorageIsSharedAndFreedWithTheLastDataset) {
  MakePeople();
  TUlvoDataset& a = Open("People");
  TUlvoDataset& b = Open("People");
  EXPECT_EQ(a.DataManager(), b.DataManager());
  EXPECT_EQ(DataManagerCount(), 1u);
  // The first close must not free the storage, since the second dataset still reads from it.
  a.Close();
  EXPECT_EQ(DataManagerCount(), 1u);
  EXPECT_EQ(b.RecordCount(), 3);
  b.Close();
  EXPECT_EQ(DataManagerCount(), 0u);

  // No dataset has the table open at this point, so the reopened one has to load the new row from
  // storage: 3 + 1 = 4.
  AppendRows("People", {{Str("d"), I32(4)}});
  a.Open();
  EXPECT_EQ(a.RecordCount(), 4);
}

TEST_F(DatasetCore, ChangesThroughTheStorageAreSeenBeforeTheNextRead) {
  MakePeople();
  TUlvoDataset& ds = Open("People");
  ds.Last();
  // The row goes in through the storage, not through this dataset, which has to notice the change
  // by itself.
  AppendRows("People", {{Str("d"), I32(4)}});
  EXPECT_EQ(ds.RecordCount(), 4);
  DeleteRow("People", 0);  // the last record moves into slot 0
  EXPECT_EQ(ds.RecordCount(), 3);
  ds.First();
  // The slots now hold d, b, c. Getting "b" first shows that the records are read by id (2, 3, 4)
  // and not by slot.
  EXPECT_EQ(NameAt(ds), "b");
}

TEST_F(DatasetCore, ReadOnlyContainerGivesReadOnlyDatasets) {
  MakePeople();
  // The container must be closed before its write bits are removed, so that the next open meets
  // the changed permissions.
  CloseDatabases();
  fs::permissions(Path("DB.udb"), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  TUlvoDataset& ds = Dataset("People", "");
  ds.SetDatabaseFileName(Path("DB.udb"));
  ds.Open();
  EXPECT_TRUE(ds.ReadOnly());
  EXPECT_FALSE(ds.CanModify());
  EXPECT_EQ(ds.RecordCount(), 3);
}

TEST_F(DatasetCore, IndexBuildingProgressGoesToTheEventOrTheHooks) {
  MakePeople();
  std::vector<std::string> seen;
  TAccessHooks& hooks = AccessState().Hooks;
  hooks.IndexProgressBegin = [&](const std::string& table, std::int32_t p) { seen.push_back("begin " + table + " " + std::to_string(p)); };
  hooks.IndexProgressStep = [&](std::int32_t p) { seen.push_back("step " + std::to_string(p)); };
  hooks.IndexProgressEnd = [&] { seen.push_back("end"); };
  hooks.ProcessMessages = [&] { seen.push_back("messages"); };
  TUlvoDataset& ds = Open("People");
  bool disabledInBetween = false;
  const auto build = [&] {
    // Clears what the open or an earlier round recorded, so each list holds one build only.
    seen.clear();
    ds.DoBuildIndexesProgress(true, false, 0);
    ds.DoBuildIndexesProgress(false, false, 50);
    // Sampled between start and finish, because the controls are only disabled for that stretch.
    disabledInBetween = ds.ControlsDisabled();
    ds.DoBuildIndexesProgress(false, true, 100);
  };
  build();
  // Messages are processed ahead of each report. The first call gives a begin and no step; the
  // last gives both a step and the end.
  EXPECT_EQ(seen, (std::vector<std::string>{"messages", "begin People 0", "messages", "step 50", "messages", "step 100", "end"}));
  EXPECT_TRUE(disabledInBetween);
  EXPECT_FALSE(ds.ControlsDisabled());

  ds.SetSilentProgress(true);
  build();
  EXPECT_TRUE(seen.empty());

  std::vector<std::string> events;
  // Silent progress is still switched on here, so it mutes the hooks but not the event. With an
  // event attached, the hooks receive nothing.
  ds.OnBuildIndexesProgress = [&](TUlvoDataset&, double p, bool start, bool finish) {
    events.push_back(std::to_string(static_cast<int>(p)) + (start ? " start" : "") + (finish ? " finish" : ""));
  };
  build();
  EXPECT_TRUE(seen.empty());
  EXPECT_EQ(events, (std::vector<std::string>{"0 start", "50", "100 finish"}));
}

TEST_F(DatasetCore, ClosingTheDatabaseClosesItsDatasets) {
  for (bool keep : {true, false}) {
    SCOPED_TRACE(keep ? "keeping connections" : "not keeping connections");
    const std::string alias = keep ? "Keep" : "Drop";
    TUlvoDatabase& database = Database(TStoreKind::SingleFile, alias);
    CreateTable("People", {Fld("Name", ftString, 10)}, {}, {}, alias);
    // Whichever way this is set, closing the database has to close both datasets and free the
    // shared storage.
    database.SetKeepConnection(keep);
    TUlvoDataset& a = Open("People", alias);
    TUlvoDataset& b = Open("People", alias);
    database.Close();
    EXPECT_FALSE(a.Active());
    EXPECT_FALSE(b.Active());
    EXPECT_FALSE(a.AnyDBFlag());
    EXPECT_EQ(DataManagerCount(), 0u);
    EXPECT_FALSE(database.Connected());
    a.Open();  // connects it again
    EXPECT_TRUE(database.Connected());
    a.Close();
  }
}

TEST_F(DatasetCore, EngineEndClosesDatasetsOnTemporaryDatabases) {
  fs::create_directories(Path("F"));
  {
    TUlvoDatabase folder(nullptr);
    folder.SetDatabaseName("F");
    folder.SetFolder(Path("F"));
    folder.Open();
    // The data manager is only held within this statement, so it is released before the folder
    // database is destroyed.
    dnGetDataManager("P", folder.Handle())->CreateTable({Fld("Name", ftString, 10)}, {}, 1000, false);
  }
  // Without kept connections a temporary database does not outlast its last dataset.
  GetDefaultSession()->SetKeepConnections(false);
  TUlvoDataset& a = Open("P", Path("F"));  // a path: a temporary database of the session
  TUlvoDataset& b = Open("P", Path("F"));
  // Runs while both datasets are open; they have to be closed and detached from their database by
  // it.
  dnDoneEngine();
  EXPECT_FALSE(a.Active());
  EXPECT_FALSE(b.Active());
  EXPECT_FALSE(a.AnyDBFlag());
  EXPECT_EQ(a.Database(), nullptr);
  dnInitEngine();  // for the fixture's own end
}

TEST_F(DatasetCore, EncryptedTableNeedsItsPassword) {
  TTableOptions options;
  // Contains a byte above 0x7F that is not valid UTF-8 in this place, so the password has to be
  // handled as plain bytes.
  options.Password = "Z\xFC" "ndung";
  CreateTable("Secret", {Fld("Name", ftString, 10)}, {}, options);
  // Writing to the encrypted table needs the password as well.
  AppendRows("Secret", {{Str("a")}}, options.Password);
  struct Case {
    const char* name;
    std::string password;
    std::string expected;
  };
  for (const Case& c : {Case{"none", "", "TUlvoDataset.OpenTable - invalid password."},
                        Case{"wrong", "zuendung", "TUlvoDataset.OpenTable - invalid password."},
                        Case{"right", options.Password, ""}}) {
    SCOPED_TRACE(c.name);
    TUlvoDataset& ds = Dataset("Secret");
    ds.SetPassword(c.password);
    const std::string raised = Raised([&] { ds.Open(); });
    EXPECT_EQ(raised, c.expected);
    // The message must not contain the password; for the successful open the text is empty and the
    // check holds trivially.
    EXPECT_EQ(raised.find(options.Password), std::string::npos);
    EXPECT_EQ(ds.Active(), c.expected.empty());
    if (ds.Active()) {
      EXPECT_TRUE(ds.GetEncrypted());
      EXPECT_EQ(ds.RecordCount(), 1);
      ds.Close();
    }
    // Holds after a refused password as well as after a normal close, so the next case does not
    // meet storage that is already unlocked.
    EXPECT_EQ(DataManagerCount(), 0u);
  }
}

}  // namespace
}  // namespace db::testing

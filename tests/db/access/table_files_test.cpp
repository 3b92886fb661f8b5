// Table maintenance through a dataset: creating a table from definitions,
// fields and settings (over an existing one), deleting and renaming its
// files, the temporary "@TABLE" tables, the refusals (busy, open dataset,
// block size, names that are not plain) and that every operation lets go
// of its database flag and data manager on every path.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "db/access/dataset_fixture.h"
#include "db/access/ulvo_dataset.h"
#include "db/storage/table/blob_storage.h"
#include "db/storage/engine_state.h"

namespace db::testing {
namespace {

namespace fs = std::filesystem;

using TableFiles = DatasetTest;

// Every file below a folder with its content, to see that nothing changed.
std::map<std::string, std::string> Snapshot(const fs::path& root) {
  // Keys are paths relative to root, and the map sorts them, so two snapshots compare equal
  // whatever order the directory walk takes. Folders are entered as "<dir>", which makes a new or
  // vanished empty folder show up too.
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    const std::string name = fs::relative(entry.path(), root).string();
    files[name] = entry.is_regular_file() ? ReadDisk(entry.path()) : "<dir>";
  }
  return files;
}

// The names of a folder's files that belong to a table (name + extension).
std::vector<std::string> TableFilesIn(const fs::path& folder, const std::string& table) {
  // The extensions are tried in a fixed order, so the result can be compared with a literal list.
  // Names are matched whole: files of "tt" do not count for "t".
  std::vector<std::string> found;
  for (const char* ext : {".dat", ".idx", ".bif", ".bdf"}) {
    if (fs::exists(folder / (table + ext))) found.push_back(table + ext);
  }
  return found;
}

// The operation let go of everything it held.
void ExpectReleased(const TUlvoDataset& dataset) {
  EXPECT_FALSE(dataset.AnyDBFlag());
  EXPECT_EQ(dataset.DataManager(), nullptr);
  EXPECT_EQ(dataset.DatabaseManager(), nullptr);
}

// Reads the field definitions, not the field objects, so on a dataset opened from storage it gives
// the columns of the stored table in their order.
std::vector<std::string> FieldNames(TUlvoDataset& dataset) {
  std::vector<std::string> names;
  for (int i = 0; i < dataset.FieldDefs().Count(); ++i) names.push_back(dataset.FieldDefs()[i].Name);
  return names;
}

// Two columns come from definitions and one from a field object. The result is read through a
// second dataset, so the checks see what was stored and not what the maker still holds in its own
// definitions.
TEST_F(TableFiles, CreateMakesTheTableFromDefinitionsAndFieldsMadeInCode) {
  Database();
  TUlvoDataset& maker = Dataset("Auftraege");
  maker.FieldDefs().Add("Auftragsnr", ds::ftString, 40, true);
  maker.FieldDefs().Add("Wert", ds::ftFloat);
  maker.IndexDefs().Add("ixNr", "Auftragsnr", {ds::ixUnique, ds::ixCaseInsensitive});
  // A field made in code without a definition joins the table.
  ds::TField extra(nullptr, ds::ftInteger);
  extra.SetFieldName("Extra");
  extra.SetDataSet(&maker);
  ds::TField calculated(nullptr, ds::ftInteger);
  calculated.SetFieldName("Calc");
  // The kind must be set for the field to stay out of the table: "Calc" is missing from the names
  // expected below, while "Extra", a field without a special kind, comes third.
  calculated.FieldKind = ds::fkCalculated;
  calculated.SetDataSet(&maker);

  maker.InternalCreateTable();
  ExpectReleased(maker);
  EXPECT_TRUE(maker.GetExists());

  TUlvoDataset& reader = Open("Auftraege");
  EXPECT_EQ(FieldNames(reader), (std::vector<std::string>{"Auftragsnr", "Wert", "Extra"}));
  EXPECT_EQ(reader.FieldDefs()[0].Size, 40);
  EXPECT_TRUE(reader.FieldDefs()[0].Required);
  EXPECT_EQ(reader.FieldDefs()[2].DataType, ds::ftInteger);
  EXPECT_EQ(reader.RecordCount(), 0);
  // The index is looked up by name because position 0 belongs to the one on the record id. IndexOf
  // gives a negative number for an unknown name, so the test has to stop here before using it as a
  // subscript.
  const int ix = reader.IndexDefs().IndexOf("ixNr");
  ASSERT_GE(ix, 0);
  EXPECT_EQ(reader.IndexDefs()[ix].Fields, "Auftragsnr");
  EXPECT_TRUE(reader.IndexDefs()[ix].Options.Contains(ds::ixUnique));
  EXPECT_TRUE(reader.IndexDefs()[ix].Options.Contains(ds::ixCaseInsensitive));
  EXPECT_EQ(reader.IndexDefs()[0].Name.front(), '@') << "index 0 on the record id";
}

// Sets each option on the maker and then looks for it in the storage's own header, BLOB store and
// index list, bypassing the dataset layer.
TEST_F(TableFiles, CreateHandsTheTableSettingsToTheStorage) {
  Database();
  TUlvoDataset& maker = Dataset("Secret");
  maker.FieldDefs().Add("Name", ds::ftString, 10);
  maker.FieldDefs().Add("Bild", ds::ftBlob);
  maker.SetEncrypted(true);
  maker.SetPassword("geheim");
  maker.SetBLOBCompression(clMax);
  maker.SetBLOBBlockSize(1024);
  maker.SetAutoIndexes(true);
  maker.InternalCreateTable();

  WithTable("Secret", "geheim", "DB", [](TUlvoDataManager& m) {
    EXPECT_EQ(m.TableHeader().Encrypted, 1);
    EXPECT_EQ(m.TableHeader().BLOBCompression, static_cast<std::uint8_t>(clMax));
    EXPECT_EQ(m.Blobs().BlockSize(), 1024);
    std::vector<std::string> indexes;
    for (std::int32_t i = 0; i < m.Indexes().IndexCount(); ++i) indexes.push_back(m.Indexes().Header(i).Name);
    // Automatic indexes give the string column two entries, one with a single and one with a
    // double "@" before the column name.
    EXPECT_NE(std::find(indexes.begin(), indexes.end(), "@Name"), indexes.end());
    EXPECT_NE(std::find(indexes.begin(), indexes.end(), "@@Name"), indexes.end());
  });
  // The password is checked against the first record.
  AppendRows("Secret", {{Str("a"), Blob("bild")}}, "geheim");
  // ConnectDataset reports a wrong password as a return code and does not raise, so the result is
  // compared directly. The row appended above is needed first, as an empty table has no record to
  // check against.
  const auto storage = Storage("Secret");
  TStorageLink wrong("falsch");
  EXPECT_EQ(storage->ConnectDataset(wrong), kOpenBadPassword);
}

TEST_F(TableFiles, CreateOverAnExistingTableReplacesItsFiles) {
  // The folder store keeps each table in separate files on disk, which is what TableFilesIn looks
  // for.
  Database(TStoreKind::Folder);
  CreateTable("t", {Fld("Alt", ftInteger), Fld("Daten", ftBlob)});
  AppendRows("t", {{I32(1), Blob("abc")}, {I32(2), Blob("def")}});
  // The old table has a BLOB column and rows with BLOB data, hence all four files. Without this
  // check the later finding of two files would not prove that the other two were removed.
  ASSERT_EQ(TableFilesIn(Path("DB"), "t").size(), 4u);

  TUlvoDataset& maker = Dataset("t");
  // The new definition has no BLOB column, so creating it writes no BLOB files that could hide
  // leftovers.
  maker.FieldDefs().Add("Neu", ds::ftString, 8);
  maker.InternalCreateTable();
  ExpectReleased(maker);

  // The BLOB files of the old table went with it.
  EXPECT_EQ(TableFilesIn(Path("DB"), "t"), (std::vector<std::string>{"t.dat", "t.idx"}));
  TUlvoDataset& reader = Open("t");
  EXPECT_EQ(FieldNames(reader), (std::vector<std::string>{"Neu"}));
  EXPECT_EQ(reader.RecordCount(), 0);
}

// One maintenance call with the exact message it must raise. Name only labels the case in failure
// output. Run is a plain function pointer, so it takes free functions but no lambda with captures.
struct TRefusalCase {
  const char* Name;
  void (*Run)(TUlvoDataset&);
  const char* Text;
};

// These three wrappers give the operations one signature so that they fit TRefusalCase::Run.
void DoCreate(TUlvoDataset& d) { d.InternalCreateTable(); }
void DoDelete(TUlvoDataset& d) { d.InternalDeleteTable(); }
// The target "u" does not exist in the tests that use this, so a refusal cannot come from a clash
// with another table.
void DoRename(TUlvoDataset& d) { d.InternalRenameTable("u", false); }

TEST_F(TableFiles, TableInUseByAnotherDatasetIsBusy) {
  const TRefusalCase cases[] = {
      {"create", DoCreate, "TUlvoDataSet.InternalCreateTable - Table is busy, table t"},
      {"delete", DoDelete, "TUlvoDataSet.InternalDeleteTable - Table is busy, table t"},
      {"rename", DoRename, "TUlvoDataSet.InternalRenameTable - Table is busy, table t"},
  };
  Database(TStoreKind::Folder);
  CreateTable("t", {Fld("A", ftInteger)});
  AppendRows("t", {{I32(1)}, {I32(2)}});
  // This dataset stays open through the whole loop and is what makes the table busy.
  TUlvoDataset& user = Open("t");
  const auto before = Snapshot(Dir());
  for (const TRefusalCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TUlvoDataset& other = Dataset("t");
    // Gives the create case a column to work with, so that being busy is the reason it fails.
    other.FieldDefs().Add("B", ds::ftInteger);
    EXPECT_EQ(Raised([&] { c.Run(other); }), c.Text);
    ExpectReleased(other);
    EXPECT_EQ(other.TableName(), "t");
    // The snapshot covers the whole test folder, so it would also reveal a half-made file under
    // another name, such as one for "u".
    EXPECT_EQ(Snapshot(Dir()), before);
    EXPECT_EQ(user.RecordCount(), 2);
  }
}

// Here the dataset itself is open, not another one, and the refusal has different wording.
// ExpectReleased is not used, since an open dataset rightly keeps its hold on the table; instead
// it must still be active and count its one record.
TEST_F(TableFiles, OpenDatasetRefusesMaintenance) {
  const TRefusalCase cases[] = {
      {"create", DoCreate, "TUlvoDataSet.InternalCreateTable - Cannot perform this operation on an open DataSet."},
      {"delete", DoDelete, "Error in TUlvoDataset.InternalDeleteTable - table is opened."},
      {"rename", DoRename, "Error in TUlvoDataset.InternalRenameTable - table is opened."},
  };
  Database();
  CreateTable("t", {Fld("A", ftInteger)});
  AppendRows("t", {{I32(7)}});
  TUlvoDataset& user = Open("t");
  for (const TRefusalCase& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(Raised([&] { c.Run(user); }), c.Text);
    EXPECT_TRUE(user.Active());
    EXPECT_EQ(user.RecordCount(), 1);
    EXPECT_EQ(user.TableName(), "t");
  }
  // Only that something is raised is checked here, not the wording. Raised returns an empty string
  // when nothing was thrown, which the line for the unchanged name relies on.
  EXPECT_FALSE(Raised([&] { user.SetTableName("u"); }).empty());
  EXPECT_EQ(user.TableName(), "t");
  EXPECT_EQ(Raised([&] { user.SetTableName("t"); }), "") << "the same name changes nothing";
}

TEST_F(TableFiles, BLOBBlockSizeBelowOneRefusesTheCreate) {
  Database(TStoreKind::Folder);
  // Zero is the nearest value the rule "> 0" rejects; -512 stands for the negative ones.
  for (const std::int32_t size : {0, -512}) {
    SCOPED_TRACE(size);
    TUlvoDataset& maker = Dataset("b");
    maker.FieldDefs().Add("Daten", ds::ftBlob);
    maker.SetBLOBBlockSize(size);
    EXPECT_EQ(Raised([&] { maker.InternalCreateTable(); }),
              "TUlvoDataSet.InternalCreateTable - BlobBlockSize must be > 0");
    ExpectReleased(maker);
    // The refusal has to come before the first file is written, or an empty table would be left
    // behind.
    EXPECT_TRUE(TableFilesIn(Path("DB"), "b").empty());
  }
}

// The memo column with data gives "t" its BLOB files, so the delete has all the extensions to deal
// with.
TEST_F(TableFiles, DeleteRemovesEveryFileOfTheTable) {
  Database(TStoreKind::Folder);
  CreateTable("t", {Fld("A", ftInteger), Fld("Daten", ftMemo)});
  CreateTable("tt", {Fld("A", ftInteger)});
  AppendRows("t", {{I32(1), Blob("text")}});
  TUlvoDataset& owner = Dataset("t");
  owner.InternalDeleteTable();
  ExpectReleased(owner);
  EXPECT_TRUE(TableFilesIn(Path("DB"), "t").empty());
  EXPECT_FALSE(owner.GetExists());
  // Two files are right for "tt", as it has no BLOB column. A delete that matched by prefix would
  // take them along.
  EXPECT_EQ(TableFilesIn(Path("DB"), "tt").size(), 2u) << "a table whose name starts alike stays";
  // A table that is gone already: nothing to do.
  EXPECT_EQ(Raised([&] { owner.InternalDeleteTable(); }), "");
  EXPECT_EQ(Raised([&] { Open("t"); }), "TUlvoDataset.OpenTable - table \"t\" does not exist.");
}

// Renames twice on the same closed dataset, t to u and then u to v, so the second call also
// depends on the dataset having taken over the name "u".
TEST_F(TableFiles, RenameMovesTheFilesAndTheName) {
  Database(TStoreKind::Folder);
  CreateTable("t", {Fld("A", ftInteger), Fld("Daten", ftBlob)});
  AppendRows("t", {{I32(1), Blob("eins")}, {I32(2), Blob("zwei")}});
  CreateTable("v", {Fld("Other", ftString, 5)});
  AppendRows("v", {{Str("x")}});

  TUlvoDataset& owner = Dataset("t");
  owner.InternalRenameTable("u", false);
  ExpectReleased(owner);
  EXPECT_EQ(owner.TableName(), "u");
  EXPECT_TRUE(TableFilesIn(Path("DB"), "t").empty());
  EXPECT_EQ(TableFilesIn(Path("DB"), "u").size(), 4u);

  // Onto an existing table: that table is replaced.
  owner.InternalRenameTable("v", false);
  EXPECT_EQ(owner.TableName(), "v");
  EXPECT_TRUE(TableFilesIn(Path("DB"), "u").empty());
  TUlvoDataset& reader = Open("v");
  // The old "v" had one column "Other" and one row. Seeing A and Daten with two records proves
  // that the contents were replaced and not merged.
  EXPECT_EQ(FieldNames(reader), (std::vector<std::string>{"A", "Daten"}));
  EXPECT_EQ(reader.RecordCount(), 2);
  reader.First();
  EXPECT_EQ(reader.FieldByName("A").AsInteger(), 1);
}

TEST_F(TableFiles, TemporaryTablesLiveInMemoryUnderFreshNames) {
  Database(TStoreKind::Folder);
  const auto before = Snapshot(Dir());
  // Both start with the same table name, which the call must replace; otherwise the two would
  // collide in memory.
  TUlvoDataset& first = Dataset("ignored");
  TUlvoDataset& second = Dataset("ignored");
  for (TUlvoDataset* d : {&first, &second}) {
    d->FieldDefs().Add("Wert", ds::ftFloat);
    // Switched on deliberately: the call has to turn it off again, which shows below in
    // AutoIndexesValue and in the single index after opening.
    d->SetAutoIndexes(true);
    d->CreateTemporaryTable(500);
    ExpectReleased(*d);
  }
  // Searching backwards from position 0 can only match at the very start, so a result of 0 means
  // the name begins with "@TABLE".
  EXPECT_EQ(first.TableName().rfind("@TABLE", 0), 0u);
  EXPECT_EQ(second.TableName().rfind("@TABLE", 0), 0u);
  EXPECT_NE(first.TableName(), second.TableName());
  EXPECT_EQ(first.DatabaseName(), "MEMORY");
  EXPECT_TRUE(first.InMemory());
  // The Temporary property stays false even for these tables, so it cannot be used to recognise
  // them; InMemory and the name can be checked instead.
  EXPECT_FALSE(first.Temporary());
  EXPECT_FALSE(first.AutoIndexesValue());
  EXPECT_TRUE(first.DeleteOnClose());
  EXPECT_TRUE(first.SilentProgress());
  EXPECT_EQ(first.CacheSize(), 500);
  EXPECT_EQ(Snapshot(Dir()), before) << "nothing on disk";

  first.Open();
  EXPECT_EQ(first.RecordCount(), 0);
  EXPECT_EQ(first.IndexDefs().Count(), 1) << "no automatic indexes";
  // An open temporary table is closed and deleted; a second one made on
  // the same dataset replaces the first name.
  const std::string firstName = first.TableName();
  // Called while the table is open, so it must close the dataset before deleting. The other
  // temporary table has to survive.
  first.DeleteTemporaryTable();
  EXPECT_FALSE(first.Active());
  EXPECT_FALSE(first.GetExists());
  EXPECT_TRUE(second.GetExists());
  first.CreateTemporaryTable(1000);
  EXPECT_NE(first.TableName(), firstName);
  EXPECT_TRUE(first.GetExists());
}

// On a table with an ordinary name the call neither deletes nor raises, so it can be made without
// checking what kind of table the dataset holds.
TEST_F(TableFiles, DeleteTemporaryTableLeavesOtherTablesAlone) {
  Database();
  CreateTable("t", {Fld("A", ftInteger)});
  TUlvoDataset& d = Dataset("t");
  d.DeleteTemporaryTable();
  EXPECT_TRUE(d.GetExists());
}

TEST_F(TableFiles, InMemoryTableWithoutDatabaseNamesGoesToMemory) {
  const auto before = Snapshot(Dir());
  // The second argument leaves the database name empty, and no database is set up. With InMemory
  // set, the create fills in "MEMORY" itself, and the same dataset can then open the table.
  TUlvoDataset& d = Dataset("m", "");
  d.SetInMemory(true);
  d.FieldDefs().Add("A", ds::ftInteger);
  d.InternalCreateTable();
  ExpectReleased(d);
  EXPECT_EQ(d.DatabaseName(), "MEMORY");
  d.Open();
  EXPECT_EQ(FieldNames(d), (std::vector<std::string>{"A"}));
  EXPECT_EQ(Snapshot(Dir()), before);
}

// Names that would reach outside the folder database's folder; a table file
// of the name as the storage would form it waits beside each target.
TEST_F(TableFiles, NamesThatAreNotPlainAreRefusedTouchingNoFile) {
  // The explicit length keeps all three characters; built from the literal alone, the string would
  // end at the zero byte and be just "x".
  const std::string nul("x\0y", 3);
  // "../x" points beside the folder F and "a/b" into a subfolder of it. The backslash form is a
  // path only on some platforms, but must be refused on all of them.
  const std::string names[] = {"../x", "a/b", "a\\b", "..", nul};
  Database(TStoreKind::Folder, "F");
  CreateTable("t", {Fld("A", ftInteger)}, {}, {}, "F");
  // The subfolder has to exist, so that a refusal of "a/b" is due to the name and not to a missing
  // folder.
  fs::create_directories(Path("F/a"));
  for (const char* ext : {".dat", ".idx", ".bif", ".bdf"}) {
    // These files stand where "../x" and "a/b" would lead, so an operation that followed the path
    // would find something to overwrite, delete or move, and the snapshot would show it.
    for (const std::string& file : {Path(std::string("x") + ext), Path(std::string("F/a/b") + ext)}) {
      std::ofstream(file, std::ios::binary) << "keep";
    }
  }
  const auto before = Snapshot(Dir());
  for (const std::string& name : names) {
    // PrintToString writes the zero byte as an escape, so that the trace shows the full name.
    SCOPED_TRACE(::testing::PrintToString(name));
    // Setting such a name on a dataset is accepted; the refusal comes from each operation. The
    // expected texts are joined as std::string, so a zero byte in the name is part of the
    // comparison.
    TUlvoDataset& d = Dataset(name, "F");
    d.FieldDefs().Add("A", ds::ftInteger);
    EXPECT_EQ(Raised([&] { d.InternalCreateTable(); }), "Cannot create file \"" + name + ".dat\"");
    ExpectReleased(d);
    EXPECT_EQ(Raised([&] { d.InternalDeleteTable(); }),
              "Error in TUlvoDataManager.DeleteTable - " + name + ".dat file cannot be deleted.");
    ExpectReleased(d);
    EXPECT_EQ(Raised([&] { d.InternalRenameTable("y", false); }),
              "Error in TUlvoDataManager.RenameTable - " + name + ".dat file cannot be renamed.");
    EXPECT_EQ(d.TableName(), name);
    TUlvoDataset& t = Dataset("t", "F");
    // The other direction: a plain table renamed to a bad name. The message names the source file
    // t.dat, and the dataset must keep its old name.
    EXPECT_EQ(Raised([&] { t.InternalRenameTable(name, true); }),
              "Error in TUlvoDataManager.RenameTable - t.dat file cannot be renamed.");
    EXPECT_EQ(t.TableName(), "t");
    ExpectReleased(t);
    EXPECT_EQ(Snapshot(Dir()), before);
  }
}

}  // namespace
}  // namespace db::testing

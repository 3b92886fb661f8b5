// Index changes through a dataset on its open table (stored, temporary and
// deleted indexes with the current index following the shift of the list),
// saving an in-memory table into its database, and the field types the
// engine can create.
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "db/access/dataset_fixture.h"
#include "db/access/ulvo_dataset.h"
#include "db/storage/table/data_manager.h"

namespace db::testing {
namespace {

// Changes the index list of an open table and checks that the dataset, its definitions and the
// stored table agree afterwards. MakeTable gives most tests the same four rows and three named
// indexes, and NamesInOrder reads the rows along the current index, so a wrong index shows up as a
// wrong order. What is meant to last is checked again after Close and Open. The last tests save an
// in-memory table to disk and go through the field types that can be created.
class Indexes : public DatasetTest {
 protected:
  // A table of four rows: Name (String 10), Age (Integer), indexes ByName,
  // ByAge, ByAgeName after index 0.
  void MakeTable(const std::string& table) {
    CreateTable(table, {Fld("Name", ftString, 10), Fld("Age", ftInteger)},
                {Idx("ByName", "Name"), Idx("ByAge", "Age"), Idx("ByAgeName", "Age;Name")});
    // Each order of this data is different: d b a c as appended, a b c d by Name, d c a b by Age.
    // The ages are distinct, so ByAgeName gives the same order as ByAge.
    AppendRows(table, {{Str("d"), I32(1)}, {Str("b"), I32(4)}, {Str("a"), I32(3)}, {Str("c"), I32(2)}});
  }
};

// Starts from First and leaves the cursor at the end, so a caller that needs a position has to set
// it again.
std::vector<std::string> NamesInOrder(TUlvoDataset& dataset) {
  std::vector<std::string> names;
  for (dataset.First(); !dataset.Eof(); dataset.Next()) names.push_back(dataset.FieldByName("Name").AsString());
  return names;
}

TEST_F(Indexes, AddIndexIsStoredAndKnownAtOnce) {
  MakeTable("T");
  TUlvoDataset& dataset = Open("T");
  // Taken before the index is added, to compare with the stamp of the dataset afterwards: adding
  // an index must not make the dataset look out of date.
  const std::int32_t counter = dataset.DataManager()->TableHeader().ChangeCounter;
  dataset.InternalAddIndex("ByNameDesc", "Name", "", "Name", ds::TIndexOptions{ds::ixUnique});
  // A new index goes to the end of the list, so the positions of the existing ones stay valid.
  ASSERT_EQ(dataset.IndexDefs().IndexOf("ByNameDesc"), dataset.IndexDefs().Count() - 1);
  const ds::TIndexDef& def = dataset.IndexDefs()[dataset.IndexDefs().Count() - 1];
  EXPECT_EQ(def.Fields, "Name");
  EXPECT_EQ(def.DescFields, "Name");
  EXPECT_TRUE(def.Options.Contains(ds::ixUnique));
  EXPECT_GE(dataset.StoredIndexDefs().IndexOf("ByNameDesc"), 0);
  EXPECT_EQ(dataset.ChangeStamp(), counter);

  // Opening by the new name proves that the index was stored, and the descending order proves that
  // its direction was stored too.
  dataset.Close();
  dataset.SetIndexName("ByNameDesc");
  dataset.Open();
  EXPECT_EQ(NamesInOrder(dataset), (std::vector<std::string>{"d", "c", "b", "a"}));
}

TEST_F(Indexes, TemporaryIndexIsNotStored) {
  MakeTable("T");
  TUlvoDataset& dataset = Open("T");
  // The name is an output: the text passed in is replaced by a generated name with a fixed prefix.
  std::string name = "given";
  dataset.CreateTemporaryIndex("Age", "", name, "");
  EXPECT_EQ(name.rfind("$_IDX_", 0), 0u) << name;
  // Index 0, the three named ones and the temporary one.
  EXPECT_EQ(dataset.DataManager()->Indexes().IndexCount(), 5);
  EXPECT_LT(dataset.StoredIndexDefs().IndexOf(name), 0);
  std::string second;
  dataset.CreateTemporaryIndex("Name", "", second, "");
  // Two temporary indexes on one open table need different names.
  EXPECT_NE(second, name);

  dataset.Close();
  dataset.Open();
  // Both temporary indexes are gone after the table is reopened, and the four stored ones are
  // back.
  EXPECT_EQ(dataset.DataManager()->Indexes().IndexCount(), 4);
}

TEST_F(Indexes, DeleteIndexMovesTheCurrentIndexWithTheList) {
  // Index list: 0 "@...", 1 ByName, 2 ByAge, 3 ByAgeName.
  struct Case {
    const char* current;
    const char* deleted;
    std::int32_t currentAfter;
    std::vector<std::string> order;  // the visible records afterwards
  };
  // The current index is kept as a position, so deleting an index before it must lower it by one:
  // ByAgeName at 3 becomes 2 once ByName at 1 is gone. Deleting the current index itself falls
  // back to index 0, the order of appending.
  const std::vector<Case> cases = {
      {"ByAge", "ByAge", 0, {"d", "b", "a", "c"}},        // the current one: index 0
      {"ByAge", "ByName", 1, {"d", "c", "a", "b"}},       // one before it: one less
      {"ByAge", "ByAgeName", 2, {"d", "c", "a", "b"}},    // one after it: unchanged
      {"ByAgeName", "ByName", 2, {"d", "c", "a", "b"}},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.current) + " / " + c.deleted);
    // Every case gets its own table, because a deletion is stored and would change the list for
    // the next case.
    const std::string table = "T" + std::to_string(++n);
    MakeTable(table);
    TUlvoDataset& dataset = Dataset(table);
    dataset.SetIndexName(c.current);
    dataset.Open();
    dataset.InternalDeleteIndex(c.deleted);
    EXPECT_EQ(dataset.CurrentIndex(), c.currentAfter);
    EXPECT_LT(dataset.IndexDefs().IndexOf(c.deleted), 0);
    // The position alone could be right by chance; the order shows that it still leads to the
    // intended index.
    EXPECT_EQ(NamesInOrder(dataset), c.order);
    dataset.Close();
    TUlvoDataset& again = Open(table);
    // One of the four indexes is gone from the stored table as well.
    EXPECT_EQ(again.DataManager()->Indexes().IndexCount(), 3);
  }
}

TEST_F(Indexes, RefusalsAndStorageErrors) {
  MakeTable("T");
  TUlvoDataset& closed = Dataset("T");
  TUlvoDataset& dataset = Open("T");
  std::string name;
  struct Case {
    std::function<void()> action;
    std::string text;
  };
  // The closed dataset shows that the open check comes first, even for names that would be valid.
  // The open one reaches the checks of the data manager, whose text arrives unchanged.
  const std::vector<Case> cases = {
      {[&] { closed.InternalAddIndex("X", "Name", "", "", {}); },
       "Error in TUlvoDataset.InternalAddIndex - table is not opened."},
      {[&] { closed.CreateTemporaryIndex("Name", "", name, ""); },
       "Error in TUlvoDataset.CreateTemporaryIndex - table is not opened."},
      {[&] { closed.InternalDeleteIndex("ByName"); },
       "Error in TUlvoDataset.InternalDeleteIndex - table is not opened."},
      {[&] { dataset.InternalDeleteIndex("Nope"); },
       "Error in TUlvoDataManager.DeleteIndex - index \"Nope\" doesn't exist!"},
      {[&] { dataset.InternalAddIndex("ByName", "Age", "", "", {}); },
       "Error in TUlvoDataManager.InternalAddIndex - index \"ByName\" already exists!"},
      {[&] { closed.InternalSaveTable(); }, "TUlvoDataset.InternalSaveTable - table is not opened."},
      {[&] { dataset.InternalSaveTable(); }, "TUlvoDataset.InternalSaveTable - table is not in in-memory mode."},
  };
  for (const Case& c : cases) EXPECT_EQ(Raised(c.action), c.text);

  const std::string missing = Raised([&] { dataset.InternalAddIndex("X", "Name;Height", "", "", {}); });
  EXPECT_NE(missing.find("Native error: 01067"), std::string::npos) << missing;
  // A refused index must not stay behind in the definitions.
  EXPECT_LT(dataset.IndexDefs().IndexOf("X"), 0);

  // A second dataset on the table: deleting would shift its index positions.
  TUlvoDataset& other = Open("T");
  EXPECT_EQ(Raised([&] { dataset.InternalDeleteIndex("ByName"); }),
            "TUlvoDataSet.InternalDeleteIndex - Table is busy, table T");
  other.Close();
  // The same call goes through once the other dataset is closed, so the refusal left nothing
  // locked.
  dataset.InternalDeleteIndex("ByName");
}

TEST_F(Indexes, LastIndexCannotGo) {
  CreateTable("One", {Fld("Name", ftString, 10)});
  TUlvoDataset& dataset = Open("One");
  // A table created without indexes still has index 0, and that one cannot be deleted.
  ASSERT_EQ(dataset.DataManager()->Indexes().IndexCount(), 1);
  EXPECT_EQ(Raised([&] { dataset.InternalDeleteIndex(dataset.IndexDefs()[0].Name); }),
            "TUlvoDataManager.DeleteIndex - last index deleted!");
}

TEST_F(Indexes, SaveTableWritesTheInMemoryTableIntoTheDatabase) {
  Database();
  TUlvoDataset& memory = Dataset("Mem");
  // The mode has to be set before the table is created, or it would be created on disk.
  memory.SetInMemory(true);
  memory.FieldDefs().Add("Name", ds::ftString, 10);
  memory.InternalCreateTable();
  memory.Open();
  TUlvoDataManager& m = *memory.DataManager();
  for (const char* name : {"x", "y"}) {
    // Each record takes the next id from the header, which is read anew on every pass.
    const std::vector<std::uint8_t> record = EncodeRow(m, {Str(name)}, m.TableHeader().LastAutoInc + 1);
    m.AppendRecord(record.data(), 0);
  }
  TUlvoDataset& onDisk = Dataset("Mem");
  // A second dataset of the same name on disk finds no table until the save.
  EXPECT_FALSE(onDisk.GetExists());

  memory.InternalSaveTable();
  memory.Close();
  onDisk.Open();
  EXPECT_EQ(onDisk.RecordCount(), 2);
  EXPECT_EQ(NamesInOrder(onDisk), (std::vector<std::string>{"x", "y"}));
}

TEST(IsSupportedFieldType, TheEngineCreatesNineteenTypes) {
  const std::vector<int> creatable = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 14, 15, 16, 17, 18, 24, 25};
  // Goes through every value of a byte, so gaps such as 13 and 19 to 23 are checked as well. Type
  // 8 can be created here although an import turns it into type 6.
  for (int t = 0; t < 256; ++t) {
    const bool expected = std::find(creatable.begin(), creatable.end(), t) != creatable.end();
    EXPECT_EQ(TUlvoDataset::IsSupportedFieldType(static_cast<std::uint8_t>(t)), expected) << t;
  }
}

}  // namespace
}  // namespace db::testing

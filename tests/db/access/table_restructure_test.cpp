// Restructure through a dataset: every row copied into the new layout with
// its record id and values (BLOBs, 64-bit, BCD, Bytes), the new settings,
// the backup name that does not clash and leaves nothing behind, failures
// (of the new table, of the row copy) that give the table back as it was,
// and the refusals.
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dataset/stream.h"
#include "db/access/dataset_fixture.h"
#include "db/access/ulvo_dataset.h"
#include "db/storage/table/blob_storage.h"
#include "db/storage/container/usfs_state.h"
#include "db/storage/table/data_manager.h"
#include "db/storage/table/table_swap.h"
#include "db/storage/engine_state.h"
#include "db/storage/values/typed_value.h"

namespace db::testing {
namespace {

// Copies a table into a new layout with InternalRestructureTable and checks that the rows survive,
// or that the old table comes back when a step fails. SetUp builds table T, a test edits
// StorageFieldDefs of a closed dataset and starts the restructure, and a second dataset reads the
// result. ExpectRows is the common check after success, failure and refusal, so it looks only at
// the original fields and leaves an added one to the test.
constexpr std::int64_t kBig = std::int64_t{1} << 40;

class Restructure : public DatasetTest {
 protected:
  // Table T: ID (AutoInc, the record id), Name, Big, Note (Memo), Pic
  // (BLOB), Raw (Bytes 4), Amount (BCD); ids 1, 3, 4 after a delete.
  void SetUp() override {
    // The fixture has to be ready before a table can be created in it.
    DatasetTest::SetUp();
    CreateTable("T",
                {Fld("ID", ftAutoInc), Fld("Name", ftString, 10), Fld("Big", ftLargeint), Fld("Note", ftMemo),
                 Fld("Pic", ftBlob), Fld("Raw", ftBytes, 4), Fld("Amount", ftBCD)},
                {Idx("ByName", "Name")});
    // Six values for seven fields: ID is AutoInc and is filled in by the table. The first Pic
    // starts with a zero byte, so a copy that treats BLOBs as C strings loses it, and Big goes
    // past 32 bits in both signs.
    AppendRows("T", {{Str("one"), I64(kBig), Blob("note 1"), Blob(std::string("\0p1", 3)), Str("abcd"), F64(1.5)},
                     {Str("two"), I64(2), Blob("note 2"), Blob("p2"), Str("wxyz"), F64(2.5)},
                     {Str("three"), I64(-kBig), Blob(""), Blob("p3"), Null(), Null()},
                     {Str("four"), Null(), Blob("note 4"), Blob(""), Str("1234"), F64(4.5)}});
    // Finds the physical record of id 2 and deletes it. The gap makes a copy that renumbers the
    // rows visible, as it would give 1, 2, 3 instead of 1, 3, 4.
    DeleteRow("T", PhysRecNoOf("T", 2));
  }

  struct Row {
    std::int32_t Id;
    std::string Name;
    bool BigNull;
    std::int64_t Big;
    std::string Note, Pic, Raw;
    bool AmountNull;
    double Amount;
  };
  // The rows every check expects, in id order.
  static std::vector<Row> Expected() {
    // An empty Raw stands for null, while Note and Pic are compared by content only, so an empty
    // BLOB and a null one count as the same. Where a null flag is set, the number after it is not
    // used.
    return {{1, "one", false, kBig, "note 1", std::string("\0p1", 3), "abcd", false, 1.5},
            {3, "three", false, -kBig, "", "p3", "", true, 0},
            {4, "four", true, 0, "note 4", "", "1234", false, 4.5}};
  }

  static std::string BlobOf(TUlvoDataset& ds, const char* field) {
    std::unique_ptr<ds::TStream> stream = ds.CreateBlobStream(ds.FieldByName(field), ds::bmRead);
    return ds::ReadWholeStream(*stream);
  }

  void ExpectRows(TUlvoDataset& ds) {
    ASSERT_EQ(ds.RecordCount(), 3);
    ds.First();
    // Looked up in the dataset at hand, since the field number belongs to its layout.
    const std::int32_t amountNo = ds.DataManager()->InternalGetFieldNo("Amount", true);
    for (const Row& row : Expected()) {
      SCOPED_TRACE(row.Name);
      EXPECT_EQ(ds.FieldByName("ID").AsInteger(), row.Id);
      EXPECT_EQ(ds.FieldByName("Name").AsString(), row.Name);
      EXPECT_EQ(ds.FieldByName("Big").IsNull(), row.BigNull);
      if (!row.BigNull) {
        EXPECT_EQ(ds.FieldByName("Big").AsLargeInt(), row.Big);
      }
      EXPECT_EQ(BlobOf(ds, "Note"), row.Note);
      EXPECT_EQ(BlobOf(ds, "Pic"), row.Pic);
      EXPECT_EQ(ds.FieldByName("Raw").IsNull(), row.Raw.empty());
      if (!row.Raw.empty()) {
        // GetData copies the raw bytes into the buffer, so it must be as long as the field, here
        // 4.
        std::string raw(4, '\0');
        ds.FieldByName("Raw").GetData(raw.data());
        EXPECT_EQ(raw, row.Raw);
      }
      TTypedValue amount;
      ds.GetFieldValue(amount, amountNo, true);
      EXPECT_EQ(amount.IsNull, row.AmountNull);
      if (!row.AmountNull) {
        double value = 0;
        // The value arrives as the eight bytes of a double, and memcpy reads them without relying
        // on their alignment.
        std::memcpy(&value, amount.Data, sizeof value);
        EXPECT_EQ(value, row.Amount);
      }
      ds.Next();
    }
  }

  // The layout as StorageFieldDefs holds it, with a field added at the end.
  void AddField(TUlvoDataset& ds, const std::string& name, ds::TFieldType type) {
    ds.Open();
    ds.Close();
    ds.StorageFieldDefs().Add(name, type, 0, false);
  }
};

TEST_F(Restructure, CopiesEveryRowIntoTheNewLayoutAndSettings) {
  TUlvoDataset& table = Dataset("T");
  AddField(table, "Extra", ds::ftInteger);
  std::vector<std::pair<double, TdnProgressProcess>> progress;
  table.OnProgress = [&](TUlvoDataset&, double percent, TdnProgressProcess process) {
    progress.emplace_back(percent, process);
  };
  // Encryption, password and block size all differ from the old table, so the checks below can
  // tell that the new settings were used.
  table.InternalRestructureTable(true, "secret", clDefault, 1024);
  EXPECT_FALSE(table.Active());
  EXPECT_FALSE(table.AnyDBFlag());
  // Three rows give four reports, as in an import.
  ASSERT_EQ(progress.size(), 4u);
  EXPECT_EQ(progress.back().first, 100.0);
  EXPECT_EQ(progress.front().second, dnppRestructure);

  TUlvoDataset& reader = Dataset("T");
  // The password has to be set before Open, since the new table is encrypted.
  reader.SetPassword("secret");
  reader.Open();
  EXPECT_TRUE(reader.GetEncrypted());
  EXPECT_EQ(reader.DataManager()->Blobs().BlockSize(), 1024);
  ASSERT_NE(reader.FindField("Extra"), nullptr);
  EXPECT_GE(reader.IndexDefs().IndexOf("ByName"), 0);
  ExpectRows(reader);
  // The added field has no source in the old rows and must be null in each of them.
  for (reader.First(); !reader.Eof(); reader.Next()) EXPECT_TRUE(reader.FieldByName("Extra").IsNull());
  EXPECT_FALSE(Dataset("T_backup").GetExists());
}

// A long restructure saves the new table in groups of rows, and every row
// is there when it returns.
TEST_F(Restructure, LongTableIsSavedInGroups) {
  constexpr int kRows = 2500;
  CreateTable("L", {Fld("Name", ftString, 10), Fld("Note", ftMemo)});
  std::vector<TRow> rows;
  for (int i = 0; i < kRows; ++i) rows.push_back({Str("n" + std::to_string(i)), Blob("note " + std::to_string(i))});
  AppendRows("L", rows);
  TUlvoDataset& table = Dataset("L");
  AddField(table, "Extra", ds::ftInteger);
  const std::int64_t writesBefore = usfs::State().WriteFault.WriteCount;
  // Must take fewer disk writes than there are rows; saving after every row would need at least
  // 2500.
  table.InternalRestructureTable(false, "", clDefault, 512);
  EXPECT_LT(usfs::State().WriteFault.WriteCount - writesBefore, kRows);

  TUlvoDataset& reader = Open("L");
  ASSERT_EQ(reader.RecordCount(), kRows);
  ASSERT_NE(reader.FindField("Extra"), nullptr);
  int i = 0;
  for (reader.First(); !reader.Eof(); reader.Next(), ++i) {
    ASSERT_EQ(reader.FieldByName("Name").AsString(), "n" + std::to_string(i));
    ASSERT_EQ(BlobOf(reader, "Note"), "note " + std::to_string(i));
  }
}

TEST_F(Restructure, BackupNameSkipsAnExistingTableAndGoes) {
  // Occupies the usual backup name, so the restructure has to move on to T_backup0.
  CreateTable("T_backup", {Fld("Other", ftInteger)});
  TUlvoDataset& table = Dataset("T");
  AddField(table, "Extra", ds::ftInteger);
  // The old table keeps its name while the new structure fills.
  std::vector<std::pair<bool, bool>> seen;
  table.OnProgress = [&](TUlvoDataset&, double percent, TdnProgressProcess) {
    if (percent == 0) seen.emplace_back(Dataset("T").GetExists(), Dataset("T_backup0").GetExists());
  };
  table.InternalRestructureTable(false, "", clNone, 512);
  // The single entry shows that 0 percent is reported once, and that at that moment T still exists
  // and the backup does not: the old table is moved aside only after the copying has started.
  EXPECT_EQ(seen, (std::vector<std::pair<bool, bool>>{{true, false}}));
  EXPECT_FALSE(Dataset("T_backup0").GetExists());
  TUlvoDataset& untouched = Open("T_backup");
  // The other table with the backup name must be neither overwritten nor removed at the end.
  EXPECT_NE(untouched.FindField("Other"), nullptr);
  ExpectRows(Open("T"));
}

TEST_F(Restructure, FailureGivesTheTableBackAsItWas) {
  struct Case {
    const char* what;
    std::int32_t blockSize;
    // Counts from 1, as the hook raises its counter before comparing, so 0 does not match any
    // append.
    int failingAppend;  // 0: none
    std::string text;
  };
  // The block size 0 stops the work before a new table exists. The other two fail while rows are
  // copied, the last one with two of three rows already in the new table.
  const std::vector<Case> cases = {
      {"new table refused", 0, 0,
       "Error in TUlvoDataset.RestructureTable - TUlvoDataSet.InternalCreateTable - BlobBlockSize must be > 0"},
      {"second row", 512, 2,
       "Error in TUlvoDataset.RestructureTable - error while saving data. Restructure aborted. disk full"},
      {"last row", 512, 3,
       "Error in TUlvoDataset.RestructureTable - error while saving data. Restructure aborted. disk full"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TUlvoDataset& table = Dataset("T");
    AddField(table, "Extra", ds::ftInteger);
    int appends = 0;
    db::State().AppendRecordFault = [&] {
      // One failure is enough to abort, unlike an import, which tries the row again and then goes
      // on without it.
      if (++appends == c.failingAppend) throw rtl::Exception("disk full");
    };
    EXPECT_EQ(Raised([&] { table.InternalRestructureTable(true, "secret", clMax, c.blockSize); }), c.text);
    // Cleared at once, because the hook refers to a counter that ends with this pass of the loop.
    db::State().AppendRecordFault = nullptr;
    EXPECT_FALSE(table.Active());
    EXPECT_FALSE(table.AnyDBFlag());
    // The dataset must be back on its own name, with neither a backup nor a temporary table left.
    EXPECT_EQ(table.TableName(), "T");
    EXPECT_FALSE(Dataset("T_backup").GetExists());
    EXPECT_FALSE(Dataset(TempTableName("T")).GetExists());

    TUlvoDataset& reader = Open("T");  // no password: the old table
    EXPECT_FALSE(reader.GetEncrypted());
    EXPECT_EQ(reader.FindField("Extra"), nullptr);
    ExpectRows(reader);
    reader.Close();
    table.Open();  // the dataset opens its table again with its old settings
    table.Close();
  }
}

TEST_F(Restructure, FieldRenamedInPlaceKeepsItsValues) {
  TUlvoDataset& table = Dataset("T");
  table.Open();
  table.Close();
  // The definitions are copied first because the list is cleared and then rebuilt from them.
  std::vector<ds::TFieldDef> defs;
  for (int i = 0; i < table.StorageFieldDefs().Count(); ++i) defs.push_back(table.StorageFieldDefs()[i]);
  table.StorageFieldDefs().Clear();
  for (const ds::TFieldDef& def : defs) {
    // Name becomes Title; Big becomes a String (another type: not copied).
    const std::string name = def.Name == "Name" ? "Title" : def.Name == "Big" ? "Label" : def.Name;
    const bool big = def.Name == "Big";
    // Each definition keeps its place in the list. Name becomes Title with the same type and keeps
    // its values; Big becomes a String of 20 and comes out null.
    table.StorageFieldDefs().Add(name, big ? ds::ftString : def.DataType, big ? 20 : def.Size, def.Required);
  }
  // ByName refers to a field that no longer exists, so the index list has to be replaced along
  // with the fields.
  table.StoredIndexDefs().Clear();
  table.StoredIndexDefs().Add("ByTitle", "Title", {});
  table.InternalRestructureTable(false, "", clNone, 512);
  TUlvoDataset& reader = Open("T");
  EXPECT_EQ(reader.FindField("Name"), nullptr);
  EXPECT_GE(reader.IndexDefs().IndexOf("ByTitle"), 0);
  EXPECT_LT(reader.IndexDefs().IndexOf("ByName"), 0);
  std::vector<std::string> titles;
  for (reader.First(); !reader.Eof(); reader.Next()) {
    titles.push_back(reader.FieldByName("Title").AsString());
    EXPECT_TRUE(reader.FieldByName("Label").IsNull());
  }
  // No index is chosen, so the titles come in the order of the ids 1, 3 and 4.
  EXPECT_EQ(titles, (std::vector<std::string>{"one", "three", "four"}));
}

TEST_F(Restructure, Refusals) {
  TUlvoDataset& user = Open("T");
  TUlvoDataset& other = Dataset("T");
  EXPECT_EQ(Raised([&] { user.InternalRestructureTable(false, "", clNone, 512); }),
            "Error in TUlvoDataset.InternalRestructureTable - table is opened.");
  EXPECT_EQ(Raised([&] { other.InternalRestructureTable(false, "", clNone, 512); }),
            "TUlvoDataSet.InternalRestructureTable - Table is busy, table T");
  // A refused call must not leave its dataset marked as busy with maintenance.
  EXPECT_FALSE(other.AnyDBFlag());
  user.Close();
  // Neither refusal may have touched the rows.
  ExpectRows(Open("T"));
}

}  // namespace
}  // namespace db::testing

// BLOB values through the data manager on a disk folder and a single-file
// container: created tables, values across close and open at each
// compression level, plain and enciphered, record deletes moving values,
// and damaged `.bif` files failing the open with -5.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "db/storage/support/blob_fixture.h"
#include "db/storage/table/blob_storage.h"
#include "db/storage/support/manager_fixture.h"

namespace db::testing {
namespace {

// Runs BLOB tables through the data manager, from creating the table to reading the values back
// with another manager after a close. CreateAndOpen makes table T with the wanted settings, Append
// posts a record together with its two values, and Read fetches one value by record and field
// number. Most checks are repeated after Close and a new Open, which shows what really reached the
// files. Open replaces the shared link_, and Close disconnects that same link, so an open manager
// must be closed before the next Open. Several tests also write altered `.dat` or `.bif` files
// between a close and an open.
FieldDef F(std::string name, TFieldType type, std::int32_t size = 0) { return FieldDef{std::move(name), type, size, false}; }

// Fields Name (String 10), Notes (Memo), Pic (Graphic).
constexpr std::int32_t kNotes = 1;
// Field numbers count all fields of the table, not just the BLOB ones: Name is 0, so the two BLOB
// fields are 1 and 2.
constexpr std::int32_t kPic = 2;

class BlobManagerTest : public ManagerTest {
 protected:
  // Creates table T and opens it with a new manager.
  TUlvoDataManager& CreateAndOpen(std::uint8_t level, bool encrypted, std::int32_t blockSize = 512) {
    // The settings go to the manager that creates the table. Open sets none of them on its own
    // manager, which therefore has to find level, encryption and block size in the table's files.
    TUlvoDataManager& maker = Manager("T");
    maker.blobCompressionSetting = level;
    maker.encryptedSetting = encrypted;
    maker.blobBlockSizeSetting = blockSize;
    maker.password = kPassword;
    maker.CreateTable({F("Name", ftString, 10), F("Notes", ftMemo), F("Pic", ftGraphic)}, {}, 1000, false);
    return Open();
  }
  // Expects the given result code from the connect and returns the manager even when a failure is
  // expected, so that the caller can look at its state.
  TUlvoDataManager& Open(std::int32_t expected = kOpenOk) {
    TUlvoDataManager& m = Manager("T");
    // The link is kept in a member because Close needs the same object again to disconnect.
    link_ = std::make_unique<TFakeDatasetLink>();
    link_->PasswordValue = kPassword;
    EXPECT_EQ(m.ConnectDataset(*link_), expected);
    return m;
  }
  void Close(TUlvoDataManager& m) { m.DisconnectDataset(*link_); }

  // Appends a record with id `id` and the two values, as a dataset posts it.
  static void Append(TUlvoDataManager& m, std::int32_t id, const std::vector<std::uint8_t>& notes,
                     const std::vector<std::uint8_t>& pic) {
    // The record holds the field data first and the 4-byte id right behind it, at RecordDataSize.
    // The rest stays zero.
    std::vector<std::uint8_t> record(static_cast<std::size_t>(m.Geometry().RecordSize), 0);
    const std::string name = "r" + std::to_string(id);
    std::memcpy(record.data(), name.data(), name.size());
    std::memcpy(record.data() + m.Geometry().RecordDataSize, &id, 4);
    // Record, BLOB rows and values belong together. After AppendRecord the table counts one record
    // more than the BLOB header until dnAddBLOBRecord has run, and CloseTable raises on such a
    // difference, so automatic saving stays off until the values are written.
    m.DisableAutoSave();
    m.AppendRecord(record.data(), 0);
    m.dnAddBLOBRecord();
    // Record numbers start at 0 and the count already includes the new record: the first append
    // gives record 0, although its id is 1.
    const std::int32_t recNo = m.TableHeader().RecordCount - 1;
    TMemoryByteStream a(notes), b(pic);
    m.WriteBLOBValue(&a, kNotes, recNo);
    m.WriteBLOBValue(&b, kPic, recNo);
    m.EnableAutoSave(true);
  }
  static std::vector<std::uint8_t> Read(TUlvoDataManager& m, std::int32_t recNo, std::int32_t fieldNo) {
    TMemoryByteStream s;
    m.ReadBLOBValue(&s, fieldNo, recNo);
    return s.Bytes();
  }

  // The password has a byte outside ASCII (FC). Creation and open must use the same one.
  static constexpr const char* kPassword = "Z\xFC" "ndung";
  std::unique_ptr<TFakeDatasetLink> link_;
};

TEST_P(BlobManagerTest, ValuesSurviveCloseAndOpen) {
  // The picture sizes run the other way round, so record 0 has an empty memo and a picture of
  // 70000 bytes, record 1 has 513 in both, and record 2 has 70000 and 0. With blocks of 512 bytes,
  // 513 is the first size that needs two.
  const std::size_t sizes[] = {0, 513, 70000};
  for (const std::uint8_t level : {0, 1, 2}) {
    for (const bool encrypted : {false, true}) {
      SCOPED_TRACE("level " + std::to_string(level) + (encrypted ? " encrypted" : " plain"));
      // Each of the six combinations creates table T again, so it needs a fresh database.
      Database(GetParam());
      TUlvoDataManager& m = CreateAndOpen(level, encrypted);
      for (std::size_t i = 0; i < std::size(sizes); ++i) {
        const auto n = static_cast<std::uint32_t>(i);
        Append(m, static_cast<std::int32_t>(i + 1), ValueBytes(sizes[i], n), ValueBytes(sizes[2 - i], n + 7));
        EXPECT_EQ(Read(m, static_cast<std::int32_t>(i), kNotes), ValueBytes(sizes[i], n));
      }
      Close(m);
      // The staged file of a save must not remain once the table is closed.
      EXPECT_FALSE(Exists("T.bif.new"));
      TUlvoDataManager& again = Open();
      for (std::size_t i = 0; i < std::size(sizes); ++i) {
        const auto n = static_cast<std::uint32_t>(i);
        EXPECT_EQ(Read(again, static_cast<std::int32_t>(i), kNotes), ValueBytes(sizes[i], n));
        EXPECT_EQ(Read(again, static_cast<std::int32_t>(i), kPic), ValueBytes(sizes[2 - i], n + 7));
      }
      Close(again);
    }
  }
}

TEST_P(BlobManagerTest, TheBlockSizeOfTheTableHoldsOverTheSetting) {
  TUlvoDataManager& m = CreateAndOpen(0, false, 1024);  // opened with the default setting 512
  EXPECT_EQ(m.blobBlockSizeSetting, 1024);
  Append(m, 1, ValueBytes(1500), ValueBytes(10));
  EXPECT_EQ(Read(m, 0, kNotes), ValueBytes(1500));
  // 1500 bytes take 2 blocks of 1024 and 10 bytes take 1. Blocks of 512 would give 3 + 1 blocks,
  // or 2048 bytes, so the file size shows which block size was used.
  EXPECT_EQ(m.BdfFile()->GetSize(), 3 * 1024);
  Close(m);
  TUlvoDataManager& again = Open();
  EXPECT_EQ(Read(again, 0, kNotes), ValueBytes(1500));
  EXPECT_EQ(Read(again, 0, kPic), ValueBytes(10));
  Close(again);
}

TEST_P(BlobManagerTest, DeletedRecordsTakeTheirValuesAlong) {
  TUlvoDataManager& m = CreateAndOpen(1, false);
  for (std::int32_t id = 1; id <= 3; ++id)
    Append(m, id, ValueBytes(600, static_cast<std::uint32_t>(id)), ValueBytes(20, static_cast<std::uint32_t>(id + 10)));
  // Deleting takes two calls with the same record number, one for the record and one for its BLOB
  // rows. Automatic saving is off in between, while the two counts differ.
  m.DisableAutoSave();
  m.dnDeleteRecord(0, 0);
  m.DeleteBLOBRecord(0);
  m.EnableAutoSave(true);
  EXPECT_EQ(Read(m, 0, kNotes), ValueBytes(600, 3));  // the last record moved into slot 0
  Close(m);
  TUlvoDataManager& again = Open();
  EXPECT_EQ(again.Blobs().FileHeader().RecordCount, 2);
  EXPECT_EQ(Read(again, 0, kNotes), ValueBytes(600, 3));
  // The seed of a picture is the id plus 10, so 13 belongs to id 3: both values moved along with
  // their record.
  EXPECT_EQ(Read(again, 0, kPic), ValueBytes(20, 13));
  EXPECT_EQ(Read(again, 1, kNotes), ValueBytes(600, 2));
  Close(again);
}

TEST_P(BlobManagerTest, RowCountRepairMatchesTheRecords) {
  TUlvoDataManager& m = CreateAndOpen(0, false);
  Append(m, 1, ValueBytes(700, 1), ValueBytes(30, 2));
  // A record without rows, then rows without a record.
  std::vector<std::uint8_t> record(static_cast<std::size_t>(m.Geometry().RecordSize), 0);
  // The low byte of the id, which gives the record id 2.
  record[static_cast<std::size_t>(m.Geometry().RecordDataSize)] = 2;
  m.AppendRecord(record.data(), 0);
  EXPECT_EQ(m.Blobs().FileHeader().RecordCount, 1);
  const std::int32_t counter = m.TableHeader().ChangeCounter;
  // The table has 2 records and the BLOB header 1. The repair follows the record count and adds
  // empty rows for record 1, which counts as one change of the table.
  m.RepairBLOBRowCount();
  EXPECT_EQ(m.Blobs().FileHeader().RecordCount, 2);
  EXPECT_EQ(m.TableHeader().ChangeCounter, counter + 1);
  EXPECT_TRUE(Read(m, 1, kNotes).empty());
  // Now the other way round: a third set of rows with a 900-byte value, but still 2 records. The
  // repair has to drop the rows together with their value.
  m.dnAddBLOBRecord();
  TMemoryByteStream extra(ValueBytes(900, 3));
  m.WriteBLOBValue(&extra, kNotes, 2);
  m.RepairBLOBRowCount();
  EXPECT_EQ(m.Blobs().FileHeader().RecordCount, 2);
  Close(m);
  TUlvoDataManager& again = Open();
  EXPECT_EQ(again.Blobs().FileHeader().RecordCount, 2);
  EXPECT_EQ(Read(again, 0, kNotes), ValueBytes(700, 1));
  EXPECT_TRUE(Read(again, 1, kNotes).empty());
  Close(again);
}

TEST_P(BlobManagerTest, CloseWithRowsMissingKeepsTheChangesAndRaises) {
  TUlvoDataManager& m = CreateAndOpen(1, false);
  Append(m, 1, ValueBytes(700, 1), ValueBytes(30, 2));
  std::vector<std::uint8_t> record(static_cast<std::size_t>(m.Geometry().RecordSize), 0);
  record[static_cast<std::size_t>(m.Geometry().RecordDataSize)] = 2;
  m.AppendRecord(record.data(), 0);  // no rows for this record
  // The table is closed in spite of the error. Close below still has to disconnect the dataset
  // from the manager.
  EXPECT_EQ(Raised([&] { m.CloseTable(); }),
            "TUlvoDataManager.CloseTable - tableHeader.RecordCount <> blobFileHeader.RecordCount");
  EXPECT_FALSE(m.Active());
  Close(m);
  TUlvoDataManager& again = Open();
  // Both records were kept, and the open has brought the BLOB rows up to the record count.
  EXPECT_EQ(again.TableHeader().RecordCount, 2);
  EXPECT_EQ(again.Blobs().FileHeader().RecordCount, 2);
  EXPECT_EQ(Read(again, 0, kNotes), ValueBytes(700, 1));
  Close(again);
}

// A delete of record 0 of 3 stopped after the last record reached slot 0:
// either before the new `.bif` was in place or after it, with the `.dat`
// header still counting 3 records. Open completes the delete.
TEST_P(BlobManagerTest, OpenCompletesAnInterruptedDelete) {
  TUlvoDataManager& m = CreateAndOpen(0, false);
  for (std::int32_t id = 1; id <= 3; ++id)
    Append(m, id, ValueBytes(600, static_cast<std::uint32_t>(id)), ValueBytes(20, static_cast<std::uint32_t>(id + 10)));
  // Slot positions in the `.dat` file: slot n starts at start + n * size. They are read while the
  // manager is open and used on the file bytes further down.
  const auto start = static_cast<std::size_t>(m.Geometry().DataStart);
  const auto size = static_cast<std::size_t>(m.Geometry().RecordSize);
  Close(m);
  const std::vector<std::uint8_t> datBefore = ReadFile(Db(), "T.dat"), bifBefore = ReadFile(Db(), "T.bif");
  // A complete delete supplies the files as they look afterwards. The two interrupted states are
  // then put together from the bytes before and after it.
  TUlvoDataManager& deleter = Open();
  deleter.DisableAutoSave();
  deleter.dnDeleteRecord(0, 0);
  deleter.DeleteBLOBRecord(0);
  deleter.EnableAutoSave(true);
  Close(deleter);
  const std::vector<std::uint8_t> datAfter = ReadFile(Db(), "T.dat"), bifAfter = ReadFile(Db(), "T.bif");
  // Slot 2, the last of the three records, which the delete moves into slot 0.
  const std::vector<std::uint8_t> lastRecord(datBefore.begin() + static_cast<std::ptrdiff_t>(start + 2 * size),
                                             datBefore.begin() + static_cast<std::ptrdiff_t>(start + 3 * size));

  std::vector<std::uint8_t> beforeBif = datBefore;  // slot 0 written, nothing else
  std::copy(lastRecord.begin(), lastRecord.end(), beforeBif.begin() + static_cast<std::ptrdiff_t>(start));
  // The completed file has two slots, so the old last record is added again as slot 2. Both images
  // then hold id 3 twice, in slots 0 and 2.
  std::vector<std::uint8_t> afterBif = datAfter;  // `.bif` replaced, header not yet written
  afterBif.insert(afterBif.end(), lastRecord.begin(), lastRecord.end());
  std::memcpy(afterBif.data() + 264, datBefore.data() + 264, 4);  // RecordCount 3
  struct Case {
    const char* name;
    const std::vector<std::uint8_t>& dat;
    const std::vector<std::uint8_t>& bif;
  } const cases[] = {{"before the .bif", beforeBif, bifBefore}, {"after the .bif", afterBif, bifAfter}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(Db(), "T.dat", c.dat);
    WriteFile(Db(), "T.bif", c.bif);
    TUlvoDataManager& again = Open();
    EXPECT_EQ(again.TableHeader().RecordCount, 2);
    EXPECT_EQ(again.Blobs().FileHeader().RecordCount, 2);
    EXPECT_EQ(IdOf(again, again.GetRecordBuffer(0)), 3);
    EXPECT_EQ(IdOf(again, again.GetRecordBuffer(1)), 2);
    // In the first case the `.bif` still gives slot 0 the memo of the deleted record, with seed 1.
    // Dropping the last rows would not be enough: they have to move to record 0 as the record did.
    EXPECT_EQ(Read(again, 0, kNotes), ValueBytes(600, 3));
    EXPECT_EQ(Read(again, 0, kPic), ValueBytes(20, 13));
    EXPECT_EQ(Read(again, 1, kNotes), ValueBytes(600, 2));
    Close(again);
    // The corrected count must also be in the file, not just in the manager that completed the
    // delete.
    EXPECT_EQ(StoredHeader(ReadFile(Db(), "T.dat")).RecordCount, 2);
  }
}

TEST_P(BlobManagerTest, DamagedHeaderFileFailsTheOpen) {
  struct Case {
    std::string name;
    std::function<void(std::vector<std::uint8_t>&)> damage;
  } const cases[] = {
      {"empty", [](auto& f) { f.clear(); }},
      {"cut", [](auto& f) { f.resize(f.size() / 2); }},
      {"garbage", [](auto& f) { f.assign(40, 0x77); }},
      {"other field count",
       [](auto& f) {
         // A well-formed image without rows, but for 5 BLOB fields where the table has 2. It is
         // refused for not fitting the table, not for being unreadable.
         TBLOBImage image;
         image.Header = TBLOBFileHeader{512, 0, 5, 0, kCurrentTableVersion};
         f = PackedBif(EncodeBLOBImage(image));
       }},
  };
  TUlvoDataManager& m = CreateAndOpen(0, false);
  Append(m, 1, ValueBytes(900), {});
  Close(m);
  // Each case damages a copy, so the intact file can be put back at the end.
  const std::vector<std::uint8_t> good = ReadFile(Db(), "T.bif");
  for (const Case& c : cases) {
    std::vector<std::uint8_t> bytes = good;
    c.damage(bytes);
    WriteFile(Db(), "T.bif", bytes);
    TUlvoDataManager& failed = Open(kOpenBLOBHeadersError);
    EXPECT_FALSE(failed.Active()) << c.name;
  }
  // A maintenance open resets the headers instead: the records stay, their values are gone.
  {
    // The `.bif` on disk is still that of the last case. This open uses its own link, so that link
    // must also be the one disconnected.
    TUlvoDataManager& reset = Manager("T");
    TFakeDatasetLink maintenance;
    maintenance.PasswordValue = kPassword;
    maintenance.IgnoreBLOBHeaderErrorsValue = true;
    ASSERT_EQ(reset.ConnectDataset(maintenance), kOpenOk);
    EXPECT_EQ(reset.TableHeader().RecordCount, 1);
    EXPECT_EQ(reset.Blobs().FileHeader().RecordCount, 1);
    EXPECT_TRUE(Read(reset, 0, kNotes).empty());
    reset.DisconnectDataset(maintenance);
  }
  // The old headers point at the value's blocks again. Reading all 900 bytes below therefore also
  // shows that the maintenance open left the data in `.bdf` alone.
  WriteFile(Db(), "T.bif", good);
  WriteFile(Db(), "T.bif.new", {1, 2, 3});  // left by a stopped save
  TUlvoDataManager& again = Open();
  EXPECT_FALSE(Exists("T.bif.new"));
  EXPECT_EQ(Read(again, 0, kNotes), ValueBytes(900));
  Close(again);
}

// Runs each test twice, once per store; GetParam returns the store.
INSTANTIATE_TEST_SUITE_P(Stores, BlobManagerTest, ::testing::Values(fsmDisk, fsmSingleFile), ManagerStoreName);

}  // namespace
}  // namespace db::testing

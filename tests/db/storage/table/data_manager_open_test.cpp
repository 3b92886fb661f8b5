// Opening tables through the data manager: old tables converted, the cache
// over big tables, saved index orders reused, and damaged records reported
// instead of returned.
#include <gtest/gtest.h>

#include "db/storage/engine_state.h"
#include "db/storage/support/manager_fixture.h"

namespace db::testing {
namespace {

using DataManagerOpenTest = ManagerTest;

// Neither pass is given a `.idx`, so "@@Name" has to come from the conversion. The second pass
// opens what the first one stored, which shows that the new version, the records and the index
// reached the files and were not only built in memory.
TEST_P(DataManagerOpenTest, OldTableIsConvertedWithCaseInsensitiveTextIndexes) {
  const double version = 2.05;
  const std::vector<TFieldHeader> fields = {Field("Name", ftString, 8), Field("Born", ftDate, 8)};
  const TRecordGeometry g = ComputeRecordGeometry(fields, version);
  std::vector<std::vector<std::uint8_t>> records;
  for (std::int32_t i = 0; i < 3; ++i) records.push_back(Record(g, {static_cast<std::uint8_t>('c' - i), 'x'}, i + 1));
  WriteFile(Db(), "Old.dat", DatImage(Header(version, fields, 3), fields, records));

  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass == 0 ? "converted" : "reopened");
    TUlvoDataManager& m = Manager("Old");
    TFakeDatasetLink ds;
    ASSERT_EQ(m.ConnectDataset(ds), kOpenOk);
    EXPECT_EQ(m.TableHeader().Version, kCurrentTableVersion);
    ASSERT_EQ(m.TableHeader().RecordCount, 3);
    for (std::int32_t i = 0; i < 3; ++i) {
      // The names are "cx", "bx" and "ax" for rows 0 to 2, so a conversion that reordered the rows
      // would fail here, and the ids 1 to 3 must stay with their rows.
      EXPECT_EQ(NameOf(m.GetRecordBuffer(i)), (std::string{static_cast<char>('c' - i), 'x'}));
      EXPECT_EQ(IdOf(m, m.GetRecordBuffer(i)), i + 1);
    }
    EXPECT_TRUE(m.Indexes().IndexExists("@@Name"));
    const std::vector<std::uint8_t> dat = DatBytes(m);
    EXPECT_EQ(StoredHeader(dat).Version, kCurrentTableVersion);
    // The size is exact: the header part plus three records in the new geometry, with nothing left
    // over from the old layout.
    EXPECT_EQ(dat.size(), static_cast<std::size_t>(m.Geometry().DataStart + 3 * m.Geometry().RecordSize));
    m.DisconnectDataset(ds);
  }
  // No "Old.dat.new" may remain once the table has been converted and closed.
  EXPECT_FALSE(Exists("Old.dat.new"));
}

TEST_P(DataManagerOpenTest, ConversionKeepsTheIndexesOfTheOldIndexFile) {
  const double version = 2.1;
  const std::vector<TFieldHeader> fields = {Field("Name", ftString, 8), Field("Age", ftInteger, 4)};
  const TRecordGeometry g = ComputeRecordGeometry(fields, version);
  std::vector<std::vector<std::uint8_t>> records;
  // Names fall ("c", "b", "a") while ages rise (0, 1, 2), so the name order and the age order are
  // opposite and cannot be mistaken for each other. The age is the tenth byte because the string
  // of size 8 takes nine bytes.
  for (std::int32_t i = 0; i < 3; ++i) {
    records.push_back(Record(g, {static_cast<std::uint8_t>('c' - i), 0, 0, 0, 0, 0, 0, 0, 0,
                                 static_cast<std::uint8_t>(i)}, i + 1));
  }
  WriteFile(Db(), "Old.dat", DatImage(Header(version, fields, 3), fields, records));
  // `.idx` in the old layout: "@ID", "@@Name" (case-insensitive) and "ByAge".
  const auto index = [](std::string name, std::int32_t field, bool caseInsensitive) {
    IndexHeaderType h;
    h.Name = std::move(name);
    // Field number -1 stands for the record id, which has no field header of its own; "@ID" uses
    // it.
    h.Fields = {field};
    h.AscendingFlags = {1};
    h.CaseFlags = {static_cast<std::uint8_t>(caseInsensitive ? 1 : 0)};
    h.CaseInsensitiveAll = caseInsensitive ? 1 : 0;
    h.Options = caseInsensitive ? ixCaseInsensitive : 0;
    return h;
  };
  TLeWriter idx;
  EncodeIndexFileHeader(TIndexFileHeader{7, 3, version}, idx);
  for (const auto& h : {index("@ID", -1, false), index("@@Name", 0, true), index("ByAge", 1, false)}) {
    EncodeIndexDefinition(h, version, idx);
  }
  // Three orders of three rows follow the definitions, in the same sequence: "@ID" is 0, 1, 2,
  // "@@Name" is 2, 1, 0 because row 2 holds "a", and "ByAge" is 0, 1, 2.
  for (std::int32_t order : {0, 1, 2, 2, 1, 0, 0, 1, 2}) idx.I32(order);
  WriteFile(Db(), "Old.idx", idx.Take());

  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass == 0 ? "converted" : "reopened");
    TUlvoDataManager& m = Manager("Old");
    TFakeDatasetLink ds;
    ASSERT_EQ(m.ConnectDataset(ds), kOpenOk);
    EXPECT_EQ(m.TableHeader().Version, kCurrentTableVersion);
    std::vector<std::string> names;
    for (std::int32_t i = 0; i < m.Indexes().IndexCount(); ++i) names.push_back(m.Indexes().Header(i).Name);
    // The whole list is compared, so a dropped "ByAge", a second default index or a changed
    // sequence fails. The index numbers used below depend on this sequence.
    EXPECT_EQ(names, (std::vector<std::string>{"@ID", "@@Name", "ByAge"}));
    m.Indexes().PrepareIndex(1, 0);
    EXPECT_EQ(m.Indexes().Order(1).Item(0), 2) << "\"a\" first";
    for (std::int32_t i = 0; i < 3; ++i) EXPECT_EQ(IdOf(m, m.GetRecordBuffer(i)), i + 1);
    m.DisconnectDataset(ds);
  }
}

// Two opens of the same table: the first has to sort because WritePeople leaves no `.idx`, and the
// second must find the saved orders and sort nothing.
TEST_P(DataManagerOpenTest, BigTableIsCachedWholeAndOrdersAreReused) {
  constexpr std::int32_t kCount = 20000;
  WritePeople("T", kCount);
  std::int64_t firstSorts = 0;
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass);
    TUlvoDataManager& m = Manager("T");
    TFakeDatasetLink ds;
    ASSERT_EQ(m.ConnectDataset(ds), kOpenOk);
    if (pass == 0) {
      // No `.idx` yet: the default order is sorted, then saved.
      firstSorts = m.Indexes().SortCount();
      EXPECT_GE(firstSorts, 1);
    } else {
      EXPECT_EQ(m.Indexes().SortCount(), 0) << "orders loaded from `.idx`";
    }
    EXPECT_TRUE(m.RecordCache().WholeTable());
    // Steps of 997 read 21 records, from 0 to 19940, spread over the table. Ids start at 1, so
    // record i carries i + 1.
    for (std::int32_t i = 0; i < kCount; i += 997) EXPECT_EQ(IdOf(m, m.GetRecordBuffer(i)), i + 1);
    m.DisconnectDataset(ds);
  }
}

TEST_P(DataManagerOpenTest, LittleMemoryReadsThroughTheLeastRecentlyUsedPages) {
  constexpr std::int32_t kCount = 50000;
  WritePeople("T", kCount);
  // Makes the `.idx` before memory is limited, so the open under test does not depend on sorting
  // 50000 records in little memory.
  OpenAndClose("T");
  // Set before the connect, since the cache is already expected to be in paged mode right after
  // it. The reported 1 MiB is about 20 bytes for each of the 50000 records.
  State().AvailableMemory = [] { return std::uint64_t{1} << 20; };
  TUlvoDataManager& m = Manager("T");
  TFakeDatasetLink ds;
  ASSERT_EQ(m.ConnectDataset(ds), kOpenOk);
  EXPECT_FALSE(m.RecordCache().WholeTable());
  {
    // The loop reads 7143 other records and never asks for record 5 itself, as 5 is not a multiple
    // of 7. The pinned data must still read "n5" afterwards, so its page may not be reused while
    // the pin lives. The block ends the pin before the table is closed.
    TRecordPin pin = m.RecordCache().PinRecord(5);
    for (std::int32_t i = 0; i < kCount; i += 7) ASSERT_EQ(IdOf(m, m.GetRecordBuffer(i)), i + 1) << i;
    EXPECT_EQ(NameOf(pin.Data()), "n5");
  }
  m.DisconnectDataset(ds);
}

TEST_P(DataManagerOpenTest, DamagedRecordsAreReportedNotReturned) {
  {
    SCOPED_TRACE("file shorter than its records");
    std::vector<std::uint8_t> image = PeopleImage(4);
    const auto g = ComputeRecordGeometry(PeopleFields(), kCurrentTableVersion);
    // Cuts exactly one record while the header still counts four, so the record that cannot be
    // read is number 3, counting from 0.
    image.resize(image.size() - static_cast<std::size_t>(g.RecordSize));
    WriteFile(Db(), "Short.dat", image);
    TUlvoDataManager& m = Manager("Short");
    TFakeDatasetLink ds;
    EXPECT_EQ(Raised([&] { m.ConnectDataset(ds); }),
              "TRecordsPage.ReadRecords - Table is corrupted, record 3 cannot be read. TableName = Short");
    // An open that raises must leave the manager as if it had never been tried: inactive, with no
    // dataset listed and no file held.
    EXPECT_FALSE(m.Active());
    EXPECT_EQ(m.GetDatasetCount(), 0);
    EXPECT_EQ(m.DatFile(), nullptr);
  }
  {
    SCOPED_TRACE("encrypted record failing its checksum");
    std::vector<std::uint8_t> image = PeopleImage(3, "pw");
    const auto g = ComputeRecordGeometry(PeopleFields(), kCurrentTableVersion);
    // XOR with a value other than zero is sure to change the byte. It lies in record 2, the last
    // one, and the password is right, so the expected outcome is a raised checksum error and not
    // the result kOpenBadPassword.
    image[static_cast<std::size_t>(g.DataStart + 2 * g.RecordSize)] ^= 0x55;
    WriteFile(Db(), "Secret.dat", image);
    TUlvoDataManager& m = Manager("Secret");
    TFakeDatasetLink ds;
    ds.PasswordValue = "pw";
    EXPECT_EQ(Raised([&] { m.ConnectDataset(ds); }),
              "Error in TUlvoDataManager.ChangeBufferEncryption - crc error, decoding");
    EXPECT_FALSE(m.Active());
  }
}

TEST_P(DataManagerOpenTest, EncryptedTableReadsPlainAndWritesEnciphered) {
  WritePeople("T", 2, "pw");
  TUlvoDataManager& m = Manager("T");
  TFakeDatasetLink ds;
  ds.PasswordValue = "pw";
  ASSERT_EQ(m.ConnectDataset(ds), kOpenOk);
  EXPECT_EQ(NameOf(m.GetRecordBuffer(1)), "n1");
  // The change is made in a copy and handed to the write log; the buffer of the cache is not
  // edited. Only the first byte changes, turning "n1" into "Z1".
  std::vector<std::uint8_t> changed(m.GetRecordBuffer(1), m.GetRecordBuffer(1) + m.Geometry().RecordSize);
  changed[0] = 'Z';
  m.WriteLog().AddEntry(kLogRecord, changed, 1, nullptr, 0);
  ++m.MutableTableHeader().ChangeCounter;
  m.FlushBuffers();
  m.DisconnectDataset(ds);
  const std::vector<std::uint8_t> dat = ReadFile(Db(), "T.dat");
  // Record 1 starts one record size after DataStart. Its first byte is the one set to 'Z' above,
  // so finding 'Z' in the file would mean the record was stored in plain form.
  const auto at = static_cast<std::size_t>(m.Geometry().DataStart + m.Geometry().RecordSize);
  EXPECT_NE(dat[at], 'Z') << "stored enciphered";

  TUlvoDataManager& again = Manager("T");
  ASSERT_EQ(again.ConnectDataset(ds), kOpenOk);
  // Reading "Z1" through a new connection with the same password shows that the stored bytes
  // decipher to the changed record.
  EXPECT_EQ(NameOf(again.GetRecordBuffer(1)), "Z1");
  again.DisconnectDataset(ds);
}

// Each test runs twice, once on a disk folder and once on a single-file container.
INSTANTIATE_TEST_SUITE_P(Stores, DataManagerOpenTest, ::testing::Values(fsmDisk, fsmSingleFile), ManagerStoreName);

}  // namespace
}  // namespace db::testing

// The write log over a .dat file of each store: its byte budget, when it is
// due, what a flush writes (newest copies, nearby records in one write), BLOB
// extents, and failed writes that keep every entry for a later flush.
#include <gtest/gtest.h>

#include "db/storage/container/usfs_state.h"
#include "db/storage/engine_state.h"
#include "db/storage/support/record_store_fixture.h"

namespace db::testing {
namespace {

class WriteLogTest : public RecordStoreTest {};

TEST(WriteLogBudget, MaxBytesIsATwentiethOfMemoryUpTo256MiB) {
  db::ResetState();
  struct Case {
    std::uint64_t memory;
    std::int64_t maxBytes;
  } const cases[] = {
      {0, 1},
      {1000, 51},
      {std::uint64_t{20} << 20, (std::int64_t{1} << 20) + 1},
      {std::uint64_t{64} << 30, std::int64_t{256} << 20},  // past 32 bits and past the cap
  };
  for (const Case& c : cases) {
    State().AvailableMemory = [m = c.memory] { return m; };
    TRecordTable table;
    TdnBufferLogArray log(table, nullptr, 0, 0);
    EXPECT_EQ(log.MaxBytes(), c.maxBytes) << c.memory;
  }
  db::ResetState();
}

TEST(WriteLogBudget, DueByBytesCountOrAge) {
  db::ResetState();
  std::int64_t now = 5000;
  State().MillisecondClock = [&now] { return now; };
  State().AvailableMemory = [] { return std::uint64_t{20 * 100}; };  // MaxBytes 101
  TRecordTable table;
  table.RecordSize = kRecordSize;

  TdnBufferLogArray log(table, nullptr, 0, 0);
  EXPECT_FALSE(log.IsDue());  // empty
  for (std::int32_t r = 0; r < 6; ++r) log.AddEntry(kLogRecord, RecordOf(r), r, nullptr, 0);
  EXPECT_FALSE(log.IsDue());  // 96 bytes
  log.AddEntry(kLogRecord, RecordOf(6), 6, nullptr, 0);
  EXPECT_TRUE(log.IsDue());   // 112 bytes

  State().AvailableMemory = [] { return std::uint64_t{1} << 30; };
  TdnBufferLogArray byAge(table, nullptr, 0, 0);
  byAge.AddEntry(kLogRecord, RecordOf(0), 0, nullptr, 0);
  now += 1000;
  byAge.AddEntry(kLogRecord, RecordOf(1), 1, nullptr, 0);
  EXPECT_FALSE(byAge.IsDue());  // the oldest is exactly MaxAge old
  now += 1;
  EXPECT_TRUE(byAge.IsDue());

  TdnBufferLogArray byCount(table, nullptr, 0, 0);
  for (std::int32_t r = 0; r < TdnBufferLogArray::kMaxEntries - 1; ++r)
    byCount.AddEntry(kLogRecord, RecordOf(r), r, nullptr, 0);
  EXPECT_FALSE(byCount.IsDue());
  byCount.AddEntry(kLogRecord, RecordOf(0), 0, nullptr, 0);
  EXPECT_TRUE(byCount.IsDue());
  db::ResetState();
}

TEST_P(WriteLogTest, FlushIfDueWritesOnlyWhenDue) {
  std::int64_t now = 0;
  State().MillisecondClock = [&now] { return now; };
  WriteTable(3);
  TdnBufferLogArray log(table, nullptr, 0, 0);
  log.AddEntry(kLogRecord, RecordOf(1, 5), 1, nullptr, 0);
  EXPECT_FALSE(log.FlushIfDue());
  EXPECT_EQ(FileRecord(1), RecordOf(1));
  now = 1001;
  EXPECT_TRUE(log.FlushIfDue());
  EXPECT_EQ(FileRecord(1), RecordOf(1, 5));
  EXPECT_EQ(log.Count(), 0);
  EXPECT_EQ(log.BufferList().TotalBytes(), 0);
  EXPECT_EQ(log.GrowDelta(), 100);
  EXPECT_EQ(log.ShrinkDelta(), 100);
}

TEST_P(WriteLogTest, NewestCopyOfEachRecordReachesTheFile) {
  WriteTable(4);
  TdnBufferLogArray log(table, nullptr, 0, 0);
  log.AddEntry(kLogRecord, RecordOf(2, 1), 2, nullptr, 0);
  log.AddEntry(kLogRecord, RecordOf(0, 1), 0, nullptr, 0);
  log.AddEntry(kLogRecord, RecordOf(2, 2), 2, nullptr, 0);
  log.AddEntry(kLogRecord, RecordOf(5, 1), 5, nullptr, 0);  // beyond the end: the file grows
  EXPECT_EQ(0, std::memcmp(log.FindRecord(2), RecordOf(2, 2).data(), kRecordSize));
  EXPECT_EQ(log.FindRecord(1), nullptr);
  log.FlushBuffers();
  EXPECT_EQ(FileRecord(0), RecordOf(0, 1));
  EXPECT_EQ(FileRecord(1), RecordOf(1));
  EXPECT_EQ(FileRecord(2), RecordOf(2, 2));
  EXPECT_EQ(FileRecord(5), RecordOf(5, 1));
  EXPECT_EQ(dat->GetSize(), kDataStart + 6 * kRecordSize);
}

TEST_P(WriteLogTest, BlobEntriesGoExtentByExtent) {
  TFileRef bdf = store->OpenFile("t.bdf", true, false, false);
  TdnBufferLogArray log(table, bdf.get(), 8, 0);
  std::vector<std::uint8_t> data(24);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>('a' + i);
  const BLOBExtent extents[] = {{2, 1}, {5, 2}, {9, 9}};
  log.AddEntry(kLogBLOB, data, -1, extents, 2);  // the third extent is not the entry's
  EXPECT_EQ(log.Entry(0).Extents.Count(), 2);
  EXPECT_EQ(log.FindRecord(-1), nullptr);
  log.FlushBuffers();
  const std::string image = Content(*bdf);
  ASSERT_EQ(image.size(), 56u);
  EXPECT_EQ(image.substr(16, 8), "abcdefgh");
  EXPECT_EQ(image.substr(40, 16), "ijklmnopqrstuvwx");

  // Data shorter than its extents: reported as a short write, entry kept.
  log.AddEntry(kLogBLOB, std::vector<std::uint8_t>(12, 'z'), -1, extents, 2);
  EXPECT_EQ(Raised([&] { log.FlushBuffers(); }),
            "TdnBufferLogArray.FlushBuffers - error writing data to blob file, xx = 4, bc = 16");
  EXPECT_EQ(log.Count(), 1);
}

// The second of three record writes fails (disk: the injected I/O error;
// elsewhere a write that falls short); the flush raises, keeps every entry,
// and a later flush writes all three. The records lie far enough apart to
// be written one by one.
TEST_P(WriteLogTest, FailedRecordWriteKeepsEveryEntry) {
  WriteTable(700);
  std::unique_ptr<FaultyFile> faulty;
  std::string expected;
  if (GetParam() == fsmDisk) {
    usfs::State().WriteFault.FailAt = usfs::State().WriteFault.WriteCount + 2;
    expected = "TdnBufferLogArray.FlushBuffers - error writing data to data file, xx = -1, bc = 16";
  } else {
    faulty = std::make_unique<FaultyFile>(dat);
    faulty->FailAt = 2;
    faulty->ShortBy = 6;
    table.DataFile = faulty.get();
    expected = "TdnBufferLogArray.FlushBuffers - error writing data to data file, xx = 10, bc = 16";
  }
  TdnBufferLogArray log(table, nullptr, 0, 0);
  for (std::int32_t r : {600, 1, 300}) log.AddEntry(kLogRecord, RecordOf(r, 7), r, nullptr, 0);
  EXPECT_EQ(Raised([&] { log.FlushBuffers(); }), expected);
  EXPECT_EQ(log.Count(), 3);
  ASSERT_NE(log.FindRecord(300), nullptr);
  EXPECT_EQ(0, std::memcmp(log.FindRecord(300), RecordOf(300, 7).data(), kRecordSize));
  EXPECT_EQ(FileRecord(1), RecordOf(1, 7));    // written first
  EXPECT_EQ(FileRecord(600), RecordOf(600));  // behind the failed write: untouched

  log.FlushBuffers();
  EXPECT_EQ(log.Count(), 0);
  for (std::int32_t r : {1, 300, 600}) EXPECT_EQ(FileRecord(r), RecordOf(r, 7)) << r;
  EXPECT_EQ(FileRecord(2), RecordOf(2));
}

// Each record's newest copy goes out in record-number order; nearby records
// share one write, the unlogged records between them keep their stored bytes
// (here enciphered by the table: they must not be encoded again), a gap
// beyond the file's end starts a new write, and a write that falls short is
// reported for the record it stopped in, keeping every entry.
TEST_P(WriteLogTest, NearbyRecordsWrittenAsOneSpan) {
  table.EncodeRecord = [](std::uint8_t* record, std::int32_t recNo) {
    for (std::int32_t i = 0; i < kRecordSize; ++i) record[i] ^= static_cast<std::uint8_t>(0x5A + recNo);
  };
  const auto stored = [](std::int32_t r, std::uint8_t salt = 0) {
    std::vector<std::uint8_t> rec = RecordOf(r, salt);
    for (auto& b : rec) b ^= static_cast<std::uint8_t>(0x5A + r);
    return rec;
  };
  WriteTable(12);
  std::unique_ptr<FaultyFile> faulty;
  if (GetParam() != fsmDisk) {
    faulty = std::make_unique<FaultyFile>(dat);
    table.DataFile = faulty.get();
  }
  TdnBufferLogArray log(table, nullptr, 0, 0);
  struct Logged {
    std::int32_t recNo;
    std::uint8_t salt;
  } const logged[] = {{9, 1}, {2, 2}, {3, 3}, {5, 4}, {3, 5}, {12, 6}, {13, 7}, {0, 8}, {17, 9}, {16, 10}};
  for (const Logged& e : logged) log.AddEntry(kLogRecord, RecordOf(e.recNo, e.salt), e.recNo, nullptr, 0);
  // Writes: 0..13 (gaps 1, 4, 6..8, 10..11 read back), then 16..17 (14..15 lie
  // beyond the file's end).
  if (faulty) {
    faulty->FailAt = 2;
    faulty->ShortBy = kRecordSize + 3;  // stops 13 bytes into record 16
    EXPECT_EQ(Raised([&] { log.FlushBuffers(); }),
              "TdnBufferLogArray.FlushBuffers - error writing data to data file, xx = 13, bc = 16");
    EXPECT_EQ(faulty->Writes, 2);
    EXPECT_EQ(log.Count(), 10);
    EXPECT_EQ(FileRecord(13), stored(13, 7));
    EXPECT_EQ(FileRecord(1), stored(1));
  }
  log.FlushBuffers();
  EXPECT_EQ(log.Count(), 0);
  if (faulty) {
    EXPECT_EQ(faulty->Writes, 3);  // the file reaches into record 16 now: 0..17 in one write
  }
  const std::uint8_t expectedSalt[] = {8, 0, 2, 5, 0, 4, 0, 0, 0, 1, 0, 0, 6, 7};
  for (std::int32_t r = 0; r <= 13; ++r) EXPECT_EQ(FileRecord(r), stored(r, expectedSalt[r])) << r;
  EXPECT_EQ(FileRecord(16), stored(16, 10));
  EXPECT_EQ(FileRecord(17), stored(17, 9));
  EXPECT_EQ(dat->GetSize(), kDataStart + 18 * kRecordSize);
}

INSTANTIATE_TEST_SUITE_P(Stores, WriteLogTest, ::testing::Values(fsmDisk, fsmSingleFile, fsmMemory),
                         StoreParamName);

}  // namespace
}  // namespace db::testing

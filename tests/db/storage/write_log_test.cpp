// The write log over a .dat file of each store: its byte budget, when it is
// due, the order of writes, BLOB extents, and failed writes that keep every
// entry for a later flush.
#include <gtest/gtest.h>

#include "db/storage/container/usfs_state.h"
#include "db/storage/engine_state.h"
#include "record_store_fixture.h"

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

TEST_P(WriteLogTest, EntriesReachTheFileInTheOrderLogged) {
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
// and a later flush writes all three.
TEST_P(WriteLogTest, FailedRecordWriteKeepsEveryEntry) {
  WriteTable(5);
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
  for (std::int32_t r : {1, 3, 4}) log.AddEntry(kLogRecord, RecordOf(r, 7), r, nullptr, 0);
  EXPECT_EQ(Raised([&] { log.FlushBuffers(); }), expected);
  EXPECT_EQ(log.Count(), 3);
  EXPECT_EQ(0, std::memcmp(log.FindRecord(3), RecordOf(3, 7).data(), kRecordSize));
  EXPECT_EQ(FileRecord(4), RecordOf(4));

  log.FlushBuffers();
  EXPECT_EQ(log.Count(), 0);
  for (std::int32_t r : {1, 3, 4}) EXPECT_EQ(FileRecord(r), RecordOf(r, 7)) << r;
  EXPECT_EQ(FileRecord(2), RecordOf(2));
}

// Records logged back to back for consecutive numbers go out as one write;
// the newest copy still wins, a break in the numbers starts a new run, and a
// run that falls short is reported for the record it stopped in, keeping
// every entry for the next flush.
TEST_P(WriteLogTest, ConsecutiveRecordsWrittenAsOneRun) {
  WriteTable(12);
  std::unique_ptr<FaultyFile> faulty;
  if (GetParam() != fsmDisk) {
    faulty = std::make_unique<FaultyFile>(dat);
    table.DataFile = faulty.get();
  }
  TdnBufferLogArray log(table, nullptr, 0, 0);
  const std::int32_t order[] = {2, 3, 4, 5, 6, 3, 9, 10, 11, 12, 13, 0};
  for (std::int32_t i = 0; i < 12; ++i) log.AddEntry(kLogRecord, RecordOf(order[i], i + 1), order[i], nullptr, 0);
  // Runs 2..6, then 3 alone, then 9..13 (growing the file), then 0.
  if (faulty) {
    faulty->FailAt = 3;
    faulty->ShortBy = 2 * kRecordSize + 3;  // stops 13 bytes into record 11
    EXPECT_EQ(Raised([&] { log.FlushBuffers(); }),
              "TdnBufferLogArray.FlushBuffers - error writing data to data file, xx = 13, bc = 16");
    EXPECT_EQ(faulty->Writes, 3);
    EXPECT_EQ(log.Count(), 12);
    EXPECT_EQ(FileRecord(10), RecordOf(10, 8));
    EXPECT_EQ(FileRecord(0), RecordOf(0));  // behind the failed run: untouched
  }
  log.FlushBuffers();
  EXPECT_EQ(log.Count(), 0);
  EXPECT_EQ(FileRecord(0), RecordOf(0, 12));
  EXPECT_EQ(FileRecord(1), RecordOf(1));
  EXPECT_EQ(FileRecord(2), RecordOf(2, 1));
  EXPECT_EQ(FileRecord(3), RecordOf(3, 6));  // the later copy
  for (std::int32_t r = 4; r <= 6; ++r) EXPECT_EQ(FileRecord(r), RecordOf(r, r - 1)) << r;
  for (std::int32_t r = 7; r <= 8; ++r) EXPECT_EQ(FileRecord(r), RecordOf(r)) << r;
  for (std::int32_t r = 9; r <= 13; ++r) EXPECT_EQ(FileRecord(r), RecordOf(r, r - 2)) << r;
  EXPECT_EQ(dat->GetSize(), kDataStart + 14 * kRecordSize);
}

INSTANTIATE_TEST_SUITE_P(Stores, WriteLogTest, ::testing::Values(fsmDisk, fsmSingleFile, fsmMemory),
                         StoreParamName);

}  // namespace
}  // namespace db::testing

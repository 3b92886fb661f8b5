// The record cache over a .dat file of each store: page sizing, whole-table
// caching, LRU reuse under little memory, pins, reads through the write log,
// appends and deletes as the data manager drives them, decoded records and
// damaged files.
#include <gtest/gtest.h>

#include <random>

#include "db/storage/engine_state.h"
#include "db/storage/support/record_store_fixture.h"
#include "rtl/station_assert.h"

namespace db::testing {
namespace {

class RecordCacheTest : public RecordStoreTest {
 protected:
  // Memory reported so that exactly `pages` pages of the current size fit.
  void ReportMemoryForPages(std::int64_t pages, std::int32_t recordsPerPage) {
    const auto bytes = static_cast<std::uint64_t>(pages * recordsPerPage * kRecordSize * 3);
    State().AvailableMemory = [bytes] { return bytes; };
  }
  // The data manager's append: cache, count, log.
  void Append(TdnRecordsArray& cache, TdnBufferLogArray& log, std::int32_t r, std::uint8_t salt = 0) {
    const auto rec = RecordOf(r, salt);
    cache.AppendRecord(rec.data());
    ++table.RecordCount;
    log.AddEntry(kLogRecord, rec, r, nullptr, 0);
  }
  // The data manager's delete: the last record takes r's number.
  void Delete(TdnRecordsArray& cache, TdnBufferLogArray& log, std::int32_t r) {
    const std::int32_t last = table.RecordCount - 1;
    const std::uint8_t* p = cache.GetRecordBuffer(last);
    const std::vector<std::uint8_t> lastCopy(p, p + kRecordSize);
    table.RecordCount = last;
    if (r < last) log.AddEntry(kLogRecord, lastCopy, r, nullptr, 0);
    cache.DeleteRecord(r);
  }
};

TEST(RecordCacheSizing, PageSizeFollowsTheCacheSetting) {
  db::ResetState();
  State().AvailableMemory = [] { return std::uint64_t{1} << 30; };
  struct Case {
    std::int32_t cacheSize;
    bool disabled;
    std::int32_t perPage;
    std::int32_t slotLimit;  // -1: not checked
  } const cases[] = {
      {1000, false, 334, -1}, {-1, false, 1000, -1}, {0, false, 1, -1}, {2, false, 1, -1},
      {3, false, 2, -1},      {-7, false, 1, -1},   {1000, true, 1, 25},
  };
  for (const Case& c : cases) {
    TRecordTable table;
    table.RecordSize = kRecordSize;
    table.CacheSize = c.cacheSize;
    TdnBufferLogArray log(table, nullptr, 0, 0);
    TdnRecordsArray cache(table, log, c.disabled);
    EXPECT_EQ(cache.RecordsPerPage(), c.perPage) << c.cacheSize;
    if (c.slotLimit >= 0) {
      EXPECT_EQ(cache.SlotLimit(), c.slotLimit) << c.cacheSize;
    }
  }
  // The budget is a third of the memory, in whole pages, never below the minimum.
  struct Budget {
    std::uint64_t memory;
    std::int32_t slots;
  } const budgets[] = {{3 * 334 * kRecordSize * 10, 10}, {3 * 334 * kRecordSize * 10 - 1, 9}, {0, 4}, {100, 4}};
  for (const Budget& b : budgets) {
    State().AvailableMemory = [m = b.memory] { return m; };
    TRecordTable table;
    table.RecordSize = kRecordSize;
    TdnBufferLogArray log(table, nullptr, 0, 0);
    TdnRecordsArray cache(table, log, false);
    EXPECT_EQ(cache.SlotLimit(), b.slots) << b.memory;
  }
  db::ResetState();
}

TEST_P(RecordCacheTest, WholeTableStaysInPagesUnderTheDefaultProbe) {
  WriteTable(20000);
  TdnBufferLogArray log(table, nullptr, 0, 0);
  TdnRecordsArray cache(table, log, false);
  ASSERT_TRUE(cache.WholeTable());
  ASSERT_EQ(cache.RecordsPerPage(), 334);
  std::vector<const std::uint8_t*> first(20000);
  for (std::int32_t r = 0; r < 20000; ++r) {
    first[static_cast<std::size_t>(r)] = cache.GetRecordBuffer(r);
    ASSERT_TRUE(HoldsRecord(first[static_cast<std::size_t>(r)], r)) << r;
  }
  EXPECT_EQ(cache.CachedPageCount(), (20000 + 333) / 334);
  // Nothing was given up: every record is still where it was first read.
  for (std::int32_t r = 19999; r >= 0; r -= 7) ASSERT_EQ(cache.GetRecordBuffer(r), first[static_cast<std::size_t>(r)]);
}

TEST_P(RecordCacheTest, LittleMemoryCyclesPagesAndKeepsPinnedAddresses) {
  WriteTable(50000);
  ReportMemoryForPages(6, 334);
  TdnBufferLogArray log(table, nullptr, 0, 0);
  TdnRecordsArray cache(table, log, false);
  ASSERT_FALSE(cache.WholeTable());
  ASSERT_EQ(cache.SlotLimit(), 6);
  for (std::int32_t r = 0; r < 50000; ++r) ASSERT_TRUE(HoldsRecord(cache.GetRecordBuffer(r), r)) << r;
  EXPECT_LE(cache.SlotCount(), 6);

  {
    TRecordPin pin = cache.PinRecord(7);
    const std::uint8_t* const p = pin.Data();
    std::mt19937 random(42);
    std::uniform_int_distribution<std::int32_t> pick(0, 49999);
    for (int i = 0; i < 10000; ++i) {
      const std::int32_t r = pick(random);
      ASSERT_TRUE(HoldsRecord(cache.GetRecordBuffer(r), r)) << r;
    }
    EXPECT_TRUE(HoldsRecord(p, 7));
    EXPECT_EQ(cache.GetRecordBuffer(7), p);
  }

  // Pins on six different pages use the budget; a seventh page has no room.
  std::vector<TRecordPin> pins;
  for (std::int32_t page = 0; page < 6; ++page) pins.push_back(cache.PinRecord(page * 334 * 10));
  EXPECT_EQ(Raised([&] { cache.GetRecordBuffer(40000); }), "TdnRecordsArray.GetPageToUse - There are no free pages.");
  // Records of pinned pages still read; one pin released makes room again.
  EXPECT_TRUE(HoldsRecord(cache.GetRecordBuffer(3341), 3341));
  pins.pop_back();
  EXPECT_TRUE(HoldsRecord(cache.GetRecordBuffer(40000), 40000));
}

TEST_P(RecordCacheTest, CacheDisabledKeepsTheLast25RecordsUsed) {
  WriteTable(100);
  TdnBufferLogArray log(table, nullptr, 0, 0);
  TdnRecordsArray cache(table, log, true);
  for (std::int32_t r = 0; r < 25; ++r) cache.GetRecordBuffer(r);
  cache.GetRecordBuffer(0);  // record 1 is now the least recently used
  EXPECT_TRUE(HoldsRecord(cache.GetRecordBuffer(60), 60));
  EXPECT_EQ(cache.SlotCount(), 25);
  EXPECT_GE(cache.FindPageSlot(0), 0);
  EXPECT_EQ(cache.FindPageSlot(1), -1);
  EXPECT_GE(cache.FindPageSlot(2), 0);
  // A pinned record is passed over.
  cache.LockRecordPage(2);
  for (std::int32_t r = 30; r < 60; ++r) cache.GetRecordBuffer(r);
  EXPECT_GE(cache.FindPageSlot(2), 0);
  cache.UnlockRecordPage(2);
}

// Lookups remember the slot a page was found in by the page number's hash:
// pages whose numbers share it (1024 apart), slots reused for other pages
// and dropped pages must still give the right records.
TEST_P(RecordCacheTest, PagesSharingALookupHintGiveTheirOwnRecords) {
  WriteTable(5000);
  TdnBufferLogArray log(table, nullptr, 0, 0);
  TdnRecordsArray cache(table, log, true);  // one record per page, 25 slots
  std::mt19937 random(3);
  for (int i = 0; i < 3000; ++i) {
    const std::int32_t r = static_cast<std::int32_t>(random() % 5) * 1024 + static_cast<std::int32_t>(random() % 40);
    ASSERT_TRUE(HoldsRecord(cache.GetRecordBuffer(r), r)) << r;
  }
  EXPECT_EQ(cache.SlotCount(), 25);
}

TEST_P(RecordCacheTest, ReadsSeeTheLogBeforeTheFile) {
  WriteTable(10);
  TdnBufferLogArray log(table, nullptr, 0, 0);
  TdnRecordsArray cache(table, log, false);
  log.AddEntry(kLogRecord, RecordOf(5, 1), 5, nullptr, 0);
  log.AddEntry(kLogRecord, RecordOf(5, 2), 5, nullptr, 0);
  EXPECT_TRUE(HoldsRecord(cache.GetRecordBuffer(5), 5, 2));
  EXPECT_TRUE(HoldsRecord(cache.GetRecordBuffer(6), 6));
  EXPECT_EQ(FileRecord(5), RecordOf(5));
  log.FlushBuffers();
  EXPECT_EQ(FileRecord(5), RecordOf(5, 2));
  EXPECT_EQ(FileRecord(4), RecordOf(4));
  EXPECT_EQ(FileRecord(6), RecordOf(6));
  EXPECT_EQ(log.Count(), 0);
  EXPECT_EQ(log.FindRecord(5), nullptr);
}

TEST_P(RecordCacheTest, AppendsFillPagesAndReadBackAfterReload) {
  table.CacheSize = 3;  // two records a page
  WriteTable(0);
  TdnBufferLogArray log(table, nullptr, 0, 0);
  {
    TdnRecordsArray cache(table, log, false);
    for (std::int32_t r = 0; r < 7; ++r) Append(cache, log, r);
    EXPECT_EQ(cache.CachedPageCount(), 4);
    EXPECT_EQ(cache.Page(cache.LastSlot()).PageNo(), 3);
    EXPECT_EQ(cache.Page(cache.LastSlot()).RecCount(), 1);
    for (std::int32_t r = 0; r < 7; ++r) EXPECT_TRUE(HoldsRecord(cache.GetRecordBuffer(r), r)) << r;
  }
  // A new cache reads them from the log, and after a flush from the file.
  TdnRecordsArray fromLog(table, log, false);
  EXPECT_TRUE(HoldsRecord(fromLog.GetRecordBuffer(6), 6));
  log.FlushBuffers();
  TdnRecordsArray fromFile(table, log, true);
  for (std::int32_t r = 0; r < 7; ++r) EXPECT_TRUE(HoldsRecord(fromFile.GetRecordBuffer(r), r)) << r;
  Append(fromFile, log, 7);
  EXPECT_TRUE(HoldsRecord(fromFile.GetRecordBuffer(7), 7));
}

TEST_P(RecordCacheTest, DeleteMovesTheLastRecordIntoTheGap) {
  WriteTable(5);
  TdnBufferLogArray log(table, nullptr, 0, 0);
  TdnRecordsArray cache(table, log, false);
  cache.GetRecordBuffer(0);
  Delete(cache, log, 3);
  EXPECT_TRUE(HoldsRecord(cache.GetRecordBuffer(3), 4));
  EXPECT_EQ(cache.Page(cache.LastSlot()).RecCount(), 4);
  EXPECT_EQ(Raised([&] { cache.GetRecordBuffer(4); }), "TRecordsPage.GetRecordPtr - Cannot find record");
  Delete(cache, log, 3);  // the last record itself
  EXPECT_EQ(cache.Page(cache.LastSlot()).RecCount(), 3);
  log.FlushBuffers();
  EXPECT_EQ(FileRecord(3), RecordOf(4));
}

TEST_P(RecordCacheTest, DeletingTheOnlyRecordOfTheLastPageStepsBack) {
  table.CacheSize = 3;  // two records a page: pages 0 {0,1}, 1 {2,3}, 2 {4}
  WriteTable(5);
  TdnBufferLogArray log(table, nullptr, 0, 0);
  TdnRecordsArray cache(table, log, false);
  cache.GetRecordBuffer(2);
  cache.EnsureLastPage();
  ASSERT_EQ(cache.Page(cache.LastSlot()).PageNo(), 2);
  Delete(cache, log, 4);
  EXPECT_EQ(cache.FindPageSlot(2), -1);
  ASSERT_GE(cache.LastSlot(), 0);
  EXPECT_EQ(cache.Page(cache.LastSlot()).PageNo(), 1);
  // The next append opens page 2 again.
  Append(cache, log, 4, 9);
  EXPECT_EQ(cache.Page(cache.LastSlot()).PageNo(), 2);
  EXPECT_TRUE(HoldsRecord(cache.GetRecordBuffer(4), 4, 9));
}

TEST_P(RecordCacheTest, DeleteWithTheLastRecordUncachedRereadsTheGapFromTheLog) {
  WriteTable(30);
  TdnBufferLogArray log(table, nullptr, 0, 0);
  TdnRecordsArray cache(table, log, true);  // one record a page
  ASSERT_TRUE(HoldsRecord(cache.GetRecordBuffer(3), 3));
  ASSERT_EQ(cache.FindPageSlot(29), -1);
  table.RecordCount = 29;
  log.AddEntry(kLogRecord, RecordOf(29), 3, nullptr, 0);
  cache.DeleteRecord(3);
  EXPECT_TRUE(HoldsRecord(cache.GetRecordBuffer(3), 29));
}

// Appends, deletes and reads mixed at random with four small pages, so the
// last page is given up and settled again over and over; the cache, and a
// fresh cache after a flush, must agree with a plain model of the table.
TEST_P(RecordCacheTest, MixedChangesUnderLittleMemoryMatchAModel) {
  table.CacheSize = 3;  // two records a page
  ReportMemoryForPages(4, 2);
  WriteTable(0);
  TdnBufferLogArray log(table, nullptr, 0, 0);
  TdnRecordsArray cache(table, log, false);
  ASSERT_EQ(cache.SlotLimit(), 4);
  std::vector<std::uint8_t> salts;  // record r of the model holds RecordOf(number[r], salt[r])
  std::vector<std::int32_t> numbers;
  std::mt19937 random(7);
  for (int step = 0; step < 3000; ++step) {
    const int what = static_cast<int>(random() % 10);
    if (what < 4 || numbers.empty()) {
      const auto r = static_cast<std::int32_t>(numbers.size());
      const auto salt = static_cast<std::uint8_t>(random());
      Append(cache, log, r, salt);
      numbers.push_back(r);
      salts.push_back(salt);
    } else if (what < 6) {
      const auto r = static_cast<std::int32_t>(random() % numbers.size());
      Delete(cache, log, r);
      numbers[static_cast<std::size_t>(r)] = numbers.back();
      salts[static_cast<std::size_t>(r)] = salts.back();
      numbers.pop_back();
      salts.pop_back();
    } else {
      const auto r = static_cast<std::int32_t>(random() % numbers.size());
      const auto i = static_cast<std::size_t>(r);
      ASSERT_TRUE(HoldsRecord(cache.GetRecordBuffer(r), numbers[i], salts[i])) << step;
    }
  }
  log.FlushBuffers();
  TdnRecordsArray fresh(table, log, false);
  for (std::size_t i = 0; i < numbers.size(); ++i) {
    const auto r = static_cast<std::int32_t>(i);
    ASSERT_TRUE(HoldsRecord(cache.GetRecordBuffer(r), numbers[i], salts[i])) << r;
    ASSERT_TRUE(HoldsRecord(fresh.GetRecordBuffer(r), numbers[i], salts[i])) << r;
  }
}

TEST_P(RecordCacheTest, EncipheredTableIsPlainOnlyInTheCache) {
  table.EncodeRecord = [](std::uint8_t* rec, std::int32_t) {
    for (int i = 0; i < kRecordSize; ++i) rec[i] ^= 0x5A;
  };
  table.DecodeRecord = table.EncodeRecord;
  WriteTable(4);
  TdnBufferLogArray log(table, nullptr, 0, 0);
  TdnRecordsArray cache(table, log, false);
  EXPECT_TRUE(HoldsRecord(cache.GetRecordBuffer(1), 1));
  log.AddEntry(kLogRecord, RecordOf(2, 3), 2, nullptr, 0);
  std::vector<std::uint8_t> stored = RecordOf(2, 3);
  table.EncodeRecord(stored.data(), 2);
  EXPECT_EQ(0, std::memcmp(log.FindRecord(2), stored.data(), kRecordSize));
  TdnRecordsArray fresh(table, log, false);
  EXPECT_TRUE(HoldsRecord(fresh.GetRecordBuffer(2), 2, 3));
  log.FlushBuffers();
  EXPECT_EQ(FileRecord(2), stored);
}

TEST_P(RecordCacheTest, RecordFailingItsCheckIsNeverReturned) {
  WriteTable(10);
  bool damaged = true;
  table.DecodeRecord = [&](std::uint8_t*, std::int32_t r) {
    if (damaged && r == 3) throw rtl::Exception("crc error in record 3");
  };
  TdnBufferLogArray log(table, nullptr, 0, 0);
  TdnRecordsArray cache(table, log, false);
  EXPECT_EQ(Raised([&] { cache.GetRecordBuffer(5); }), "crc error in record 3");
  EXPECT_EQ(cache.CachedPageCount(), 0);
  EXPECT_EQ(Raised([&] { cache.GetRecordBuffer(5); }), "crc error in record 3");
  damaged = false;
  EXPECT_TRUE(HoldsRecord(cache.GetRecordBuffer(5), 5));
}

TEST_P(RecordCacheTest, ShortFileIsReportedAsCorruption) {
  struct Case {
    bool disabled;
    std::int32_t read;
    std::int32_t lastBytes;
    const char* text;
  } const cases[] = {
      {false, 2, 8, "TRecordsPage.ReadRecords - Table is corrupted, record 9 cannot be read. TableName = t"},
      {true, 9, 8, "TRecordsPage.ReadRecords - Table is corrupted, record 9 cannot be read. TableName = t"},
      {true, 9, 0, "TRecordsPage.ReadRecords - Table is corrupted, record 9 cannot be read. TableName = t"},
      {true, 8, 0, ""},
  };
  for (const Case& c : cases) {
    dat->SetSize(0);
    WriteTable(10, c.lastBytes);
    TdnBufferLogArray log(table, nullptr, 0, 0);
    TdnRecordsArray cache(table, log, c.disabled);
    EXPECT_EQ(Raised([&] { cache.GetRecordBuffer(c.read); }), c.text) << c.read << " " << c.lastBytes;
  }
  // Records missing from the file but present in the log read fine.
  dat->SetSize(0);
  WriteTable(10, 0);
  TdnBufferLogArray log(table, nullptr, 0, 0);
  log.AddEntry(kLogRecord, RecordOf(9), 9, nullptr, 0);
  TdnRecordsArray cache(table, log, false);
  EXPECT_TRUE(HoldsRecord(cache.GetRecordBuffer(9), 9));
}

TEST(RecordsPage, MisuseRaisesTheClassTexts) {
  db::ResetState();
  TRecordTable table;
  table.RecordSize = kRecordSize;
  TdnBufferLogArray log(table, nullptr, 0, 0);
  TRecordsPage page(2, table, log);
  page.ResetPage(3);  // records 6 and 7
  std::vector<std::uint8_t> out(4 * kRecordSize);
  struct Case {
    std::function<void()> action;
    const char* text;
  } const cases[] = {
      {[&] { page.GetRecordPtr(6); }, "TRecordsPage.GetRecordPtr - Cannot find record"},
      {[&] { page.DeleteLastRecord(); }, "TRecordsPage.DeleteLastRecord - Page is already empty."},
      {[&] { page.ReadRecords(6, 3); }, "TRecordsPage.ReadRecords - Cannot read so many records."},
      {[&] { page.AppendRecord(RecordOf(6).data()); }, ""},
      {[&] { page.AppendRecord(nullptr); }, ""},
      {[&] { page.AppendRecord(nullptr); }, "TRecordsPage.AppendRecord - Page overflow."},
      {[&] { page.CopyRecords(5, out.data(), 1); }, "TRecordsPage.CopyRecords - StartRecNo is not in this page."},
      {[&] { page.CopyRecords(7, out.data(), 2); }, "TRecordsPage.CopyRecords - Copy more records than available."},
      {[&] { page.CopyRecords(6, out.data(), 2); }, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(Raised(c.action), c.text);
  EXPECT_TRUE(HoldsRecord(out.data(), 6));
  EXPECT_EQ(page.FirstRecNo(), 6);
  EXPECT_EQ(page.RecCount(), 2);

  TdnRecordsArray cache(table, log, false);
  EXPECT_EQ(Raised([&] { cache.UnlockRecordPage(0); }), "TdnRecordsArray.UnlockRecordPage - Page is already unloaded.");
}

// A pin count below zero is a caller's bug: debug and sanitizer builds stop
// at the unbalanced unpin (release builds raise, as above).
class RecordCacheDeathTest : public RecordStoreTest {};

TEST_P(RecordCacheDeathTest, UnpinningAPageTwiceAborts) {
  if (!rtl::kStationAssertsActive) GTEST_SKIP() << "STATION_ASSERT is off in this build";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  WriteTable(10);
  TdnBufferLogArray log(table, nullptr, 0, 0);
  TdnRecordsArray cache(table, log, false);
  { const TRecordPin pin = cache.PinRecord(2); }
  EXPECT_DEATH(cache.UnlockRecordPage(2), "assertion failed: .*LockCount\\(\\) > 0");
}

INSTANTIATE_TEST_SUITE_P(Memory, RecordCacheDeathTest, ::testing::Values(fsmMemory), StoreParamName);

INSTANTIATE_TEST_SUITE_P(Stores, RecordCacheTest, ::testing::Values(fsmDisk, fsmSingleFile, fsmMemory),
                         StoreParamName);

}  // namespace
}  // namespace db::testing

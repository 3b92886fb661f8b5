// The record cache of an open table: TdnRecordsArray keeps plain copies of
// records in TRecordsPage pages, reading them through the write log (newest
// change first) or the .dat file and decoding them with the table's
// DecodeRecord.
//
// Page mode (the table's cache enabled): pages of CacheSize div 3 + 1
// records (1000 for -1), fewer when that would pass kMaxPageBytes (one
// record at least, so tables of huge records stay cheap); as many pages as fit a third of the available
// memory (the engine's probe, at least kMinPageSlots); when the budget is
// used the least recently used unpinned page is reused. Record mode (cache
// disabled): 25 pages of one record, least recently used first. Record n
// sits in page n div RecordsPerPage at offset (n - FirstRecNo) * RecordSize.
//
// A page only holds copies: every change is also in the write log, so any
// unpinned page may be dropped and read again. Pins (LockRecordPage, or a
// TRecordPin for code holding record addresses) keep a page, and so the
// addresses into it, from being reused; only when every page is pinned and
// the budget is used does a new page raise "There are no free pages".
//
// A page's LastAccess is informational (reuse goes by use order): record
// accesses stamp it with the clock read at the last page load or SetClock.
//
// Invariant (asserted in debug and sanitizer builds):
//   C1. A page's pin count never goes below 0: every unpin matches a pin.
//       Release builds raise "Page is already unloaded" for an unpin of an
//       unpinned page instead.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "db/storage/arrays/engine_arrays.h"
#include "db/storage/format/record_table.h"
#include "db/storage/table/write_log.h"
#include "rtl/station_assert.h"

namespace db {

class TRecordsPage {
 public:
  TRecordsPage(std::int32_t maxRecords, TRecordTable& table, const TdnBufferLogArray& log);

  std::int32_t MaxRecords() const { return maxRecords_; }
  std::int32_t RecordSize() const { return recordSize_; }
  std::int32_t FirstRecNo() const { return firstRecNo_; }
  std::int32_t RecCount() const { return recCount_; }
  std::int32_t PageNo() const { return pageNo_; }
  std::int32_t AccessCount() const { return accessCount_; }
  std::int64_t LastAccess() const { return lastAccess_; }
  std::uint64_t UseStamp() const { return useStamp_; }  // order of last use, for LRU
  std::int32_t LockCount() const { return lockCount_; }
  void Lock() { ++lockCount_; }
  void Unlock() {
    STATION_ASSERT(lockCount_ > 0);  // C1
    --lockCount_;
  }

  // Buffer for n records.
  void SetMaxRecordCount(std::int32_t n);
  // One more access at time `now` (ms), `stamp` in the cache's use order.
  void Touch(std::uint64_t stamp, std::int64_t now);
  bool ContainsRecord(std::int32_t recNo) const {
    return recNo >= firstRecNo_ && recNo - firstRecNo_ < recCount_;
  }
  // The record's address (does not touch; the cache does).
  std::uint8_t* GetRecordPtr(std::int32_t recNo);
  // The same without the check, for a record the page contains.
  std::uint8_t* RecordAddress(std::int32_t recNo) {
    return buffer_.data() + std::int64_t{recNo - firstRecNo_} * recordSize_;
  }
  // One more record, copied from source (left as it is when null).
  std::uint8_t* AppendRecord(const std::uint8_t* source);
  void CopyRecords(std::int32_t startRecNo, std::uint8_t* dest, std::int32_t n) const;
  void DeleteLastRecord();
  // The page's records (up to the table's count) read afresh.
  void LoadPage(std::int32_t pageNo);
  void ReadRecords(std::int32_t startRecNo, std::int32_t n);
  // Empty page for pageNo (-1: unused).
  void ResetPage(std::int32_t pageNo);
  // One cached record read afresh (log or file).
  void RefreshRecord(std::int32_t recNo);

 private:
  // n records from startRecNo on into target, decoded.
  void Fill(std::uint8_t* target, std::int32_t startRecNo, std::int32_t n);

  TRecordTable& table_;
  const TdnBufferLogArray& log_;
  std::vector<std::uint8_t> buffer_;
  std::int32_t maxRecords_ = 0;
  std::int32_t recordSize_;
  std::int32_t firstRecNo_ = 0;
  std::int32_t recCount_ = 0;
  std::int32_t pageNo_ = -1;
  std::int32_t accessCount_ = 0;
  std::int64_t lastAccess_;
  std::uint64_t useStamp_ = 0;
  std::int32_t lockCount_ = 0;
};

class TdnRecordsArray;

// Holds a record's page pinned and its address valid for its lifetime.
class TRecordPin {
 public:
  TRecordPin(TdnRecordsArray& cache, std::int32_t recNo);
  ~TRecordPin();
  TRecordPin(TRecordPin&& other) noexcept;
  TRecordPin(const TRecordPin&) = delete;
  TRecordPin& operator=(const TRecordPin&) = delete;
  TRecordPin& operator=(TRecordPin&&) = delete;

  std::uint8_t* Data() const { return data_; }
  std::int32_t RecNo() const { return recNo_; }

 private:
  TdnRecordsArray* cache_;
  std::int32_t recNo_;
  std::uint8_t* data_;
};

class TdnRecordsArray {
 public:
  static constexpr std::int32_t kRecordModeSlots = 25;
  static constexpr std::int32_t kMinPageSlots = 4;  // two pins, the last page and one to read
  static constexpr std::int64_t kMaxPageBytes = std::int64_t{4} << 20;  // records of one page

  TdnRecordsArray(TRecordTable& table, const TdnBufferLogArray& log, bool cacheDisabled);

  // Chooses page size and page budget; drops every page. Only while no page is pinned.
  void Configure();
  std::int32_t PageOfRecord(std::int32_t recNo) const { return recNo / recordsPerPage_; }
  // Slot of a cached page, -1 when not cached.
  std::int32_t FindPageSlot(std::int32_t pageNo) const { return pageIndex_.ValueOfKey(pageNo); }
  // A slot for pageNo (entered in the page index, page reset and empty).
  std::int32_t GetPageToUse(std::int32_t pageNo);
  // Settles the page that takes appends.
  void EnsureLastPage();
  // Address of a record's plain copy; valid until the next cache call
  // unless its page is pinned. Inline for a page its hint finds (searches
  // ask for many records in a row), else LoadRecordBuffer.
  std::uint8_t* GetRecordBuffer(std::int32_t recNo) {
    if (recNo >= 0) {
      const std::int32_t pageNo = recNo / recordsPerPage_;
      const std::int32_t hint = SlotHint(pageNo);
      if (hint < SlotCount()) {
        TRecordsPage& page = PageAt(hint);
        if (page.PageNo() == pageNo && page.ContainsRecord(recNo)) {
          Touch(page);
          return page.RecordAddress(recNo);
        }
      }
    }
    return LoadRecordBuffer(recNo);
  }
  void LockRecordPage(std::int32_t recNo);
  void UnlockRecordPage(std::int32_t recNo);
  TRecordPin PinRecord(std::int32_t recNo) { return TRecordPin(*this, recNo); }
  // The time (ms) that record accesses give their page as LastAccess until
  // the next call or page load: the clock is read once per operation, not
  // once per record access.
  void SetClock(std::int64_t now) { clock_ = now; }
  // Appends record RecordCount (called before the table's count grows).
  std::uint8_t* AppendRecord(const std::uint8_t* source);
  // Record L = RecordCount (already lowered) leaves; its copy takes recNo's place.
  void DeleteRecord(std::int32_t recNo);

  std::int32_t RecordsPerPage() const { return recordsPerPage_; }
  // Pages the budget allows.
  std::int32_t SlotLimit() const { return slotLimit_; }
  // Pages made so far.
  std::int32_t SlotCount() const { return static_cast<std::int32_t>(pages_.size()); }
  std::int32_t CachedPageCount() const { return pageIndex_.Count(); }
  // At the last Configure the budget held the whole table.
  bool WholeTable() const { return wholeTable_; }
  bool CacheDisabled() const { return cacheDisabled_; }
  std::int32_t LastSlot() const { return lastSlot_; }
  const TRecordsPage& Page(std::int32_t slot) const { return *pages_[static_cast<std::size_t>(slot)]; }

 private:
  TRecordsPage& PageAt(std::int32_t slot) { return *pages_[static_cast<std::size_t>(slot)]; }
  // The page leaves the index and becomes unused.
  void DropPage(std::int32_t slot);
  // Slot of a cached page, else a slot with the page loaded.
  std::int32_t LoadedSlot(std::int32_t pageNo);
  // GetRecordBuffer for any record: loads its page when needed.
  std::uint8_t* LoadRecordBuffer(std::int32_t recNo);
  // FindPageSlot, trying the page's slot hint first.
  std::int32_t CachedSlot(std::int32_t pageNo) const;
  std::int32_t& SlotHint(std::int32_t pageNo) { return slotHints_[static_cast<std::uint32_t>(pageNo) % kSlotHints]; }
  std::int32_t SlotHint(std::int32_t pageNo) const {
    return slotHints_[static_cast<std::uint32_t>(pageNo) % kSlotHints];
  }
  void Touch(TRecordsPage& page) { page.Touch(++useCounter_, clock_); }

  TRecordTable& table_;
  const TdnBufferLogArray& log_;
  std::vector<std::unique_ptr<TRecordsPage>> pages_;
  TdnSortedIntArray pageIndex_;
  std::int32_t recordsPerPage_ = 1;
  std::int32_t slotLimit_ = kRecordModeSlots;
  std::int32_t lastSlot_ = -1;
  std::int32_t unusedPages_ = 0;  // pages with PageNo -1
  // Slot where LoadedSlot last found a page of this hash (checked, never
  // trusted): most lookups skip the search of the page index.
  static constexpr std::uint32_t kSlotHints = 1024;
  std::array<std::int32_t, kSlotHints> slotHints_{};
  bool wholeTable_ = false;
  bool cacheDisabled_;
  std::uint64_t useCounter_ = 0;
  std::int64_t clock_;  // see SetClock
};

}  // namespace db

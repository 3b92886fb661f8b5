// The record cache (see record_cache.h).
#include "db/storage/table/record_cache.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <string>

#include "db/storage/engine_state.h"
#include "rtl/exceptions.h"

namespace db {

namespace {

// Keeps decoded copies of table records in pages and hands out addresses into them. A record
// number divided by the page size gives a page number, whose slot comes from a hint or the sorted
// index; on a miss a slot is chosen and filled from the write log, or from the data file for
// records not logged. Dropped pages stay in the slot list for reuse until Configure clears it.
// Appends run before the table's record count is raised and deletes after it is lowered, and both
// settle lastSlot_, the page that takes the next append.
std::int64_t Now() { return State().MillisecondClock(); }

[[noreturn]] void Raise(const char* text) { throw rtl::Exception(text); }

}  // namespace

// ---- TRecordsPage ----

TRecordsPage::TRecordsPage(std::int32_t maxRecords, TRecordTable& table, const TdnBufferLogArray& log)
    : table_(table), log_(log), recordSize_(std::max(table.RecordSize, 1)), lastAccess_(Now()) {
  SetMaxRecordCount(maxRecords);
}

// The counts change only after the resize has succeeded, so a failed one leaves the page as it
// was. Shrinking drops records from the end: 10 records cut to a maximum of 6 keep the first 6. A
// resize can move the buffer, which ends the addresses handed out before.
void TRecordsPage::SetMaxRecordCount(std::int32_t n) {
  try {
    buffer_.resize(static_cast<std::size_t>(std::int64_t{n} * recordSize_));
  } catch (const std::bad_alloc&) {
    Raise("TRecordsPage.SetMaxRecordCount - Unable to realloc memory.");
  } catch (const std::length_error&) {
    Raise("TRecordsPage.SetMaxRecordCount - Unable to realloc memory.");
  }
  maxRecords_ = n;
  recCount_ = std::min(recCount_, n);
}

void TRecordsPage::Touch(std::uint64_t stamp, std::int64_t now) {
  ++accessCount_;
  lastAccess_ = now;
  useStamp_ = stamp;
}

// With 334 records a page, page 1 starts at record 334, so record 336 of 50 bytes lies at offset
// (336 - 334) * 50 = 100.
std::uint8_t* TRecordsPage::GetRecordPtr(std::int32_t recNo) {
  if (!ContainsRecord(recNo)) Raise("TRecordsPage.GetRecordPtr - Cannot find record");
  return buffer_.data() + std::int64_t{recNo - firstRecNo_} * recordSize_;
}

std::uint8_t* TRecordsPage::AppendRecord(const std::uint8_t* source) {
  if (recCount_ >= maxRecords_) Raise("TRecordsPage.AppendRecord - Page overflow.");
  ++recCount_;
  std::uint8_t* record = buffer_.data() + std::int64_t{recCount_ - 1} * recordSize_;
  // With a null source the new record keeps whatever bytes the buffer held there, and the caller
  // fills it through the returned address.
  if (source != nullptr) std::memcpy(record, source, static_cast<std::size_t>(recordSize_));
  return record;
}

void TRecordsPage::CopyRecords(std::int32_t startRecNo, std::uint8_t* dest, std::int32_t n) const {
  if (!ContainsRecord(startRecNo)) Raise("TRecordsPage.CopyRecords - StartRecNo is not in this page.");
  // Counts from startRecNo to the page's end: a page of 10 records from 20 on can give 3 when
  // asked from 27.
  if (n < 0 || n > recCount_ - (startRecNo - firstRecNo_))
    Raise("TRecordsPage.CopyRecords - Copy more records than available.");
  std::memcpy(dest, buffer_.data() + std::int64_t{startRecNo - firstRecNo_} * recordSize_,
              static_cast<std::size_t>(std::int64_t{n} * recordSize_));
}

void TRecordsPage::DeleteLastRecord() {
  if (recCount_ <= 0) Raise("TRecordsPage.DeleteLastRecord - Page is already empty.");
  --recCount_;
}

void TRecordsPage::LoadPage(std::int32_t pageNo) {
  pageNo_ = pageNo;
  accessCount_ = 0;
  const std::int64_t first = std::int64_t{pageNo} * maxRecords_;
  // With 334 records a page and 700 in the table, page 2 starts at 668 and reads 32. Page 3 would
  // start at 1002, so the clamp gives 0 and the page is left empty without an error.
  const std::int64_t n = std::clamp<std::int64_t>(table_.RecordCount - first, 0, maxRecords_);
  ReadRecords(static_cast<std::int32_t>(first), static_cast<std::int32_t>(n));
}

void TRecordsPage::ReadRecords(std::int32_t startRecNo, std::int32_t n) {
  if (n < 0 || n > maxRecords_) Raise("TRecordsPage.ReadRecords - Cannot read so many records.");
  firstRecNo_ = startRecNo;
  // The count stays 0 while Fill runs, so if it throws, the page does not claim half-read records.
  recCount_ = 0;
  Fill(buffer_.data(), startRecNo, n);
  recCount_ = n;
}

void TRecordsPage::RefreshRecord(std::int32_t recNo) { Fill(GetRecordPtr(recNo), recNo, 1); }

// Runs of records missing from the log are read from the file in one call
// each; a run read short means the file is shorter than the table's count.
void TRecordsPage::Fill(std::uint8_t* target, std::int32_t startRecNo, std::int32_t n) {
  const std::int64_t size = recordSize_;
  std::int32_t i = 0;
  while (i < n) {
    std::uint8_t* dest = target + std::int64_t{i} * size;
    if (const std::uint8_t* logged = log_.FindRecord(startRecNo + i)) {
      std::memcpy(dest, logged, static_cast<std::size_t>(size));
      ++i;
      continue;
    }
    // The run ends at the next logged record: of five records with only the third logged, the
    // first two come in one read, the third from the log and the last two in another read.
    std::int32_t run = 1;
    while (i + run < n && log_.FindRecord(startRecNo + i + run) == nullptr) ++run;
    TAbstractFile& file = *table_.DataFile;
    const std::int64_t offset = table_.DataStart + std::int64_t{startRecNo + i} * size;
    if (file.GetPosition() != offset) file.SetPosition(offset);
    const std::int64_t want = std::int64_t{run} * size;
    const std::int64_t got = file.Read(dest, want);
    if (got != want) {
      // Names the first record that was not read completely: 250 bytes of 100-byte records hold 2
      // whole ones, so the third of the run is reported. A result of 0 or less reports the first.
      const std::int64_t whole = got > 0 ? got / size : 0;
      throw rtl::Exception("TRecordsPage.ReadRecords - Table is corrupted, record " +
                           std::to_string(startRecNo + i + whole) +
                           " cannot be read. TableName = " + table_.TableName);
    }
    i += run;
  }
  // Decoding waits until all n records are in place and covers logged and file copies alike, so
  // both sources must hold the encoded form.
  if (table_.DecodeRecord) {
    for (std::int32_t k = 0; k < n; ++k) table_.DecodeRecord(target + std::int64_t{k} * size, startRecNo + k);
  }
}

// The buffer, the pin count and the use stamp are kept; the page gets a new place in the use order
// at its next Touch.
void TRecordsPage::ResetPage(std::int32_t pageNo) {
  pageNo_ = pageNo;
  accessCount_ = 0;
  lastAccess_ = Now();
  firstRecNo_ = pageNo < 0 ? 0 : static_cast<std::int32_t>(std::int64_t{pageNo} * maxRecords_);
  recCount_ = 0;
}

// ---- TRecordPin ----

TRecordPin::TRecordPin(TdnRecordsArray& cache, std::int32_t recNo) : cache_(&cache), recNo_(recNo) {
  // Pinned before the address is taken, so that no page load can reuse the page in between.
  cache.LockRecordPage(recNo);
  try {
    data_ = cache.GetRecordBuffer(recNo);
  } catch (...) {
    // The destructor does not run for an object whose constructor threw, so the pin must be given
    // back here.
    cache.UnlockRecordPage(recNo);
    throw;
  }
}

TRecordPin::TRecordPin(TRecordPin&& other) noexcept
    : cache_(other.cache_), recNo_(other.recNo_), data_(other.data_) {
  // The moved-from pin forgets the cache, so its destructor releases nothing and the one pin is
  // given back once.
  other.cache_ = nullptr;
}

TRecordPin::~TRecordPin() {
  if (cache_ == nullptr) return;
  // An exception leaving a destructor would end the program, so a failed unpin is passed to
  // NotifyError instead.
  try {
    cache_->UnlockRecordPage(recNo_);
  } catch (const rtl::Exception& e) {
    NotifyError(e.Message());
  }
}

// ---- TdnRecordsArray ----

TdnRecordsArray::TdnRecordsArray(TRecordTable& table, const TdnBufferLogArray& log, bool cacheDisabled)
    : table_(table), log_(log), pageIndex_(0), cacheDisabled_(cacheDisabled), clock_(Now()) {
  Configure();
}

void TdnRecordsArray::Configure() {
  // slotHints_ is not cleared with the pages: a hint counts only if its slot exists and holds the
  // wanted page number.
  pages_.clear();
  unusedPages_ = 0;
  pageIndex_.SetCount(0);
  lastSlot_ = -1;
  if (cacheDisabled_) {
    recordsPerPage_ = 1;
    slotLimit_ = kRecordModeSlots;
    wholeTable_ = false;
    return;
  }
  // Settings below -1 would give no room in a page: one record at least.
  recordsPerPage_ = table_.CacheSize == -1 ? 1000 : std::max(table_.CacheSize / 3 + 1, 1);
  // Caps the page by bytes: at 20000 bytes a record 209 fit into 4 MiB, so a CacheSize of 1000
  // gets 209 records a page instead of 334. A record larger than 4 MiB gives 0 here, which the
  // clamp raises to 1.
  const std::int64_t fitting = kMaxPageBytes / std::max(table_.RecordSize, 1);
  recordsPerPage_ = static_cast<std::int32_t>(std::clamp<std::int64_t>(fitting, 1, recordsPerPage_));
  const std::uint64_t pageBytes =
      static_cast<std::uint64_t>(recordsPerPage_) * static_cast<std::uint64_t>(std::max(table_.RecordSize, 1));
  // Pages of 334 records of 100 bytes take 33400 bytes; with 100200000 bytes available, a third of
  // that holds 1000 pages, enough for a whole table of up to 334000 records.
  const std::uint64_t fit = State().AvailableMemory() / 3 / pageBytes;
  slotLimit_ = static_cast<std::int32_t>(
      std::clamp<std::uint64_t>(fit, kMinPageSlots, std::numeric_limits<std::int32_t>::max()));
  wholeTable_ = std::int64_t{slotLimit_} * recordsPerPage_ >= table_.RecordCount;
}

void TdnRecordsArray::DropPage(std::int32_t slot) {
  TRecordsPage& page = PageAt(slot);
  // An unused page is skipped so that unusedPages_ does not count it twice.
  if (page.PageNo() < 0) return;
  const std::int32_t at = pageIndex_.IndexOfKey(page.PageNo());
  if (at >= 0) pageIndex_.DeleteAt(at);
  page.ResetPage(-1);
  ++unusedPages_;
  if (lastSlot_ == slot) lastSlot_ = -1;
}

std::int32_t TdnRecordsArray::GetPageToUse(std::int32_t pageNo) {
  clock_ = Now();
  std::int32_t chosen = -1;
  // An unused page first, then a new one while the budget allows, then the
  // least recently used unpinned page.
  for (std::int32_t slot = 0; unusedPages_ > 0 && slot < SlotCount(); ++slot) {
    if (PageAt(slot).PageNo() < 0 && PageAt(slot).LockCount() == 0) {
      chosen = slot;
      --unusedPages_;
      break;
    }
  }
  if (chosen < 0 && SlotCount() < slotLimit_) {
    pages_.push_back(std::make_unique<TRecordsPage>(recordsPerPage_, table_, log_));
    chosen = SlotCount() - 1;
  }
  if (chosen < 0) {
    for (std::int32_t slot = 0; slot < SlotCount(); ++slot) {
      const TRecordsPage& page = PageAt(slot);
      if (page.LockCount() > 0) continue;
      // The strict comparison leaves the lowest slot chosen when stamps are equal.
      if (chosen < 0 || page.UseStamp() < PageAt(chosen).UseStamp()) chosen = slot;
    }
  }
  if (chosen < 0) Raise("TdnRecordsArray.GetPageToUse - There are no free pages.");
  if (PageAt(chosen).PageNo() >= 0) {
    DropPage(chosen);
    --unusedPages_;  // in use again at once
  }
  // A stale entry of the same page number (never expected) must not survive.
  if (const std::int32_t old = FindPageSlot(pageNo); old >= 0) DropPage(old);
  // From here on the page can be found although it is still empty. LoadedSlot therefore fills it
  // or drops it again, while the append path wants it empty.
  pageIndex_.Add(pageNo, chosen);
  PageAt(chosen).ResetPage(pageNo);
  return chosen;
}

std::int32_t TdnRecordsArray::LoadedSlot(std::int32_t pageNo) {
  std::int32_t slot = CachedSlot(pageNo);
  if (slot >= 0) {
    // Pages whose numbers differ by a multiple of 1024 share a hint, such as 5 and 1029; the one
    // looked up last takes it.
    SlotHint(pageNo) = slot;
    return slot;
  }
  slot = GetPageToUse(pageNo);
  try {
    PageAt(slot).LoadPage(pageNo);
  } catch (...) {
    DropPage(slot);  // a half-read page must not be found later
    throw;
  }
  SlotHint(pageNo) = slot;
  return slot;
}

void TdnRecordsArray::EnsureLastPage() {
  if (lastSlot_ >= 0) return;
  const std::int32_t count = table_.RecordCount;
  if (count > 0) {
    lastSlot_ = LoadedSlot(PageOfRecord(count - 1));
  } else {
    lastSlot_ = FindPageSlot(0);
    // An empty table has no record to load, so page 0 is entered without reading the file.
    if (lastSlot_ < 0) lastSlot_ = GetPageToUse(0);
  }
}

// A record beyond the table's count is found only while its page still
// holds it (the last record during a delete).
std::uint8_t* TdnRecordsArray::LoadRecordBuffer(std::int32_t recNo) {
  // Integer division rounds toward zero, so record -1 would otherwise map to page 0 and load it
  // for nothing.
  if (recNo < 0) Raise("TRecordsPage.GetRecordPtr - Cannot find record");
  const std::int32_t slot = LoadedSlot(PageOfRecord(recNo));
  TRecordsPage& page = PageAt(slot);
  if (!page.ContainsRecord(recNo)) {
    // A page loaded past the table's end holds nothing worth a slot.
    if (page.RecCount() == 0 && slot != lastSlot_ && page.LockCount() == 0) DropPage(slot);
    Raise("TRecordsPage.GetRecordPtr - Cannot find record");
  }
  Touch(page);
  return page.GetRecordPtr(recNo);
}

// A slot holding a page number is that page's entry in the index, so the
// page's hint is checked before the index is searched.
std::int32_t TdnRecordsArray::CachedSlot(std::int32_t pageNo) const {
  const std::int32_t hint = SlotHint(pageNo);
  // Unused pages carry number -1, so a negative pageNo must not be compared with them.
  if (pageNo >= 0 && hint < SlotCount() && pages_[static_cast<std::size_t>(hint)]->PageNo() == pageNo) return hint;
  return FindPageSlot(pageNo);
}

void TdnRecordsArray::LockRecordPage(std::int32_t recNo) {
  // Called for its effect: it loads the page, or raises when the record does not exist, before
  // anything is pinned.
  GetRecordBuffer(recNo);
  const std::int32_t slot = CachedSlot(PageOfRecord(recNo));
  if (slot < 0) Raise("TdnRecordsArray.LockRecordPage - Page is already unloaded.");
  PageAt(slot).Lock();
}

void TdnRecordsArray::UnlockRecordPage(std::int32_t recNo) {
  const std::int32_t slot = recNo >= 0 ? CachedSlot(PageOfRecord(recNo)) : -1;
  STATION_ASSERT(slot < 0 || PageAt(slot).LockCount() > 0);  // C1
  if (slot < 0 || PageAt(slot).LockCount() <= 0) Raise("TdnRecordsArray.UnlockRecordPage - Page is already unloaded.");
  PageAt(slot).Unlock();
}

std::uint8_t* TdnRecordsArray::AppendRecord(const std::uint8_t* source) {
  EnsureLastPage();
  // With 334 records a page and 668 in the table, page 1 is full, so record 668 opens page 2. That
  // page is not read from the file, since the table does not count the record yet.
  if (PageAt(lastSlot_).RecCount() >= recordsPerPage_) {
    const std::int32_t next = PageAt(lastSlot_).PageNo() + 1;
    lastSlot_ = GetPageToUse(next);
  }
  TRecordsPage& page = PageAt(lastSlot_);
  Touch(page);
  return page.AppendRecord(source);
}

void TdnRecordsArray::DeleteRecord(std::int32_t recNo) {
  // Deleting record 10 of 700 arrives here with RecordCount 699: record 699 is copied over record
  // 10 and then leaves page 2.
  const std::int32_t last = table_.RecordCount;  // the record that leaves
  const std::int32_t lastPageSlot = CachedSlot(PageOfRecord(last));
  TRecordsPage* lastPage =
      lastPageSlot >= 0 && PageAt(lastPageSlot).ContainsRecord(last) ? &PageAt(lastPageSlot) : nullptr;
  if (recNo != last) {
    // When recNo's page is not cached nothing needs copying, because its next load reads the
    // record afresh.
    if (const std::int32_t slot = CachedSlot(PageOfRecord(recNo)); slot >= 0) {
      TRecordsPage& page = PageAt(slot);
      if (lastPage != nullptr) {
        std::memcpy(page.GetRecordPtr(recNo), lastPage->GetRecordPtr(last),
                    static_cast<std::size_t>(page.RecordSize()));
      } else {
        // Record `last` is not cached: its data is already logged as recNo.
        page.RefreshRecord(recNo);
      }
    }
  }
  if (lastPage != nullptr) {
    lastPage->DeleteLastRecord();
    // Page 0 stays cached even when empty, ready for the next append.
    if (lastPage->RecCount() == 0 && lastPage->PageNo() > 0) DropPage(lastPageSlot);
  }
  // Becomes -1 when the new last page is not cached; EnsureLastPage then loads it at the next
  // append.
  const std::int32_t newLast = last > 0 ? CachedSlot(PageOfRecord(last - 1)) : CachedSlot(0);
  lastSlot_ = newLast;
}

}  // namespace db

// Record changes of an open table (append, modify, delete) and the upkeep of
// its index orders.
//
// Records are numbered by their place in `.dat`; a delete moves the last
// record into the freed number. Each change keeps the orders it maintains
// sorted by the total key order (key fields, then the record id), placing
// the record with the stepping search over the cached records, and marks
// every other order as not built. Which orders are maintained: the caller's
// index always (when built), the others unless a small table is under a
// burst of changes (TTableIndexes::MaintainAllIndexes). A change reaches the
// cache and the orders first, then the write log (plain records; the log
// stores them encoded), then AutoSaveHeaders decides whether to write.
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "db/storage/table/data_manager.h"
#include "db/storage/arrays/engine_arrays.h"
#include "db/storage/engine_state.h"
#include "db/storage/index/key_compare.h"
#include "db/storage/format/le_codec.h"
#include "db/storage/table/record_cache.h"
#include "db/storage/table/write_log.h"
#include "rtl/exceptions.h"
#include "rtl/strutils.h"

namespace db {
namespace {

constexpr char kMissingRecord[] = "TUlvoDataManager.dnDeleteRecord - invalid record Number, recPos = ";
constexpr char kMissingLast[] = "TUlvoDataManager.dnDeleteRecord - invalid record Number, last = ";

std::int32_t RecordId(const std::uint8_t* record, const TRecordGeometry& geometry) {
  TLeReader in(std::span<const std::uint8_t>(record + geometry.RecordDataSize, 4));
  return in.I32();
}

// Counters wrap instead of overflowing.
std::int32_t Incremented(std::int32_t value) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(value) + 1u);
}

// An append or modify of this record: its id raises LastAutoInc, and the
// change is counted.
void CountChange(const std::uint8_t* record, const TRecordGeometry& geometry, TTableHeader& table) {
  const std::int32_t id = RecordId(record, geometry);
  if (id >= table.LastAutoInc) table.LastAutoInc = id;
  table.ChangeCounter = Incremented(table.ChangeCounter);
}

// Position in the first n entries of order where `key` belongs (or an entry
// equal to it under the total order).
std::int32_t PlaceInOrder(TdnRecordsArray& cache, const TIndexOrder& order, const TKeyComparator& compare,
                          const std::uint8_t* key, std::int32_t n) {
  return SteppingSearch(
      n, [&](std::int32_t i) { return compare.CompareWithId(key, cache.GetRecordBuffer(order.Item(i))); });
}

// Which orders a change keeps sorted. Above the small-table limit every
// order is built first; the burst rule is asked once. Orders not kept are
// marked not built.
std::vector<bool> OrdersToKeep(TTableIndexes& indexes, std::int32_t recordCount, std::int32_t indexNo) {
  if (recordCount > TTableIndexes::kSmallTableLimit) indexes.PrepareAllIndexes();
  const bool all = indexes.MaintainAllIndexes();
  std::vector<bool> kept(static_cast<std::size_t>(indexes.IndexCount()));
  for (std::int32_t i = 0; i < indexes.IndexCount(); ++i) {
    const bool keep = indexes.Built(i) && (i == indexNo || all);
    kept[static_cast<std::size_t>(i)] = keep;
    if (!keep) indexes.SetBuilt(i, false);
  }
  return kept;
}

}  // namespace

std::int32_t TUlvoDataManager::AppendRecord(const std::uint8_t* record, std::int32_t indexNo) {
  TDataManagerLock lock(*this);
  if (State().AppendRecordFault) State().AppendRecordFault();
  recordCache_->SetClock(State().MillisecondClock());
  const std::int32_t size = headers_.Geometry.RecordSize;
  // Own copy: the caller's buffer may be a cache page that a search reloads.
  std::vector<std::uint8_t> fresh(record, record + size);
  const std::vector<bool> kept = OrdersToKeep(indexes_, headers_.Table.RecordCount, indexNo);
  TTableHeader& table = headers_.Table;
  CountChange(fresh.data(), headers_.Geometry, table);

  const std::int32_t n = table.RecordCount;
  recordCache_->AppendRecord(fresh.data());
  table.RecordCount = n + 1;
  recordTable_.RecordCount = n + 1;

  std::int32_t result = 0;
  {
    // Until it is logged the new record exists only in its cache page, which
    // the searches must not drop.
    const TRecordPin pin = recordCache_->PinRecord(n);
    for (std::int32_t i = 0; i < indexes_.IndexCount(); ++i) {
      if (!kept[static_cast<std::size_t>(i)]) continue;
      TIndexOrder& order = indexes_.Order(i);
      const std::int32_t position = PlaceInOrder(*recordCache_, order, indexes_.Comparator(i), fresh.data(), n);
      order.Insert(position, n);
      if (i == indexNo) result = position;
    }
    writeLog_->AddEntry(kLogRecord, std::move(fresh), n, nullptr, 0);
  }
  AutoSaveHeaders();
  return result;
}

std::int32_t TUlvoDataManager::ModifyRecord(const std::uint8_t* record, std::int32_t indexNo, std::int32_t recNo) {
  TDataManagerLock lock(*this);
  recordCache_->SetClock(State().MillisecondClock());
  const std::int32_t size = headers_.Geometry.RecordSize;
  // Own copy: the caller's buffer may be a cache page that a search reloads.
  std::vector<std::uint8_t> fresh(record, record + size);
  const std::vector<bool> kept = OrdersToKeep(indexes_, headers_.Table.RecordCount, indexNo);
  TTableHeader& table = headers_.Table;
  CountChange(fresh.data(), headers_.Geometry, table);
  const std::int32_t n = table.RecordCount;

  std::int32_t result = 0;
  {
    TRecordPin old = recordCache_->PinRecord(recNo);
    for (std::int32_t i = 0; i < indexes_.IndexCount(); ++i) {
      if (!kept[static_cast<std::size_t>(i)]) continue;
      const TKeyComparator& compare = indexes_.Comparator(i);
      if (compare.CompareWithId(fresh.data(), old.Data()) == 0) {
        if (i == indexNo) result = FindRecordPosition(i, recNo, n);
        continue;
      }
      TIndexOrder& order = indexes_.Order(i);
      const std::int32_t from = FindRecordPosition(i, recNo, n);
      // The order still holds recNo with its old key here.
      const std::int32_t to = PlaceInOrder(*recordCache_, order, compare, fresh.data(), n);
      // An insertion point behind the entry means one place before it once
      // the entry has left.
      if (to != from && to != from + 1) order.MoveItem(from, to > from ? to - 1 : to);
      if (i == indexNo) result = to;
    }
    std::memcpy(old.Data(), fresh.data(), static_cast<std::size_t>(size));
    writeLog_->AddEntry(kLogRecord, std::move(fresh), recNo, nullptr, 0);
  }
  AutoSaveHeaders();
  return result;
}

std::int32_t TUlvoDataManager::dnDeleteRecord(std::int32_t indexNo, std::int32_t recNo) {
  TDataManagerLock lock(*this);
  TTableHeader& table = headers_.Table;
  const std::int32_t n = table.RecordCount;
  const std::int32_t last = n - 1;
  // A number outside the table would drop the last record instead.
  if (recNo < 0 || recNo > last) throw rtl::Exception(kMissingRecord + rtl::IntToStr(recNo));
  recordCache_->SetClock(State().MillisecondClock());
  const std::vector<bool> kept = OrdersToKeep(indexes_, n, indexNo);
  table.ChangeCounter = Incremented(table.ChangeCounter);

  // Every position is found before any order changes, so a missing record
  // raises with the orders untouched.
  struct TOrderEdit {
    std::int32_t Index, Removed, LastAt;
  };
  std::vector<TOrderEdit> edits;
  for (std::int32_t i = 0; i < indexes_.IndexCount(); ++i) {
    if (!kept[static_cast<std::size_t>(i)]) continue;
    const std::int32_t removed = FindRecordPosition(i, recNo, n);
    if (removed < 0) throw rtl::Exception(kMissingRecord + rtl::IntToStr(recNo));
    std::int32_t lastAt = 0;
    if (recNo < last) {
      lastAt = FindRecordPosition(i, last, n);
      if (lastAt < 0) throw rtl::Exception(kMissingLast + rtl::IntToStr(last));
    }
    edits.push_back({i, removed, lastAt});
  }
  // Record `last` cannot be read once the count is lowered.
  std::vector<std::uint8_t> lastCopy;
  if (recNo < last) {
    const std::uint8_t* p = recordCache_->GetRecordBuffer(last);
    lastCopy.assign(p, p + headers_.Geometry.RecordSize);
  }

  std::int32_t result = 0;
  for (const TOrderEdit& e : edits) {
    TIndexOrder& order = indexes_.Order(e.Index);
    if (recNo < last) order.SetItem(e.LastAt, recNo);  // the last record takes number recNo
    order.Delete(e.Removed);
    if (e.Index == indexNo) result = e.LastAt;
  }
  table.RecordCount = last;
  recordTable_.RecordCount = last;
  if (recNo < last) writeLog_->AddEntry(kLogRecord, std::move(lastCopy), recNo, nullptr, 0);
  recordCache_->DeleteRecord(recNo);
  AutoSaveHeaders();
  return result;
}

std::int32_t TUlvoDataManager::FindRecordPosition(std::int32_t indexNo, std::int32_t recNo, std::int32_t count) {
  TDataManagerLock lock(*this);
  if (count == -1) count = headers_.Table.RecordCount;
  const TIndexOrder& order = indexes_.Order(indexNo);
  const TRecordPin key = recordCache_->PinRecord(recNo);
  const std::int32_t p = PlaceInOrder(*recordCache_, order, indexes_.Comparator(indexNo), key.Data(), count);
  if (p < count && order.Item(p) == recNo) return p;
  // Equal keys (duplicate ids): search outwards, the entry before first.
  const std::int64_t at = p;
  for (std::int64_t d = 1; at - d >= 0 || at + d < count; ++d) {
    if (at - d >= 0 && order.Item(static_cast<std::int32_t>(at - d)) == recNo) return static_cast<std::int32_t>(at - d);
    if (at + d < count && order.Item(static_cast<std::int32_t>(at + d)) == recNo) {
      return static_cast<std::int32_t>(at + d);
    }
  }
  return -1;
}

}  // namespace db

// The visible-record list of TUlvoDataset: RebuildRecordList applies the
// dataset's restrictions in a fixed order — filter (a match set from the
// compiled Filter text), key range (two binary searches in the current
// index's order), SQL filter (per record), DISTINCT (first of each group in
// the DISTINCT index), row limit — and walks the current index's order once
// to collect what passes. The master range of a detail (a compiled
// condition like the filter) comes first and is intersected with the filter.
// When few records match and no key range applies, the matches are sorted
// by the comparator that orders the index instead of walking every position.
// An SQL filter that names "column = constant" conjuncts is evaluated only
// on the key range of the index led by most of those columns (a superset of
// the records it can accept), so the list equals a full pass's; when nothing
// else restricts the list, only those candidates are touched (no pass over
// the table). An unrestricted list is not copied from the index order until
// it is first used, so a statement that restricts its base table right
// after opening it never pays for the copy.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numeric>
#include <span>
#include <vector>

#include "db/access/engine_routines.h"
#include "db/access/session.h"
#include "db/access/ulvo_dataset.h"
#include "db/storage/table/data_manager.h"
#include "db/storage/arrays/engine_arrays.h"
#include "db/storage/index/key_compare.h"
#include "db/storage/table/record_cache.h"
#include "db/storage/values/tbl_exception.h"
#include "rtl/exceptions.h"
#include "rtl/station_assert.h"
#include "rtl/strutils.h"

namespace db {

namespace {

// At most this share of the table is sorted rather than found by a walk
// over the whole index order (a sort of n records costs n log n key
// comparisons, a walk one byte test per record of the table).
constexpr std::int32_t kSortedMatchShare = 256;

// Sorts records into the order of index indexNo. Every index order is
// sorted by its comparator over the key and then the record id, a total
// order, so sorting by it gives the order's own sequence.
void SortInIndexOrder(TUlvoDataManager& dm, std::int32_t indexNo, std::vector<std::int32_t>& records) {
  if (records.size() < 2) return;
  // Compared on copies: a cache page may be dropped while others are read.
  const auto size = static_cast<std::size_t>(dm.Geometry().RecordSize);
  std::vector<std::uint8_t> copies(records.size() * size);
  for (std::size_t i = 0; i < records.size(); ++i) {
    const TRecordPin pin = dm.RecordCache().PinRecord(records[i]);
    std::memcpy(copies.data() + i * size, pin.Data(), size);
  }
  std::vector<std::size_t> sequence(records.size());
  std::iota(sequence.begin(), sequence.end(), std::size_t{0});
  const TKeyComparator& compare = dm.Indexes().Comparator(indexNo);
  std::sort(sequence.begin(), sequence.end(), [&](std::size_t a, std::size_t b) {
    return compare.CompareWithId(copies.data() + a * size, copies.data() + b * size) < 0;
  });
  std::vector<std::int32_t> sorted;
  sorted.reserve(records.size());
  for (const std::size_t i : sequence) sorted.push_back(records[i]);
  records.swap(sorted);
}

// The records set in matches, in the order of index indexNo, when they are
// at most total / kSortedMatchShare (false otherwise).
bool FewMatchesInIndexOrder(TUlvoDataManager& dm, TBitsArray& matches, std::int32_t total, std::int32_t indexNo,
                            std::vector<std::int32_t>& records) {
  const std::int32_t limit = total / kSortedMatchShare;
  records.clear();
  const std::uint8_t* bytes = matches.Data();
  std::int32_t rec = 0;
  while (rec < total) {
    // Eight records at a time while none of them matches.
    std::uint64_t eight = 0;
    if (total - rec >= 8 && (std::memcpy(&eight, bytes + rec, 8), eight == 0)) {
      rec += 8;
      continue;
    }
    if (bytes[rec] != 0) {
      if (static_cast<std::int32_t>(records.size()) >= limit) return false;
      records.push_back(rec);
    }
    ++rec;
  }
  SortInIndexOrder(dm, indexNo, records);
  return true;
}

template <class T>
T LoadAs(const unsigned char* p) {
  T v{};
  std::memcpy(&v, p, sizeof v);
  return v;
}

template <class T>
void StoreAs(std::uint8_t* p, T v) {
  std::memcpy(p, &v, sizeof v);
}

// The value of an integer-typed constant.
bool ConstantInteger(const TTypedValue& c, std::int64_t& out) {
  switch (c.FieldType) {
    case ftSmallint: out = c.Size >= 2 ? LoadAs<std::int16_t>(c.Data) : 0; return c.Size >= 2;
    case ftWord: out = c.Size >= 2 ? LoadAs<std::uint16_t>(c.Data) : 0; return c.Size >= 2;
    case ftInteger:
    case ftAutoInc: out = c.Size >= 4 ? LoadAs<std::int32_t>(c.Data) : 0; return c.Size >= 4;
    case ftLargeint: out = c.Size >= 8 ? LoadAs<std::int64_t>(c.Data) : 0; return c.Size >= 8;
    default: return false;
  }
}

// 2^53: integers up to this size convert to a double and back unchanged.
constexpr std::int64_t kExactDoubleInteger = std::int64_t{1} << 53;

// Writes a non-null constant at dest in the stored form of a column of that
// type and stored size; false when the column cannot hold it exactly or its
// index comparison does not tell values apart (the conjunct then narrows
// nothing). The String and WideString empty text stands for null in the
// table and is not used either.
bool StoreConstant(TFieldType column, std::int32_t storedSize, const TTypedValue& c, std::uint8_t* dest) {
  if (c.Data == nullptr) return false;
  const std::span<const unsigned char> bytes(c.Data, static_cast<std::size_t>(std::max(c.Size, 0)));
  std::int64_t whole = 0;
  bool isWhole = ConstantInteger(c, whole);
  const bool isFloat = (c.FieldType == ftFloat || c.FieldType == ftCurrency) && c.Size >= 8;
  if (isFloat) {
    const double d = LoadAs<double>(c.Data);
    // A whole double of the int64 range: the comparison before the cast keeps it defined.
    if (d == std::trunc(d) && d >= -9.2e18 && d <= 9.2e18) {
      whole = static_cast<std::int64_t>(d);
      isWhole = true;
    }
  }
  const auto storeWhole = [&](std::int64_t low, std::int64_t high, auto type) {
    if (!isWhole || whole < low || whole > high) return false;
    StoreAs(dest, static_cast<decltype(type)>(whole));
    return true;
  };
  switch (column) {
    case ftString: {
      if (c.FieldType != ftString) return false;
      const std::int32_t length = BufferTextLength(bytes, false);
      if (length == 0 || length > storedSize - 1) return false;
      std::memcpy(dest, c.Data, static_cast<std::size_t>(length));
      dest[length] = 0;
      return true;
    }
    case ftWideString: {
      if (c.FieldType != ftWideString) return false;
      const std::int32_t length = BufferTextLength(bytes, true);
      if (length == 0 || length * 2 > storedSize - 2) return false;
      std::memcpy(dest, c.Data, static_cast<std::size_t>(length) * 2);
      dest[length * 2] = dest[length * 2 + 1] = 0;
      return true;
    }
    case ftSmallint: return storeWhole(INT16_MIN, INT16_MAX, std::int16_t{});
    case ftWord: return storeWhole(0, UINT16_MAX, std::uint16_t{});
    case ftInteger: return storeWhole(INT32_MIN, INT32_MAX, std::int32_t{});
    case ftLargeint: return storeWhole(INT64_MIN, INT64_MAX, std::int64_t{});
    case ftFloat:
    case ftCurrency:
      if (isFloat) {
        const double d = LoadAs<double>(c.Data);
        if (std::isnan(d)) return false;
        StoreAs(dest, d);
        return true;
      }
      if (!isWhole || whole < -kExactDoubleInteger || whole > kExactDoubleInteger) return false;
      StoreAs(dest, static_cast<double>(whole));
      return true;
    case ftBoolean:
      if (c.FieldType != ftBoolean || c.Size < 1) return false;
      StoreAs(dest, static_cast<std::int16_t>(c.Data[0] != 0 ? 1 : 0));
      return true;
    case ftDate:
    case ftTime:
      if (c.FieldType != column || c.Size < 4) return false;
      std::memcpy(dest, c.Data, 4);
      return true;
    case ftDateTime:
      if (c.FieldType != ftDateTime || c.Size < 8 || std::isnan(LoadAs<double>(c.Data))) return false;
      std::memcpy(dest, c.Data, 8);
      return true;
    default: return false;
  }
}

}  // namespace

bool TUlvoDataset::SqlFilterCandidates(std::vector<std::int32_t>& candidates, std::int32_t& orderedBy) {
  TUlvoDataManager& dm = *dataManager_;
  const std::vector<TColumnEquality> equalities = sqlFilter_->Equalities(*this);
  if (equalities.empty()) return false;
  const TRecordGeometry& geometry = dm.Geometry();
  const std::int32_t fieldCount = dm.TableHeader().FieldCount;
  // The key: one record holding each usable constant in its column.
  std::vector<std::uint8_t> key(static_cast<std::size_t>(geometry.RecordSize), 0);
  std::vector<bool> usable(static_cast<std::size_t>(fieldCount) + 1, false);  // last: the record id
  for (const TColumnEquality& e : equalities) {
    if (e.FieldNo < -1 || e.FieldNo >= fieldCount) continue;
    if (e.Value.IsNull) {
      // Never holds: no record is a candidate.
      candidates.clear();
      return true;
    }
    const std::size_t slot = e.FieldNo < 0 ? static_cast<std::size_t>(fieldCount) : static_cast<std::size_t>(e.FieldNo);
    if (usable[slot]) continue;
    const bool stored =
        e.FieldNo < 0
            ? StoreConstant(ftInteger, 4, e.Value, key.data() + geometry.RecordDataSize)
            : StoreConstant(dm.FieldHeaders()[slot].FieldType, dm.FieldHeaders()[slot].Size, e.Value,
                            key.data() + geometry.FieldOffsets[slot]);
    usable[slot] = stored;
  }
  // The index led by the most of those columns.
  std::int32_t best = -1, bestCount = 0;
  for (std::int32_t i = 0; i < dm.Indexes().IndexCount(); ++i) {
    const std::vector<std::int32_t>& fields = dm.Indexes().Header(i).Fields;
    std::int32_t n = 0;
    while (n < static_cast<std::int32_t>(fields.size())) {
      const std::int32_t f = fields[static_cast<std::size_t>(n)];
      if (f < -1 || f >= fieldCount || !usable[f < 0 ? static_cast<std::size_t>(fieldCount) : static_cast<std::size_t>(f)])
        break;
      ++n;
    }
    if (n > bestCount) {
      best = i;
      bestCount = n;
    }
  }
  if (best < 0) return false;
  orderedBy = best;
  // Its key range: a case-insensitive index field widens it, never narrows it.
  candidates.clear();
  const std::int32_t a = SearchIndexOrder(key.data(), best, bestCount, false, true);
  if (a < 0) return true;
  const std::int32_t b = SearchIndexOrder(key.data(), best, bestCount, true, true);
  TIndexOrder::TCursor cursor = dm.Indexes().Order(best).CursorAt(a);
  for (std::int32_t k = a; k <= b && !cursor.AtEnd(); ++k, cursor.Next()) candidates.push_back(cursor.Value());
  return true;
}

// The open table's field numbers and record count for a search parser; a
// look-up without a table raises the "no table was opened." text of the
// parser's user.
class TUlvoDataset::TSearchTableLink : public ISearchTable {
 public:
  TSearchTableLink(const TUlvoDataset& dataset, const char* routine) : dataset_(dataset), routine_(routine) {}
  std::int32_t InternalGetFieldNo(std::string_view name, bool raiseIfMissing) const override {
    if (dataset_.dataManager_ == nullptr)
      throw rtl::Exception(std::string("Error in TUlvoDataSet.") + routine_ + " - no table was opened.");
    return dataset_.dataManager_->InternalGetFieldNo(name, raiseIfMissing);
  }
  std::int32_t RecordCount() const override {
    return dataset_.dataManager_ != nullptr ? dataset_.dataManager_->TableHeader().RecordCount : 0;
  }

 private:
  const TUlvoDataset& dataset_;
  const char* routine_;
};

std::unique_ptr<ISearchTable> TUlvoDataset::MakeSearchTable(const char* routine) const {
  return std::make_unique<TSearchTableLink>(*this, routine);
}

TSearchParser& TUlvoDataset::FilterParser() {
  if (!filterParser_) {
    searchTable_ = MakeSearchTable("Filter");
    filterParser_ = std::make_unique<TSearchParser>(*this, *searchTable_);
  }
  return *filterParser_;
}

TSearchParser& TUlvoDataset::RangeParser() {
  if (!rangeParser_) {
    rangeTable_ = MakeSearchTable("Filter");
    rangeParser_ = std::make_unique<TSearchParser>(*this, *rangeTable_);
    rangeParser_->SetOptions(kSearchNoPartialCompare);
  }
  return *rangeParser_;
}

bool TUlvoDataset::SqlFilterAccepts(std::int32_t nativeError) {
  const TTypedValue value = sqlFilter_->GetValue(*this);
  if (value.FieldType != ftBoolean)
    throw UTblException(nativeError, Name(), {static_cast<std::int32_t>(value.FieldType)});
  return !value.IsNull && AsBoolean(value);
}

std::uint8_t TUlvoDataset::FilterOptionsByte() const {
  std::uint8_t options = 0;
  if (FilterOptions.Contains(ds::foCaseInsensitive)) options |= kSearchCaseInsensitive;
  if (FilterOptions.Contains(ds::foNoPartialCompare)) options |= kSearchNoPartialCompare;
  return options;
}

void TUlvoDataset::SetFiltered(bool value) {
  TSessionLock lock(GetSession());
  ds::TDataSet::SetFiltered(value);
  if (!Active()) return;
  if (value) {
    TSearchParser& parser = FilterParser();
    parser.SetOptions(FilterOptionsByte());
    parser.Prepare(Filter());
  }
  RebuildRecordList();
  First();
}

void TUlvoDataset::SetDatasetRecordList(const std::vector<std::int32_t>& records) {
  TSessionLock lock(GetSession());
  visibleRecords_ = records;
  listDeferred_ = false;
}

void TUlvoDataset::MaterializeRecordList() const {
  listDeferred_ = false;
  visibleRecords_.clear();
  if (dataManager_ == nullptr) return;
  visibleRecords_ = dataManager_->Indexes().Order(deferredIndex_).ToVector();
  const std::int32_t total = dataManager_->TableHeader().RecordCount;
  if (static_cast<std::int32_t>(visibleRecords_.size()) > total) visibleRecords_.resize(static_cast<std::size_t>(total));
}

std::int32_t TUlvoDataset::VisibleCount() const {
  if (listDeferred_ && dataManager_ != nullptr) {
    return std::min(dataManager_->Indexes().Order(deferredIndex_).Count(), dataManager_->TableHeader().RecordCount);
  }
  return static_cast<std::int32_t>(visibleRecords_.size());
}

std::int32_t TUlvoDataset::DeferredAt(std::int32_t position) const {
  return dataManager_->Indexes().Order(deferredIndex_).Item(position);
}

const std::vector<std::int32_t>& TUlvoDataset::VisibleRecords() const {
  if (listDeferred_) MaterializeRecordList();
  return visibleRecords_;
}

std::int32_t TUlvoDataset::PhysRecNoAt(std::int32_t position) {
  TSessionLock lock(GetSession());
  RefreshIfChanged();
  if (!listBuilt_) RebuildRecordList();
  if (position < 0 || position >= VisibleCount()) {
    throw rtl::Exception("TUlvoDataSet.PhysRecNoAt - invalid position " + std::to_string(position) + ".");
  }
  return VisibleAt(position);
}

void TUlvoDataset::KeyRangeBounds(std::int32_t& first, std::int32_t& last) {
  STATION_ASSERT(SessionLockHeld());  // L2
  if (keyBuffers_.size() < 3) return;
  TKeyBuffer& start = keyBuffers_[1];
  TKeyBuffer& end = keyBuffers_[2];
  const std::uint8_t* s = start.Record.data();
  const std::uint8_t* e = end.Record.data();
  // Nearest mode: an equal position or the insertion point (the last
  // position when the key is after every record); -1 on an empty table.
  std::int32_t a = SearchIndexOrder(s, currentIndex_, start.FieldCount, start.Exclusive != 0, false);
  std::int32_t b = SearchIndexOrder(e, currentIndex_, end.FieldCount, true, false);
  if (a < 0 || b < 0) {
    first = 0;
    last = -1;
    return;
  }
  const std::int32_t ca = CompareWithIndexEntry(s, currentIndex_, start.FieldCount, a);
  if (start.Exclusive != 0 ? ca >= 0 : ca > 0) ++a;
  const std::int32_t cb = CompareWithIndexEntry(e, currentIndex_, end.FieldCount, b);
  if (end.Exclusive != 0 ? cb <= 0 : cb < 0) --b;
  first = a;
  last = b;
}

void TUlvoDataset::RebuildFromCandidates(const std::vector<std::int32_t>& candidates, std::int32_t orderedBy,
                                         std::int32_t remembered) {
  TUlvoDataManager& dm = *dataManager_;
  const std::int32_t total = dm.TableHeader().RecordCount;
  std::vector<std::int32_t> passed;
  for (const std::int32_t rec : candidates) {
    if (rec < 0 || rec >= total) continue;
    evaluatingRecNo_ = rec;
    if (SqlFilterAccepts(54)) passed.push_back(rec);
  }
  // The condition may have run a sub-query that added an index: the orders
  // are looked up only now.
  PrepareIndex(currentIndex_);
  if (orderedBy != currentIndex_) SortInIndexOrder(dm, currentIndex_, passed);
  TakeVisible(passed, remembered);
}

void TUlvoDataset::TakeVisible(const std::vector<std::int32_t>& matches, std::int32_t remembered) {
  // The row limit counts the matches in index order.
  std::int32_t matched = 0;
  bool rememberedMatched = false;
  for (const std::int32_t rec : matches) {
    rememberedMatched = rememberedMatched || rec == remembered;
    ++matched;
    if (firstRow_ >= 0 && matched < firstRow_) continue;
    if (maxRows_ >= 0 && static_cast<std::int32_t>(visibleRecords_.size()) >= maxRows_) continue;
    visibleRecords_.push_back(rec);
  }
  // Set before the position search, which would otherwise rebuild again.
  changeStamp_ = dataManager_->TableHeader().ChangeCounter;
  if (remembered >= 0 && rememberedMatched) currentPos_ = PhysRecNoToPosition(remembered);
}

void TUlvoDataset::RebuildRecordList() {
  TSessionLock lock(GetSession());
  if (!tableOpen_ || recordListUpdateCount_ > 0 || dataManager_ == nullptr) return;
  ++rebuildCount_;
  TUlvoDataManager& dm = *dataManager_;
  const std::int32_t remembered =
      currentPos_ >= 0 && currentPos_ < VisibleCount() ? VisibleAt(currentPos_) : -1;
  visibleRecords_.clear();
  listDeferred_ = false;
  listBuilt_ = true;
  currentPos_ = -1;
  const std::int32_t total = dm.TableHeader().RecordCount;

  // Nothing restricts the list: it is the current index's order as it
  // stands, copied when first used.
  const bool masterActive = IsMasterLinkActive();
  const bool filterActive = IsFilterActive();
  if (!masterActive && !filterActive && sqlFilter_ == nullptr && distinctFields_.empty() && !rangeActive_ &&
      firstRow_ < 0 && maxRows_ < 0) {
    PrepareIndex(currentIndex_);
    listDeferred_ = true;
    deferredIndex_ = currentIndex_;
    changeStamp_ = dm.TableHeader().ChangeCounter;
    if (remembered >= 0 && remembered < total) currentPos_ = PhysRecNoToPosition(remembered);
    return;
  }

  // Only the master range (and a row limit): its key range in the current
  // index is the list.
  bool masterPrepared = false;
  if (masterActive && !filterActive && sqlFilter_ == nullptr && distinctFields_.empty() && !rangeActive_) {
    PrepareMasterRange(masterLink_->Fields());
    masterPrepared = true;
    const TSearchParser& parser = RangeParser();
    std::vector<std::int32_t> matches;
    if (EqualitiesKeyRange(parser.Operations(), parser.CompiledCount(), parser.Options(), currentIndex_, matches)) {
      PrepareIndex(currentIndex_);
      TakeVisible(matches, remembered);
      return;
    }
  }

  // The filter's field reads copy the stored record (EvaluatedRecord);
  // a copy from an earlier rebuild may be stale.
  struct TEvaluating {
    std::int32_t& slot;
    std::int32_t& copied;
    ~TEvaluating() { slot = copied = -1; }
  };
  std::vector<std::int32_t> candidates;
  std::int32_t orderedBy = -1;
  bool haveCandidates = false;
  if (sqlFilter_ != nullptr && !masterActive && !filterActive && distinctFields_.empty() && !rangeActive_) {
    // Only an SQL filter (and a row limit): when an index serves it, its
    // candidates alone are read.
    evaluatedRecNo_ = -1;
    const TEvaluating evaluating{evaluatingRecNo_, evaluatedRecNo_};
    PrepareIndex(currentIndex_);
    haveCandidates = SqlFilterCandidates(candidates, orderedBy);
    if (haveCandidates) {
      RebuildFromCandidates(candidates, orderedBy, remembered);
      return;
    }
  }

  // The match set: the master range's result (compiled from the master's
  // current values) intersected with the filter's, one of them, or every record.
  TBitsArray everyRecord(0);
  TBitsArray* matches = nullptr;
  if (masterActive) {
    if (!masterPrepared) PrepareMasterRange(masterLink_->Fields());
    matches = &RangeParser().Parse();
    if (matches->Size() < total) matches->SetSize(total);
  }
  if (filterActive) {
    TSearchParser& parser = FilterParser();
    if (parser.Text() != Filter() || parser.CompiledCount() == 0) {
      parser.SetOptions(FilterOptionsByte());
      parser.Prepare(Filter());
    }
    TBitsArray& filtered = parser.Parse();
    if (filtered.Size() < total) filtered.SetSize(total);
    if (matches != nullptr) {
      matches->AndWith(filtered);
    } else {
      matches = &filtered;
    }
  } else if (matches == nullptr) {
    everyRecord.SetSize(total);
    std::fill_n(everyRecord.Data(), total, std::uint8_t{1});
    matches = &everyRecord;
  }
  TBitsArray& m = *matches;

  // Index orders are looked up where used: a temporary DISTINCT index
  // grows the table's list of orders.
  PrepareIndex(currentIndex_);
  std::int32_t first = 0, last = total - 1;
  if (rangeActive_) KeyRangeBounds(first, last);

  if (sqlFilter_ != nullptr) {
    evaluatedRecNo_ = -1;
    const TEvaluating evaluating{evaluatingRecNo_, evaluatedRecNo_};
    if (haveCandidates || SqlFilterCandidates(candidates, orderedBy)) {
      // Only candidates can pass; the condition runs on those the match set
      // kept and, unless DISTINCT still compares records outside it, the
      // key range kept.
      std::vector<std::uint8_t> inRange;
      if (rangeActive_ && distinctFields_.empty()) {
        inRange.assign(static_cast<std::size_t>(total), 0);
        TIndexOrder::TCursor cursor = dm.Indexes().Order(currentIndex_).CursorAt(std::max(first, 0));
        for (std::int32_t k = std::max(first, 0); k <= last && !cursor.AtEnd(); ++k, cursor.Next())
          inRange[static_cast<std::size_t>(cursor.Value())] = 1;
      }
      std::vector<std::int32_t> passed;
      for (const std::int32_t rec : candidates) {
        if (rec < 0 || rec >= total || m.GetValue(rec) == 0) continue;
        if (!inRange.empty() && inRange[static_cast<std::size_t>(rec)] == 0) continue;
        evaluatingRecNo_ = rec;
        if (SqlFilterAccepts(54)) passed.push_back(rec);
      }
      std::fill_n(m.Data(), total, std::uint8_t{0});
      for (const std::int32_t rec : passed) m.SetValue(rec, 1);
    } else {
      // A copy of the order: the condition may run a sub-query that adds an
      // index to this table, which moves the table's orders.
      const std::vector<std::int32_t> order = dm.Indexes().Order(currentIndex_).ToVector();
      for (std::int32_t k = 0; k < total && static_cast<std::size_t>(k) < order.size(); ++k) {
        const std::int32_t rec = order[static_cast<std::size_t>(k)];
        evaluatingRecNo_ = rec;
        if (!SqlFilterAccepts(54)) m.SetValue(rec, 0);
      }
    }
  }

  if (!distinctFields_.empty()) {
    std::int32_t index = FindIndexDefByFields(IndexDefs(), distinctFields_, "", "");
    if (index < 0) {
      std::string name;
      CreateTemporaryIndex(distinctFields_, "", name, "");
      FillIndexDefs();
      index = FindIndexDefByFields(IndexDefs(), distinctFields_, "", "");
    }
    if (index < 0) throw UTblException(32, Name(), {tableName_, distinctFields_});
    distinctIndex_ = index;
    PrepareIndex(index);
    const TIndexOrder& distinctOrder = dm.Indexes().Order(index);
    const auto fieldCount = static_cast<std::int32_t>(dm.Indexes().Header(index).Fields.size());
    std::int32_t kept = -1;
    for (std::int32_t k = 0; k < total; ++k) {
      const std::int32_t rec = distinctOrder.Item(k);
      if (m.GetValue(rec) == 0) continue;
      if (kept >= 0) {
        const TRecordPin a = dm.RecordCache().PinRecord(kept);
        const TRecordPin b = dm.RecordCache().PinRecord(rec);
        if (CompareKeys(a.Data(), b.Data(), fieldCount, index) == 0) {
          m.SetValue(rec, 0);
          continue;
        }
      }
      kept = rec;
    }
  }

  PrepareIndex(currentIndex_);
  // The row limit counts the matches in index order.
  std::int32_t matched = 0;
  const auto take = [&](std::int32_t rec) {
    ++matched;
    if (firstRow_ >= 0 && matched < firstRow_) return true;
    if (maxRows_ >= 0 && static_cast<std::int32_t>(visibleRecords_.size()) >= maxRows_) return false;
    visibleRecords_.push_back(rec);
    return true;
  };
  std::vector<std::int32_t> few;
  if (!rangeActive_ && FewMatchesInIndexOrder(dm, m, total, currentIndex_, few)) {
    for (const std::int32_t rec : few) {
      if (!take(rec)) break;
    }
  } else {
    // The order is walked by a cursor: a position search per step would
    // cost more than the rest of the walk.
    TIndexOrder::TCursor cursor = dm.Indexes().Order(currentIndex_).CursorAt(0);
    visibleRecords_.reserve(static_cast<std::size_t>(total));
    for (std::int32_t k = 0; k < total && !cursor.AtEnd(); ++k, cursor.Next()) {
      const std::int32_t rec = cursor.Value();
      if (k < first || k > last) {
        m.SetValue(rec, 0);
        continue;
      }
      if (m.GetValue(rec) != 0 && !take(rec)) break;
    }
  }
  // Set before the position search, which would otherwise rebuild again.
  changeStamp_ = dm.TableHeader().ChangeCounter;
  if (remembered >= 0 && remembered < total && m.GetValue(remembered) != 0) {
    currentPos_ = PhysRecNoToPosition(remembered);
  }
}

}  // namespace db

// Record order of TUlvoDataset: key comparison under an index, the searches
// over an index's record order and over VisibleRecords, turning a physical
// record number into a position, and fetching records for the framework.
//
// Comparison is the storage's index comparison (key_compare.h) on the first
// n fields, so every search agrees with the orders the storage keeps. The
// positioning searches differ only in what is equal: Date and DateTime
// values less than 1e-8 day apart. One lower-bound binary search serves all
// searches: it gives the first equal position or the insertion point.
// The visible-record list (record_list.cpp) builds on these searches; this
// file calls nothing of that one.
#include <cmath>
#include <cstring>
#include <optional>

#include "db/access/session.h"
#include "db/access/ulvo_dataset.h"
#include "db/storage/table/data_manager.h"
#include "db/storage/index/key_compare.h"
#include "db/storage/table/record_cache.h"
#include "rtl/exceptions.h"

namespace db {

namespace {

// 1e-8 day in the stored DateTime unit (milliseconds).
constexpr double kDateTimeTolerance = 1e-8 * 86400000.0;

std::int32_t Sign(int r) { return r < 0 ? -1 : (r > 0 ? 1 : 0); }

// First position in 0 .. count whose record the key is not after (compareAt
// gives the key against the record at a position): an equal position or the
// insertion point.
template <class CompareAt>
std::int32_t LowerBound(std::int32_t count, CompareAt compareAt) {
  std::int32_t lo = 0, hi = count;
  while (lo < hi) {
    const std::int32_t mid = lo + (hi - lo) / 2;
    if (compareAt(mid) > 0) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  return lo;
}

// First position whose record the key is before: one past the last equal.
template <class CompareAt>
std::int32_t UpperBound(std::int32_t count, CompareAt compareAt) {
  std::int32_t lo = 0, hi = count;
  while (lo < hi) {
    const std::int32_t mid = lo + (hi - lo) / 2;
    if (compareAt(mid) >= 0) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  return lo;
}

bool OrderFlagBit(const std::vector<std::uint8_t>& flags, std::size_t i) {
  return i / 8 < flags.size() && (flags[i / 8] >> (i % 8) & 1) != 0;
}

// The positioning searches' comparison over every field of an index: the
// storage's order, with DateTime values closer than the tolerance equal.
class TTolerantCompare {
 public:
  TTolerantCompare(TUlvoDataManager& dm, std::int32_t indexNo) : whole_(&dm.Indexes().Comparator(indexNo)) {
    for (const TKeyPart& part : whole_->Parts()) hasDateTime_ = hasDateTime_ || (!part.IsRecordId && part.Type == ftDateTime);
    if (!hasDateTime_) return;
    const IndexHeaderType& index = dm.Indexes().Header(indexNo);
    for (std::size_t i = 0; i < index.Fields.size(); ++i) {
      IndexHeaderType one;
      one.Name = index.Name;
      one.Fields = {index.Fields[i]};
      one.AscendingFlags = {static_cast<std::uint8_t>(OrderFlagBit(index.AscendingFlags, i) ? 1 : 0)};
      one.CaseFlags = {static_cast<std::uint8_t>(OrderFlagBit(index.CaseFlags, i) ? 1 : 0)};
      one.CaseInsensitiveAll = index.CaseInsensitiveAll;
      one.DescendingAll = index.DescendingAll;
      single_.push_back(TKeyComparator::ForRecords(one, dm.FieldHeaders(), dm.Geometry()));
    }
  }

  std::int32_t operator()(const std::uint8_t* a, const std::uint8_t* b) const {
    if (!hasDateTime_) return Sign(whole_->Compare(a, b, whole_->KeyFieldCount()));
    for (std::size_t i = 0; i < single_.size(); ++i) {
      const TKeyPart& part = whole_->Parts()[i];
      if (!part.IsRecordId && part.Type == ftDateTime && !IsNull(part, a) && !IsNull(part, b)) {
        double da = 0, db = 0;
        std::memcpy(&da, a + part.Offset, 8);
        std::memcpy(&db, b + part.Offset, 8);
        if (std::fabs(da - db) < kDateTimeTolerance) continue;
      }
      if (const int r = single_[i].Compare(a, b, 1); r != 0) return Sign(r);
    }
    return 0;
  }

 private:
  static bool IsNull(const TKeyPart& part, const std::uint8_t* record) {
    return part.NullOffset >= 0 && (record[part.NullOffset] & part.NullMask) != 0;
  }

  const TKeyComparator* whole_;
  bool hasDateTime_ = false;
  std::vector<TKeyComparator> single_;
};

}  // namespace

// --- Key comparison -----------------------------------------------------------

std::int32_t TUlvoDataset::CompareKeys(const std::uint8_t* a, const std::uint8_t* b, std::int32_t n,
                                       std::int32_t indexNo) {
  return Sign(dataManager_->Indexes().Comparator(indexNo).Compare(a, b, n));
}

std::int32_t TUlvoDataset::CompareWithIndexEntry(const std::uint8_t* key, std::int32_t indexNo, std::int32_t n,
                                                 std::int32_t position) {
  TUlvoDataManager& dm = *dataManager_;
  const std::int32_t recNo = dm.Indexes().Order(indexNo).Item(position);
  const TRecordPin pin = dm.RecordCache().PinRecord(recNo);
  return CompareKeys(key, pin.Data(), n, indexNo);
}

// --- Searches ------------------------------------------------------------------

std::int32_t TUlvoDataset::SearchIndexOrder(const std::uint8_t* key, std::int32_t indexNo, std::int32_t n, bool last,
                                            bool exact) {
  TSessionLock lock(GetSession());
  TUlvoDataManager& dm = *dataManager_;
  PrepareIndex(indexNo);
  const std::int32_t count = std::min(dm.TableHeader().RecordCount, dm.Indexes().Order(indexNo).Count());
  if (count == 0) return -1;
  const TKeyComparator& compare = dm.Indexes().Comparator(indexNo);
  const TIndexOrder& order = dm.Indexes().Order(indexNo);
  // The key may be a cache record itself; each probe is read after it.
  const auto at = [&](std::int32_t p) { return Sign(compare.Compare(key, dm.GetRecordBuffer(order.Item(p)), n)); };
  const std::int32_t a = LowerBound(count, at);
  if (a == count) return exact ? -1 : count - 1;
  if (CompareWithIndexEntry(key, indexNo, n, a) != 0) return exact ? -1 : a;
  return last ? UpperBound(count, at) - 1 : a;
}

std::int32_t TUlvoDataset::SearchVisible(const std::uint8_t* key, std::int32_t n, bool last, bool exact) {
  TSessionLock lock(GetSession());
  RefreshIfChanged();
  const std::int32_t count = VisibleCount();
  if (count == 0) return -1;
  TUlvoDataManager& dm = *dataManager_;
  const TKeyComparator& compare = dm.Indexes().Comparator(currentIndex_);
  const auto at = [&](std::int32_t p) {
    return Sign(compare.Compare(key, dm.GetRecordBuffer(VisibleAt(p)), n));
  };
  const std::int32_t a = LowerBound(count, at);
  if (a == count) return exact ? -1 : count - 1;
  const TRecordPin pin = dm.RecordCache().PinRecord(VisibleAt(a));
  if (CompareKeys(key, pin.Data(), n, currentIndex_) != 0) return exact ? -1 : a;
  return last ? UpperBound(count, at) - 1 : a;
}

namespace {

// Where a physical record stands in a list sorted by an index: the binary
// search's answer and the position found around it (-1 when absent).
struct TPlace {
  std::int32_t Answer = 0;
  std::int32_t Position = -1;
};

template <class TList>
TPlace FindPhysical(TUlvoDataManager& dm, std::int32_t indexNo, const TList& list, std::int32_t count,
                    std::int32_t physRecNo) {
  TPlace place;
  if (count == 0 || physRecNo < 0 || physRecNo >= dm.TableHeader().RecordCount) return place;
  const TTolerantCompare compare(dm, indexNo);
  const TRecordPin key = dm.RecordCache().PinRecord(physRecNo);
  place.Answer = LowerBound(count, [&](std::int32_t p) {
    return compare(key.Data(), dm.GetRecordBuffer(list(p)));
  });
  const std::int32_t a = place.Answer;
  if (a < 0 || a >= count) return place;
  if (list(a) == physRecNo) {
    place.Position = a;
    return place;
  }
  // Equal keys stand together; the record is looked for outwards from a.
  for (std::int32_t down = a - 1, up = a + 1; down >= 0 || up < count; --down, ++up) {
    if (down >= 0 && list(down) == physRecNo) {
      place.Position = down;
      return place;
    }
    if (up < count && list(up) == physRecNo) {
      place.Position = up;
      return place;
    }
  }
  return place;
}

}  // namespace

std::int32_t TUlvoDataset::CompareKeysTolerant(const std::uint8_t* a, const std::uint8_t* b, std::int32_t indexNo) {
  return TTolerantCompare(*dataManager_, indexNo)(a, b);
}

std::int32_t TUlvoDataset::PhysRecNoToPosition(std::int32_t physRecNo) {
  TSessionLock lock(GetSession());
  RefreshIfChanged();
  if (dataManager_ == nullptr) return -1;
  const auto at = [this](std::int32_t p) { return VisibleAt(p); };
  return FindPhysical(*dataManager_, currentIndex_, at, VisibleCount(), physRecNo).Position;
}

void TUlvoDataset::SetTablePositionByPhysRecNo(std::int32_t physRecNo) {
  TSessionLock lock(GetSession());
  RefreshIfChanged();
  TPlace place;
  const auto at = [this](std::int32_t p) { return VisibleAt(p); };
  if (dataManager_ != nullptr) place = FindPhysical(*dataManager_, currentIndex_, at, VisibleCount(), physRecNo);
  if (place.Position < 0) {
    throw rtl::Exception("TUlvoDataSet.SetTablePositionByPhysRecNo - record not found, physRecNo = " +
                         std::to_string(physRecNo) + ", result = " + std::to_string(place.Answer) +
                         ", recCount = " + std::to_string(VisibleCount()));
  }
  currentPos_ = place.Position;
}

// --- Fetching -------------------------------------------------------------------

ds::TGetResult TUlvoDataset::GetRecord(ds::TRecordBuffer buffer, ds::TGetMode mode, bool doCheck) {
  return FetchRecord(buffer, mode, doCheck, !refreshingActive_);
}

ds::TGetResult TUlvoDataset::FetchRecord(ds::TRecordBuffer buffer, ds::TGetMode mode, bool doCheck, bool relocate) {
  TSessionLock lock(GetSession());
  if (!tableOpen_) throw rtl::Exception("Error in TUlvoDataSet.GetRecord - no table was opened.");
  RefreshIfChanged();
  const std::int32_t count = VisibleCount();
  if (count == 0) return ds::grEOF;
  TUlvoDataManager& dm = *dataManager_;

  // Find the current record again by its id: it may have moved.
  if (relocate) {
    std::optional<std::int32_t> id;
    if (lastBookmark_ != -1) {
      id = lastBookmark_;
      lastBookmark_ = -1;
    } else if (Active() && ActiveBuffer() != nullptr && CurrentRecord() == 0) {
      id = RecordIdOf(ActiveBuffer());
    }
    if (id) {
      const auto last = static_cast<std::uint32_t>(dm.TableHeader().LastAutoInc);
      if (std::uint64_t{static_cast<std::uint32_t>(*id)} < std::uint64_t{last} + 1) {
        // Ids are unique: the record at CurrentPos answers without a search.
        const bool here = currentPos_ >= 0 && currentPos_ < count &&
                          RecordIdOf(dm.GetRecordBuffer(VisibleAt(currentPos_))) == *id;
        if (!here) {
          const std::int32_t found = FindRecordByID(*id);
          if (found >= 0) currentPos_ = found;
        }
      } else {
        currentPos_ = count;
      }
    }
  }
  if (!blobCache_.empty()) FreeBlobCache();

  const std::int32_t stored = dm.Geometry().RecordSize;
  ds::TGetResult result = ds::grOK;
  for (;;) {
    result = ds::grOK;
    switch (mode) {
      case ds::gmNext:
        if (currentPos_ < count - 1) {
          ++currentPos_;
        } else {
          result = ds::grEOF;
        }
        break;
      case ds::gmPrior:
        if (currentPos_ > 0) {
          --currentPos_;
        } else {
          result = ds::grBOF;
          currentPos_ = -1;
        }
        break;
      case ds::gmCurrent:
        if (currentPos_ < 0 || currentPos_ >= count) result = ds::grError;
        break;
    }
    if (result != ds::grOK) break;
    const std::uint8_t* record = dm.GetRecordBuffer(VisibleAt(currentPos_));
    std::memcpy(buffer, record, static_cast<std::size_t>(stored));
    std::memcpy(buffer + stored, buffer + dm.Geometry().RecordDataSize, 4);  // bookmark: the record id
    buffer[stored + 4] = static_cast<std::uint8_t>(ds::bfCurrent);
    if (CalcFieldsSize() > 0) {  // before the filter event, which may read them
      ClearCalcFields(buffer);
      GetCalcFields(buffer);
    }
    if (!Filtered() || DoFilterRecord(buffer)) break;
    if (mode == ds::gmCurrent) {
      result = ds::grError;
      break;
    }
  }
  if (result == ds::grError && doCheck) throw rtl::Exception("TUlvoDataSet.GetRecord - No records");
  return result;
}

bool TUlvoDataset::DoFilterRecord(ds::TRecordBuffer buffer) {
  if (!Filtered() || !OnFilterRecord) return true;
  const ds::TDataSetState old = SetTempState(ds::dsFilter, buffer);
  bool accept = true;
  try {
    OnFilterRecord(*this, accept);
  } catch (...) {
    RestoreState(old);
    throw;
  }
  RestoreState(old);
  return accept;
}

void TUlvoDataset::InternalFirst() { currentPos_ = -1; }

void TUlvoDataset::InternalLast() {
  RefreshIfChanged();
  currentPos_ = VisibleCount();
}

void TUlvoDataset::InternalSetToRecord(ds::TRecordBuffer buffer) {
  std::uint8_t bookmark[kBookmarkSize] = {};
  GetBookmarkData(buffer, bookmark);
  InternalGotoBookmark(bookmark);
}

void TUlvoDataset::RefreshActiveRecord() {
  TSessionLock lock(GetSession());
  ds::TRecordBuffer buffer = ActiveBuffer();
  if (buffer == nullptr || !tableOpen_) return;
  refreshingActive_ = true;
  try {
    FetchRecord(buffer, ds::gmCurrent, false, false);
  } catch (...) {
    refreshingActive_ = false;
    throw;
  }
  refreshingActive_ = false;
}

}  // namespace db

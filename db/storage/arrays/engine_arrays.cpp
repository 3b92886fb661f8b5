// TdnIntArray, TdnSortedIntArray, TBitsArray and the family's growth rule.
#include "db/storage/arrays/engine_arrays.h"

#include <algorithm>
#include <string>

#include "rtl/exceptions.h"
#include "rtl/strutils.h"

namespace db {

namespace {

// Decides how much storage the engine's arrays hold and carries out their inserts, deletes and
// searches. In the two integer arrays a count change goes through SetCount, which asks the growth
// rule for a capacity, resizes the vectors, zeroes added entries and only then stores the new
// count. Inserting raises the count before shifting items; deleting shifts first, because lowering
// the count may cut the storage. The sorted array changes keys and values in step, while the match
// set is sized directly, without the growth rule.
std::int32_t Doubled(std::int32_t delta, std::int32_t maxDelta) {
  return static_cast<std::int32_t>(std::min<std::int64_t>(2 * static_cast<std::int64_t>(delta), maxDelta));
}

}  // namespace

// Changes the deltas as well as the capacity, so call it exactly once per count change. With
// deltas of 1000, a maximum of 10000 and capacity 0, a count of 1 gives capacity 2000, and a count
// of 2001 then gives 6000.
std::int32_t TdnGrowth::CapacityFor(std::int32_t count, std::int32_t n) {
  STATION_ASSERT(n >= 0);
  if (n <= 0) {
    Capacity = 0;
    if (ResetGrow > 0) GrowDelta = ResetGrow;
    if (ResetShrink > 0) ShrinkDelta = ResetShrink;
  } else if (n > Capacity) {
    GrowDelta = Doubled(GrowDelta, MaxDelta);
    // Added in 64 bits, since the sum may pass INT32_MAX. A count beyond the step wins: from
    // capacity 2000 straight to 50000 items gives exactly 50000.
    const std::int64_t stepped = static_cast<std::int64_t>(Capacity) + GrowDelta;
    Capacity = static_cast<std::int32_t>(std::min<std::int64_t>(std::max<std::int64_t>(n, stepped), INT32_MAX));
  } else if (n < count && Capacity - n > ShrinkDelta) {
    // The cut leaves no slack, so the next append grows again; doubling the tolerance makes
    // further cuts rarer. At capacity 6000 and ShrinkDelta 1000, a drop to 5000 items keeps the
    // storage and a drop to 4999 cuts it.
    ShrinkDelta = Doubled(ShrinkDelta, MaxDelta);
    Capacity = n;
  }
  return Capacity;
}

namespace {

// Resizes storage to `capacity` entries, releasing memory when it shrinks;
// entries between the old and new count become 0.
template <typename T>
void Resize(std::vector<T>& storage, std::int32_t capacity, std::int32_t oldCount, std::int32_t newCount) {
  const auto size = static_cast<std::size_t>(capacity);
  if (size != storage.size()) {
    if (size < storage.size()) {
      storage.resize(size);
      // resize alone would keep the allocation.
      storage.shrink_to_fit();
    } else {
      storage.resize(size);
    }
  }
  if (newCount > oldCount) {
    // Spare capacity can hold old items: going from 5 items to 3 and back to 5 must show zeros at
    // 3 and 4.
    std::fill(storage.begin() + oldCount, storage.begin() + newCount, T{});
  }
}

}  // namespace

// --- TdnIntArray -----------------------------------------------------------

TdnIntArray::TdnIntArray(std::int32_t initialCount, std::int32_t delta, std::int32_t maxDelta)
    : growth_(delta, delta, maxDelta, 0, 0) {
  SetCount(initialCount);
}

void TdnIntArray::SetCount(std::int32_t n) {
  Resize(items_, growth_.CapacityFor(count_, n), count_, n);
  // Stored last, because Resize needs the old count to know which entries are new.
  count_ = n;
}

void TdnIntArray::Append(std::int32_t value) {
  STATION_ASSERT(count_ < INT32_MAX);
  SetCount(count_ + 1);
  items_[static_cast<std::size_t>(count_ - 1)] = value;
}

void TdnIntArray::Insert(std::int32_t index, std::int32_t value) {
  STATION_ASSERT(index >= 0);
  if (index >= count_) {
    Append(value);
    return;
  }
  SetCount(count_ + 1);
  // The ranges overlap and items move right, so the copy runs from the back. Inserting 9 at 1 into
  // 1 2 3 gives 1 2 2 3, then 1 9 2 3.
  std::move_backward(items_.begin() + index, items_.begin() + count_ - 1, items_.begin() + count_);
  items_[static_cast<std::size_t>(index)] = value;
}

void TdnIntArray::Delete(std::int32_t index) {
  STATION_ASSERT(index >= 0 && index < count_);
  std::move(items_.begin() + index + 1, items_.begin() + count_, items_.begin() + index);
  SetCount(count_ - 1);
}

void TdnIntArray::MoveItem(std::int32_t from, std::int32_t to) {
  STATION_ASSERT(from >= 0 && from < count_ && to >= 0 && to <= count_);
  if (from == to) return;
  auto at = [this](std::int32_t i) { return items_.begin() + i; };
  // Placing an item before its right neighbour would change nothing, hence the exchange. A target
  // equal to the count is no neighbour and goes to the rotation.
  if ((to == from + 1 || to == from - 1) && to < count_) {
    std::swap(items_[static_cast<std::size_t>(from)], items_[static_cast<std::size_t>(to)]);
  } else if (to > from) {
    // With 10 20 30 40, moving 0 to 2 gives 20 10 30 40: the item lands at to - 1, as its own
    // removal shifts the rest left.
    std::rotate(at(from), at(from + 1), at(to));
  } else {
    // With 10 20 30 40, moving 3 to 1 gives 10 40 20 30.
    std::rotate(at(to), at(from), at(from + 1));
  }
}

void TdnIntArray::Assign(const TdnIntArray& other) {
  if (&other == this) return;
  // Only the items are taken over; capacity and deltas follow this array's own growth rule.
  SetCount(other.count_);
  std::copy(other.items_.begin(), other.items_.begin() + other.count_, items_.begin());
}

bool TdnIntArray::Contains(std::int32_t value) const {
  // The search stops at the count, so leftovers in the spare capacity cannot match.
  return std::find(items_.begin(), items_.begin() + count_, value) != items_.begin() + count_;
}

void TdnIntArray::CopyTo(std::int32_t* dest, std::int32_t startIndex, std::int32_t n) const {
  if (count_ == 0 || n <= 0) return;
  STATION_ASSERT(startIndex >= 0 && n <= count_ - startIndex);
  std::copy(items_.begin() + startIndex, items_.begin() + startIndex + n, dest);
}

// --- TdnSortedIntArray -----------------------------------------------------

TdnSortedIntArray::TdnSortedIntArray(std::int32_t initialCount) : growth_(1000, 1000, 10000, 0, 0) {
  SetCount(initialCount);
}

void TdnSortedIntArray::SetCount(std::int32_t n) {
  // One call serves both vectors, as a second one could double a delta again.
  const std::int32_t capacity = growth_.CapacityFor(count_, n);
  Resize(keys_, capacity, count_, n);
  Resize(values_, capacity, count_, n);
  count_ = n;
}

std::int32_t TdnSortedIntArray::FindPos(std::int32_t key) const {
  return SteppingSearch(count_, [&](std::int32_t i) {
    const std::int32_t at = keys_[static_cast<std::size_t>(i)];
    // Compares instead of subtracting, because key - at can overflow for keys far apart.
    return (key > at) - (key < at);
  });
}

std::int32_t TdnSortedIntArray::IndexOfKey(std::int32_t key) const {
  const std::int32_t pos = FindPos(key);
  // FindPos may return an insertion point, even one equal to the count, so the key there has to be
  // checked.
  return pos >= 0 && pos < count_ && keys_[static_cast<std::size_t>(pos)] == key ? pos : -1;
}

std::int32_t TdnSortedIntArray::ValueOfKey(std::int32_t key) const {
  const std::int32_t pos = IndexOfKey(key);
  // A stored value of -1 looks the same as a missing key; IndexOfKey tells them apart.
  return pos < 0 ? -1 : values_[static_cast<std::size_t>(pos)];
}

void TdnSortedIntArray::InsertAt(std::int32_t index, std::int32_t key, std::int32_t value) {
  // The order of keys is not checked here: the caller must pass a position that keeps them
  // ascending.
  STATION_ASSERT(index >= 0);
  if (index > count_) index = count_;
  SetCount(count_ + 1);
  std::move_backward(keys_.begin() + index, keys_.begin() + count_ - 1, keys_.begin() + count_);
  std::move_backward(values_.begin() + index, values_.begin() + count_ - 1, values_.begin() + count_);
  keys_[static_cast<std::size_t>(index)] = key;
  values_[static_cast<std::size_t>(index)] = value;
}

void TdnSortedIntArray::DeleteAt(std::int32_t index) {
  STATION_ASSERT(index >= 0 && index < count_);
  std::move(keys_.begin() + index + 1, keys_.begin() + count_, keys_.begin() + index);
  std::move(values_.begin() + index + 1, values_.begin() + count_, values_.begin() + index);
  SetCount(count_ - 1);
}

void TdnSortedIntArray::Add(std::int32_t key, std::int32_t value) {
  std::int32_t pos = 0;
  if (count_ == 1) {
    pos = key >= keys_[0] ? 1 : 0;
  } else if (count_ > 1) {
    // Duplicates are kept. Here an equal key goes in front of the one found, whereas with a single
    // item it goes behind.
    pos = FindPos(key);
  }
  InsertAt(pos, key, value);
}

void TdnSortedIntArray::Delete(std::int32_t key) {
  if (count_ == 0) throw rtl::Exception("TdnSortedIntArray.Delete - no elements in array!");
  if (count_ == 1) {
    DeleteAt(0);
    return;
  }
  const std::int32_t pos = IndexOfKey(key);
  if (pos < 0) {
    throw rtl::Exception("TdnSortedIntArray.Delete - element not found, key = " + rtl::IntToStr(key) +
                         ", itemCount = " + rtl::IntToStr(count_) + "!");
  }
  // Among equal keys one entry goes per call, whichever the search met.
  DeleteAt(pos);
}

// --- TBitsArray ------------------------------------------------------------

TBitsArray::TBitsArray(std::int32_t size) { SetSize(size); }

void TBitsArray::SetSize(std::int32_t n) {
  STATION_ASSERT(n >= 0);
  data_.resize(static_cast<std::size_t>(n < 0 ? 0 : n), 0);
}

void TBitsArray::Fill(std::uint8_t value) { std::fill(data_.begin(), data_.end(), value); }

void TBitsArray::Invert() {
  // Also normalises: an entry of 7 becomes 0, and a second call makes it 1.
  for (auto& entry : data_) entry = entry == 0 ? 1 : 0;
}

void TBitsArray::AndWith(const TBitsArray& other) {
  STATION_ASSERT(other.Size() >= Size());
  // Logical, not bitwise: entries are matches whatever non-zero value they hold.
  for (std::size_t i = 0; i < data_.size(); ++i) data_[i] = data_[i] != 0 && other.data_[i] != 0 ? 1 : 0;
}

void TBitsArray::OrWith(const TBitsArray& other) {
  STATION_ASSERT(other.Size() >= Size());
  // Bitwise is enough here, since a non-zero operand keeps the result non-zero: 1 and 2 give 3.
  for (std::size_t i = 0; i < data_.size(); ++i) data_[i] = data_[i] | other.data_[i];
}

}  // namespace db

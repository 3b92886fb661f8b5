// The engine's small arrays of record numbers and match flags: TdnIntArray
// (a growable int32 array), TdnSortedIntArray (int32 keys kept ascending,
// each with an int32 value, searched by the stepping search) and TBitsArray
// (one byte per record number). Storage is a std::vector whose length is the
// capacity; capacities follow the family's growth rule and are observable,
// because callers and tests rely on them. Indexes are the callers' duty:
// they are asserted in debug and sanitizer builds only.
#pragma once

#include <cstdint>
#include <vector>

#include "rtl/station_assert.h"

namespace db {

// Capacity bookkeeping of the array family. SetCount(n) runs CapacityFor to
// learn the new capacity; the owner resizes its storage to it.
struct TdnGrowth {
  std::int32_t GrowDelta;    // current growth step
  std::int32_t ShrinkDelta;  // slack tolerated before storage is cut to the count
  std::int32_t MaxDelta;     // upper bound of both steps
  std::int32_t Capacity = 0;
  std::int32_t ResetGrow;    // deltas after a count of 0 (0: left as they are)
  std::int32_t ResetShrink;

  TdnGrowth(std::int32_t grow, std::int32_t shrink, std::int32_t maxDelta, std::int32_t resetGrow,
            std::int32_t resetShrink)
      : GrowDelta(grow), ShrinkDelta(shrink), MaxDelta(maxDelta), ResetGrow(resetGrow), ResetShrink(resetShrink) {}

  // Applies the growth rule for a count change from `count` to `n` (n >= 0)
  // and returns the new capacity.
  std::int32_t CapacityFor(std::int32_t count, std::int32_t n);
};

// Growable array of int32.
class TdnIntArray {
 public:
  // Both deltas start at `delta`; InitialCount items of value 0.
  TdnIntArray(std::int32_t initialCount, std::int32_t delta, std::int32_t maxDelta);

  std::int32_t Count() const { return count_; }
  std::int32_t Capacity() const { return growth_.Capacity; }
  std::int32_t GrowDelta() const { return growth_.GrowDelta; }
  std::int32_t ShrinkDelta() const { return growth_.ShrinkDelta; }
  std::int32_t MaxDelta() const { return growth_.MaxDelta; }
  // The storage (Capacity entries, the first Count in use).
  std::int32_t* Items() { return items_.data(); }
  const std::int32_t* Items() const { return items_.data(); }

  std::int32_t& operator[](std::int32_t index) {
    STATION_ASSERT(index >= 0 && index < count_);
    return items_[static_cast<std::size_t>(index)];
  }
  std::int32_t operator[](std::int32_t index) const {
    STATION_ASSERT(index >= 0 && index < count_);
    return items_[static_cast<std::size_t>(index)];
  }

  void SetCount(std::int32_t n);
  void Append(std::int32_t value);
  // An index at or past the count appends.
  void Insert(std::int32_t index, std::int32_t value);
  void Delete(std::int32_t index);
  // Takes the item at `from` out and puts it before the item that stood at
  // `to` (`to` may be Count); neighbours are exchanged.
  void MoveItem(std::int32_t from, std::int32_t to);
  void Assign(const TdnIntArray& other);
  bool Contains(std::int32_t value) const;
  // Copies n items from startIndex on into dest; nothing when empty.
  void CopyTo(std::int32_t* dest, std::int32_t startIndex, std::int32_t n) const;

 private:
  std::vector<std::int32_t> items_;  // size() == Capacity
  std::int32_t count_ = 0;
  TdnGrowth growth_;
};

// The stepping search over n sorted elements. `compare(i)` is positive when
// the sought key belongs behind element i, negative when before it, 0 when
// equal. Returns a position in 0..n: where an equal element was met, else
// the insertion point. Among equal elements, whichever the path meets first.
//
// The search halves its step down to 1 and then walks by single steps,
// counting the turns of direction. After two turns it checks each step
// against the comparison made earlier in the same pass, at the position
// before the move: a change of sign between the two brackets the key, so
// the walk stops there. (Comparing instead with the comparison remembered
// from the previous pass can repeat the same two positions for ever.)
template <typename Compare>
std::int32_t SteppingSearch(std::int32_t n, Compare&& compare) {
  if (n <= 0) return 0;
  auto sign = [](int c) { return (c > 0) - (c < 0); };
  std::int64_t pos = n / 2;  // 64 bits: pos + step may pass INT32_MAX
  std::int64_t step = n / 2;
  std::int32_t result = n;
  int turns = 0;
  bool hasPrevious = false;  // false in the first pass
  int previous = 0;          // the comparison of the pass before
  int last = 0;              // the comparison of this pass
  for (;;) {
    step = step / 2 < 1 ? 1 : step / 2;
    previous = last;
    last = sign(compare(static_cast<std::int32_t>(pos)));
    if (last == 0) return static_cast<std::int32_t>(pos);
    pos = last > 0 ? pos + step : pos - step;
    if (pos < 0 && step == 1) return 0;
    if (pos > n - 1 && step == 1) return n;
    if (pos < 0) pos = 0;
    if (pos > n - 1) pos = n - 1;
    if (step == 1 && turns > 1) {
      const int again = sign(compare(static_cast<std::int32_t>(pos)));
      if (again == 0) return static_cast<std::int32_t>(pos);
      if (again < 0 && last > 0) result = static_cast<std::int32_t>(pos);
      if (again > 0 && last < 0) result = static_cast<std::int32_t>(pos + 1);
      if (again != last) return result;
    } else if (step == 1 && hasPrevious && last != previous) {
      ++turns;
    }
    hasPrevious = true;
  }
}

// int32 keys in ascending order, each with an int32 value.
class TdnSortedIntArray {
 public:
  explicit TdnSortedIntArray(std::int32_t initialCount);

  std::int32_t Count() const { return count_; }
  std::int32_t Capacity() const { return growth_.Capacity; }
  std::int32_t GrowDelta() const { return growth_.GrowDelta; }
  std::int32_t ShrinkDelta() const { return growth_.ShrinkDelta; }
  std::int32_t Key(std::int32_t index) const {
    STATION_ASSERT(index >= 0 && index < count_);
    return keys_[static_cast<std::size_t>(index)];
  }
  std::int32_t Value(std::int32_t index) const {
    STATION_ASSERT(index >= 0 && index < count_);
    return values_[static_cast<std::size_t>(index)];
  }
  void SetValue(std::int32_t index, std::int32_t value) {
    STATION_ASSERT(index >= 0 && index < count_);
    values_[static_cast<std::size_t>(index)] = value;
  }

  void SetCount(std::int32_t n);
  // The stepping search over the keys: a position in 0..Count.
  std::int32_t FindPos(std::int32_t key) const;
  // Position of key, or -1.
  std::int32_t IndexOfKey(std::int32_t key) const;
  // Value of key, or -1.
  std::int32_t ValueOfKey(std::int32_t key) const;
  void InsertAt(std::int32_t index, std::int32_t key, std::int32_t value);
  void DeleteAt(std::int32_t index);
  void Add(std::int32_t key, std::int32_t value);
  // Raises when the array is empty or (with two or more items) key is absent.
  void Delete(std::int32_t key);

 private:
  std::vector<std::int32_t> keys_;    // size() == Capacity
  std::vector<std::int32_t> values_;  // parallel to keys_
  std::int32_t count_ = 0;
  TdnGrowth growth_;
};

// Match set: one byte per record number, 0 = no match, non-zero = match.
class TBitsArray {
 public:
  explicit TBitsArray(std::int32_t size);

  std::int32_t Size() const { return static_cast<std::int32_t>(data_.size()); }
  std::uint8_t* Data() { return data_.data(); }
  const std::uint8_t* Data() const { return data_.data(); }

  // Added entries are 0.
  void SetSize(std::int32_t n);
  void SetValue(std::int32_t recNo, std::uint8_t value) {
    STATION_ASSERT(recNo >= 0 && recNo < Size());
    data_[static_cast<std::size_t>(recNo)] = value;
  }
  std::uint8_t GetValue(std::int32_t recNo) const {
    STATION_ASSERT(recNo >= 0 && recNo < Size());
    return data_[static_cast<std::size_t>(recNo)];
  }
  void Fill(std::uint8_t value);
  // Non-zero entries become 0, zero entries 1.
  void Invert();
  // Entry by entry over this array's size; other has the same size.
  void AndWith(const TBitsArray& other);
  void OrWith(const TBitsArray& other);

 private:
  std::vector<std::uint8_t> data_;
};

}  // namespace db

// TIntegerArray and the growth rule shared with TSortedPtrArray.
#include "db/storage/container/usfs_arrays.h"

#include <algorithm>
#include <functional>
#include <utility>

namespace usfs {

// Turns count changes into reserved storage for the int32 array, keeping the arithmetic apart from
// the elements. Adding, inserting and deleting all end in SetCount, which asks CapacityFor for the
// new capacity, resizes the vector to match and only then changes the count. Because the vector is
// as long as the capacity and not the count, code here must stop at count_ and never use
// items_.end().
TArrayGrowth::TArrayGrowth(int delta, int maxDelta)
    : Delta(std::max(delta, 1)), ShrinkDelta(std::max(delta, 1)), MaxDelta(std::max(maxDelta, 1)) {}

int TArrayGrowth::CapacityFor(int count, int n) {
  if (n == 0) {
    Capacity = 0;
  } else if (n > Capacity) {
    // With steps 10 and 100, the first value sets Delta to 20 and Capacity to 20; the 21st gives
    // 40 and 60, the 61st 80 and 140. Delta keeps its value when the array is emptied.
    Delta = static_cast<int>(std::min<long long>(2LL * Delta, MaxDelta));
    Capacity = static_cast<int>(std::max<long long>(n, std::min<long long>(
                                                           static_cast<long long>(Capacity) + Delta, INT32_MAX)));
  } else if (n < count && ShrinkDelta < Capacity - n) {
    // From Capacity 60 and ShrinkDelta 10, a count of 50 keeps the storage; 49 cuts it to 49 and
    // raises ShrinkDelta to 20.
    ShrinkDelta = static_cast<int>(std::min<long long>(2LL * ShrinkDelta, MaxDelta));
    Capacity = n;
  }
  return Capacity;
}

TIntegerArray::TIntegerArray(int initialCount, int delta, int maxDelta) : growth_(delta, maxDelta) {
  SetCount(initialCount);
}

void TIntegerArray::CheckIndex(int index) const {
  if (index < 0 || index >= count_) throw rtl::ListIndexError(index);
}

std::int32_t& TIntegerArray::operator[](int index) {
  CheckIndex(index);
  return items_[static_cast<std::size_t>(index)];
}

std::int32_t TIntegerArray::operator[](int index) const {
  CheckIndex(index);
  return items_[static_cast<std::size_t>(index)];
}

void TIntegerArray::SetCount(int n) {
  if (n < 0) throw rtl::ListIndexError(n);
  int capacity = growth_.CapacityFor(count_, n);
  if (capacity != static_cast<int>(items_.size())) {
    items_.resize(static_cast<std::size_t>(capacity));
    items_.shrink_to_fit();
  }
  // Slots past the old count may still hold values from before a shrink, and resize zeroes only
  // slots it adds.
  if (n > count_) std::fill(items_.begin() + count_, items_.begin() + n, 0);
  count_ = n;
}

void TIntegerArray::Add(std::int32_t value) {
  if (count_ == INT32_MAX) throw rtl::IntOverflow();
  SetCount(count_ + 1);
  items_[static_cast<std::size_t>(count_ - 1)] = value;
}

void TIntegerArray::Insert(int index, std::int32_t value) {
  if (index < 0) throw rtl::ListIndexError(index);
  if (index >= count_) {
    Add(value);
    return;
  }
  // Growing first makes count_ the new count, so the shift below has a free last slot.
  Add(0);
  std::move_backward(items_.begin() + index, items_.begin() + count_ - 1, items_.begin() + count_);
  items_[static_cast<std::size_t>(index)] = value;
}

void TIntegerArray::Delete(int index) {
  CheckIndex(index);
  std::move(items_.begin() + index + 1, items_.begin() + count_, items_.begin() + index);
  SetCount(count_ - 1);
}

void TIntegerArray::Move(int from, int to) {
  CheckIndex(from);
  if (to < 0 || to > count_) throw rtl::ListIndexError(to);
  if (from == to) return;
  auto at = [this](int i) { return items_.begin() + i; };
  if ((to == from + 1 || to == from - 1) && to < count_) {
    // Neighbours are swapped (also when to = from + 1, where the insertion
    // rule alone would leave the order unchanged).
    std::swap(items_[static_cast<std::size_t>(from)], items_[static_cast<std::size_t>(to)]);
  } else if (to > from) {
    // The value lands at to - 1: moving 0 to 3 in a b c d gives b c a d. Moving the last value to
    // Count changes nothing.
    std::rotate(at(from), at(from + 1), at(to));
  } else {
    std::rotate(at(to), at(from), at(from + 1));
  }
}

void TIntegerArray::Sort(bool ascending) {
  if (count_ < 2) return;
  if (ascending)
    std::sort(items_.begin(), items_.begin() + count_);
  else
    std::sort(items_.begin(), items_.begin() + count_, std::greater<>());
}

}  // namespace usfs

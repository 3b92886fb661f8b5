// The container's growable arrays: TIntegerArray (int32 values) and
// TSortedPtrArray (int32 keys with non-owning pointers, kept sorted by key).
// Both reserve storage in steps that double up to MaxDelta, so long runs of
// single appends stay cheap; the step rules are observable through Capacity.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "rtl/exceptions.h"
#include "rtl/strutils.h"

namespace usfs {

// Capacity bookkeeping shared by both arrays.
struct TArrayGrowth {
  int Delta = 10;        // next growth step (doubled before use)
  int ShrinkDelta = 10;  // slack tolerated before storage is cut
  int MaxDelta = 100;    // upper limit of both steps
  int Capacity = 0;      // slots reserved

  // delta and maxDelta below 1 count as 1.
  TArrayGrowth(int delta, int maxDelta);
  // New capacity for a count change from `count` to `n` (n >= 0): growing
  // past Capacity doubles Delta and reserves at least Capacity + Delta;
  // shrinking cuts to n once more than ShrinkDelta slots stand empty
  // (doubling ShrinkDelta); n = 0 frees all.
  int CapacityFor(int count, int n);
};

// int32 values with index checks: a bad index raises rtl::ListIndexError.
class TIntegerArray {
 public:
  // initialCount zeros; delta and maxDelta as in TArrayGrowth.
  explicit TIntegerArray(int initialCount = 0, int delta = 10, int maxDelta = 100);

  // Values held, slots reserved, and the growth steps in force.
  int Count() const { return count_; }
  int Capacity() const { return growth_.Capacity; }
  int Delta() const { return growth_.Delta; }
  int ShrinkDelta() const { return growth_.ShrinkDelta; }
  int MaxDelta() const { return growth_.MaxDelta; }

  // Value at index (0 .. Count - 1).
  std::int32_t& operator[](int index);
  std::int32_t operator[](int index) const;
  // The last value; raises when the array is empty.
  std::int32_t Last() const { return (*this)[count_ - 1]; }
  // The values, for range-for.
  const std::int32_t* begin() const { return items_.data(); }
  const std::int32_t* end() const { return items_.data() + count_; }

  // Count becomes n; new values are 0; n < 0 raises.
  void SetCount(int n);
  // Count 0, storage freed.
  void Clear() { SetCount(0); }
  // Appends value; raises rtl::EIntOverflow at INT32_MAX values.
  void Add(std::int32_t value);
  // Index at or past the end appends; a negative one raises.
  void Insert(int index, std::int32_t value);
  // Removes the value at index; the later ones move up.
  void Delete(int index);
  // Moves one value to where an insertion at `to` (0 .. Count) would put it;
  // neighbours are swapped, to = from + 1 included.
  void Move(int from, int to);
  // Sorts the values, ascending or descending.
  void Sort(bool ascending);

  int Position = 0;  // cursor of callers that walk the array

 private:
  void CheckIndex(int index) const;

  std::vector<std::int32_t> items_;  // size() == Capacity
  int count_ = 0;
  TArrayGrowth growth_;
};

// Sorted (key, pointer) pairs; the pointers are not owned.
template <typename T>
class TSortedPtrArray {
 public:
  // initialCount pairs (0, nullptr); delta and maxDelta as in TArrayGrowth.
  explicit TSortedPtrArray(int initialCount = 0, int delta = 10, int maxDelta = 100)
      : growth_(delta, maxDelta) {
    SetCount(initialCount);
  }

  // Pairs held and slots reserved.
  int Count() const { return count_; }
  int Capacity() const { return growth_.Capacity; }
  // The handle NextHandle gave last; -1 before the first.
  int LastHandle() const { return lastHandle_; }
  // Key and pointer at index (0 .. Count - 1), else rtl::ListIndexError.
  std::int32_t Key(int index) const { CheckIndex(index); return keys_[static_cast<std::size_t>(index)]; }
  T* Item(int index) const { CheckIndex(index); return items_[static_cast<std::size_t>(index)]; }

  // Count becomes n; new pairs are (0, nullptr), wherever that sorts; n < 0 raises.
  void SetCount(int n) {
    if (n < 0) throw rtl::ListIndexError(n);
    int capacity = growth_.CapacityFor(count_, n);
    if (capacity != static_cast<int>(keys_.size())) {
      keys_.resize(static_cast<std::size_t>(capacity));
      items_.resize(static_cast<std::size_t>(capacity));
      keys_.shrink_to_fit();
      items_.shrink_to_fit();
    }
    for (int i = count_; i < n; ++i) {
      keys_[static_cast<std::size_t>(i)] = 0;
      items_[static_cast<std::size_t>(i)] = nullptr;
    }
    count_ = n;
  }

  // Insertion position of key: the index of an equal key when there is one.
  int Search(std::int32_t key) const {
    int lo = 0, hi = count_;
    while (lo < hi) {
      int mid = lo + (hi - lo) / 2;
      if (keys_[static_cast<std::size_t>(mid)] < key) lo = mid + 1; else hi = mid;
    }
    return lo;
  }
  // Index of a pair with key, -1 when there is none.
  int IndexOf(std::int32_t key) const {
    int i = Search(key);
    return i < count_ && keys_[static_cast<std::size_t>(i)] == key ? i : -1;
  }
  // Pointer of a pair with key, nullptr when there is none.
  T* Find(std::int32_t key) const {
    int i = IndexOf(key);
    return i < 0 ? nullptr : items_[static_cast<std::size_t>(i)];
  }

  // Inserts at index (0 .. Count, else rtl::ListIndexError) without regard to the order.
  void InsertAt(int index, std::int32_t key, T* item) {
    if (index < 0 || index > count_) throw rtl::ListIndexError(index);
    SetCount(count_ + 1);
    for (int i = count_ - 1; i > index; --i) {
      keys_[static_cast<std::size_t>(i)] = keys_[static_cast<std::size_t>(i - 1)];
      items_[static_cast<std::size_t>(i)] = items_[static_cast<std::size_t>(i - 1)];
    }
    keys_[static_cast<std::size_t>(index)] = key;
    items_[static_cast<std::size_t>(index)] = item;
  }
  // Inserts at the sorted place: before equal keys, but after the one pair of
  // an array holding one.
  void Add(std::int32_t key, T* item) {
    int index;
    if (count_ == 0) index = 0;
    else if (count_ == 1) index = key < keys_[0] ? 0 : 1;
    else index = Search(key);
    InsertAt(index, key, item);
  }
  // Removes the pair at index, else rtl::ListIndexError.
  void DeleteAt(int index) {
    CheckIndex(index);
    for (int i = index; i + 1 < count_; ++i) {
      keys_[static_cast<std::size_t>(i)] = keys_[static_cast<std::size_t>(i + 1)];
      items_[static_cast<std::size_t>(i)] = items_[static_cast<std::size_t>(i + 1)];
    }
    SetCount(count_ - 1);
  }
  // Removes the pair with key; raises when the array is empty or key is
  // missing, except that the one pair of an array holding one goes whatever its key.
  void Delete(std::int32_t key) {
    if (count_ == 0) throw rtl::Exception("TSortedPtrArray.Delete - no elements in array!");
    if (count_ == 1) {
      DeleteAt(0);
      return;
    }
    int i = IndexOf(key);
    if (i < 0)
      throw rtl::Exception("TSortedPtrArray.Delete - element not found, key = " + rtl::IntToStr(key) +
                           ", itemCount = " + rtl::IntToStr(count_) + "!");
    DeleteAt(i);
  }
  // 0, 1, 2, ... over the life of the array.
  int NextHandle() {
    if (lastHandle_ == INT32_MAX) throw rtl::IntOverflow();
    return ++lastHandle_;
  }

 private:
  void CheckIndex(int index) const {
    if (index < 0 || index >= count_) throw rtl::ListIndexError(index);
  }

  std::vector<std::int32_t> keys_;  // both size() == Capacity
  std::vector<T*> items_;
  int count_ = 0;
  int lastHandle_ = -1;
  TArrayGrowth growth_;
};

}  // namespace usfs

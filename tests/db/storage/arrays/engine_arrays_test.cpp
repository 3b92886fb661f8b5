// Engine arrays: the growth rule and its observable capacities, item moves,
// the sorted map and its stepping search (against std::lower_bound on
// random sorted arrays with duplicates), match sets, the BLOB lists and the
// lock routines.
#include "db/storage/arrays/engine_arrays.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "db/storage/arrays/engine_arrays_blob.h"
#include "db/storage/arrays/engine_arrays_locks.h"
#include "rtl/exceptions.h"

namespace {

using db::TdnIntArray;
using db::TdnSortedIntArray;

// Copies the items in use, Count() of them, and not the spare capacity behind them.
std::vector<std::int32_t> Items(const TdnIntArray& a) {
  return std::vector<std::int32_t>(a.Items(), a.Items() + a.Count());
}

// The expected numbers follow one rule: when the count exceeds the capacity, the grow step doubles
// up to MaxDelta, and the capacity rises by that step or to the requested count, whichever is
// larger. From step 1000 the steps are 2000, 4000, 8000, then 10000 each time, which gives 2000,
// 6000, 14000, 24000, 34000 and 44000.
TEST(EngineArrays, GrowthRuleCapacities) {
  // One by one from (0, 1000, 10000): capacities at each step change.
  TdnIntArray grown(0, 1000, 10000);
  std::vector<std::int32_t> capacities;
  // The last append is item 34001, one more than the capacity of 34000 holds, so it forces the
  // final change to 44000.
  for (int i = 0; i < 34001; ++i) {
    const std::int32_t before = grown.Capacity();
    grown.Append(i);
    if (grown.Capacity() != before) capacities.push_back(grown.Capacity());
  }
  EXPECT_EQ(capacities, (std::vector<std::int32_t>{2000, 6000, 14000, 24000, 34000, 44000}));
  EXPECT_EQ(grown[34000], 34000);

  struct Case {
    const char* name;
    std::int32_t initial, delta, maxDelta;
    std::vector<std::int32_t> counts;  // SetCount calls in order
    std::int32_t capacity, growDelta, shrinkDelta;
  };
  // Shrinking has a step of its own. Cutting 1500 to 1000 leaves 1000 of 2000 unused, which does
  // not exceed the shrink step of 1000, so the storage stays. Cutting to 100 leaves 1900 unused,
  // so the capacity drops to 100 and the shrink step doubles, capped at MaxDelta. A cut to zero
  // frees the storage but leaves both steps: 1500 and 2500 bring the grow step to 4000, and the
  // next growth takes 8000.
  const Case cases[] = {
      {"initial count above the step", 5000, 1000, 10000, {}, 5000, 2000, 1000},
      {"initial count below the step", 10, 1000, 10000, {}, 2000, 2000, 1000},
      {"step capped at MaxDelta", 0, 1000, 1500, {1}, 1500, 1500, 1000},
      {"request larger than the step", 0, 10, 100, {500}, 500, 20, 10},
      {"small cut keeps storage", 0, 1000, 10000, {1500, 1000}, 2000, 2000, 1000},
      {"large cut trims to the count", 0, 1000, 10000, {1500, 100}, 100, 2000, 2000},
      {"shrink step capped", 0, 1000, 1500, {1500, 100}, 100, 1500, 1500},
      {"zero frees, deltas stay", 0, 1000, 10000, {1500, 2500, 0}, 0, 4000, 1000},
      {"after zero the grown step doubles again", 0, 1000, 10000, {1500, 2500, 0, 1}, 8000, 8000, 1000},
      {"growing within capacity", 0, 1000, 10000, {10, 1999}, 2000, 2000, 1000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The constructor's count goes through the growth rule too: 5000 items at step 1000 give
    // capacity 5000 and a grow step already doubled to 2000.
    TdnIntArray a(c.initial, c.delta, c.maxDelta);
    for (std::int32_t n : c.counts) a.SetCount(n);
    EXPECT_EQ(a.Capacity(), c.capacity);
    EXPECT_EQ(a.GrowDelta(), c.growDelta);
    EXPECT_EQ(a.ShrinkDelta(), c.shrinkDelta);
    // Items gained through SetCount must read as zero. ASSERT stops at the first bad one, so a
    // failure doesn't print thousands of lines.
    for (std::int32_t i = 0; i < a.Count(); ++i) ASSERT_EQ(a[i], 0);
  }
}

TEST(EngineArrays, FamilyDeltasAndResetAfterZero) {
  // Sorted map: 1000/1000/10000, deltas kept at zero.
  TdnSortedIntArray sorted(0);
  sorted.SetCount(1);
  EXPECT_EQ(sorted.Capacity(), 2000);
  // One item beyond the capacity of 2000 doubles the step to 4000. That step survives the cut to
  // zero, so the next Add takes 8000.
  sorted.SetCount(2001);
  sorted.SetCount(0);
  EXPECT_EQ(sorted.Capacity(), 0);
  EXPECT_EQ(sorted.GrowDelta(), 4000);
  sorted.Add(1, 1);
  EXPECT_EQ(sorted.Capacity(), 8000);

  // BLOB headers: deltas back to 1000 at zero, so the next growth takes 2000.
  db::TdnBLOBHeadersArray headers(0);
  // The doubled step of 2000 is one short of the request, so the capacity becomes the count
  // itself, 2001.
  headers.SetCount(2001);
  EXPECT_EQ(headers.Capacity(), 2001);
  EXPECT_EQ(headers.GrowDelta(), 2000);
  headers.SetCount(0);
  EXPECT_EQ(headers.GrowDelta(), 1000);
  headers.SetCount(1);
  EXPECT_EQ(headers.Capacity(), 2000);

  // BLOB parts: every step is 1, so the capacity follows the count.
  db::TdnBLOBPartsArray parts(0);
  for (int n : {1, 2, 3, 7, 2, 0}) {
    parts.SetCount(n);
    EXPECT_EQ(parts.Capacity(), n);
  }
}

// Items are letters, so each expected array reads as a word. Every move starts from a fresh
// "abcdef", while the inserts and deletes further down work on one array in sequence.
TEST(EngineArrays, InsertDeleteMoveAssignContainsCopy) {
  auto make = [] {
    TdnIntArray a(0, 4, 16);
    for (int v : {'a', 'b', 'c', 'd', 'e', 'f'}) a.Append(v);
    return a;
  };
  auto text = [](const TdnIntArray& a) {
    std::string s;
    for (std::int32_t v : Items(a)) s += static_cast<char>(v);
    return s;
  };
  struct Move {
    std::int32_t from, to;
    const char* result;
  };
  // `to` counts positions before the item is taken out, so a forward move lands in front of the
  // item that stood there: 2 to 5 puts c before f. A target equal to the count moves the item to
  // the end. A move to the very next position swaps the two neighbours, as 4 to 5 shows.
  const Move moves[] = {
      {2, 5, "abdecf"}, {4, 1, "aebcdf"}, {2, 1, "acbdef"}, {3, 3, "abcdef"},
      {0, 6, "bcdefa"}, {5, 0, "fabcde"}, {4, 5, "abcdfe"},
  };
  for (const Move& m : moves) {
    SCOPED_TRACE(std::to_string(m.from) + "->" + std::to_string(m.to));
    TdnIntArray a = make();
    a.MoveItem(m.from, m.to);
    EXPECT_EQ(text(a), m.result);
  }

  TdnIntArray a = make();
  a.Insert(0, 'X');
  a.Insert(3, 'Y');
  a.Insert(100, 'Z');  // past the end appends
  EXPECT_EQ(text(a), "XabYcdefZ");
  // Each index refers to the array left by the previous delete: removing X gives "abYcdefZ", where
  // 7 is Z and 2 is Y.
  a.Delete(0);
  a.Delete(7);
  a.Delete(2);
  EXPECT_EQ(text(a), "abcdef");
  EXPECT_TRUE(a.Contains('f'));
  EXPECT_FALSE(a.Contains('X'));

  std::int32_t copied[3] = {0, 0, 0};
  a.CopyTo(copied, 2, 3);
  EXPECT_EQ(std::string(copied, copied + 3), "cde");
  // Copying from an empty array must leave the destination as it was, even though one item is
  // asked for.
  TdnIntArray empty(0, 10, 100);
  std::int32_t untouched[1] = {7};
  empty.CopyTo(untouched, 0, 1);
  EXPECT_EQ(untouched[0], 7);

  TdnIntArray other(0, 10, 100);
  other.Append(1);
  other.Assign(a);
  EXPECT_EQ(text(other), "abcdef");
  a.Append('g');
  EXPECT_EQ(other.Count(), 6);  // a copy, not shared
}

// The same map runs through the whole test: it is filled, emptied by deletes, then refilled with
// 3000 keys, so the last part also covers reuse after zero.
TEST(EngineArrays, SortedMapFindAddDelete) {
  TdnSortedIntArray map(0);
  for (int key : {20, 10, 30}) map.Add(key, key * 100);
  struct Find {
    std::int32_t key, pos, index, value;
  };
  // For a missing key, FindPos gives the place where it would be inserted (15 goes to 1, between
  // 10 and 20), while IndexOfKey and ValueOfKey give -1. A stored value of -1 therefore looks the
  // same as a missing key.
  const Find finds[] = {
      {5, 0, -1, -1}, {10, 0, 0, 1000}, {15, 1, -1, -1}, {20, 1, 1, 2000},
      {30, 2, 2, 3000}, {35, 3, -1, -1},
  };
  for (const Find& f : finds) {
    SCOPED_TRACE(f.key);
    EXPECT_EQ(map.FindPos(f.key), f.pos);
    EXPECT_EQ(map.IndexOfKey(f.key), f.index);
    EXPECT_EQ(map.ValueOfKey(f.key), f.value);
  }

  auto message = [&](std::int32_t key) {
    try {
      map.Delete(key);
    } catch (const rtl::Exception& e) {
      return std::string(e.what());
    }
    return std::string();
  };
  EXPECT_EQ(message(25), "TdnSortedIntArray.Delete - element not found, key = 25, itemCount = 3!");
  EXPECT_EQ(message(20), "");
  EXPECT_EQ(map.IndexOfKey(20), -1);
  EXPECT_EQ(map.ValueOfKey(30), 3000);
  EXPECT_EQ(message(10), "");
  EXPECT_EQ(map.Count(), 1);
  EXPECT_EQ(message(999), "");  // one item: removed whatever the key
  EXPECT_EQ(map.Count(), 0);
  EXPECT_EQ(message(1), "TdnSortedIntArray.Delete - no elements in array!");

  // Adding in random order keeps keys ascending and values with their keys.
  std::vector<std::int32_t> keys(3000);
  // The keys are distinct multiples of 3, so after sorting entry i must hold key 3i and value -3i.
  // The fixed seed makes the order repeatable.
  for (std::size_t i = 0; i < keys.size(); ++i) keys[i] = static_cast<std::int32_t>(i * 3);
  std::shuffle(keys.begin(), keys.end(), std::mt19937(5));
  for (std::int32_t k : keys) map.Add(k, -k);
  ASSERT_EQ(map.Count(), 3000);
  for (std::int32_t i = 0; i < map.Count(); ++i) {
    ASSERT_EQ(map.Key(i), i * 3);
    ASSERT_EQ(map.Value(i), -i * 3);
  }
}

// Every tenth round uses up to 4999 keys and the others fewer than 60, including none. The fixed
// seed lets a failing round be reproduced.
TEST(EngineArrays, SteppingSearchMatchesLowerBound) {
  std::mt19937 random(11);
  int longest = 0;
  for (int round = 0; round < 100000; ++round) {
    const int n = static_cast<int>(random() % (round % 10 == 0 ? 5000 : 60));
    // Keys are drawn from 0 to spread - 1. A spread well below n forces duplicates, and a large
    // one leaves gaps for absent keys.
    const int spread = 1 + static_cast<int>(random() % (2 * n + 2));
    std::vector<int> keys(static_cast<std::size_t>(n));
    for (int& k : keys) k = static_cast<int>(random() % static_cast<unsigned>(spread));
    std::sort(keys.begin(), keys.end());
    // The range runs from -1 to spread, so some searches fall below every key and some above.
    const int key = static_cast<int>(random() % static_cast<unsigned>(spread + 2)) - 1;
    int comparisons = 0;
    const int limit = 2 * 13 + 40;  // far above log2(5000) + 12: a loop shows as a failure
    const std::int32_t pos = db::SteppingSearch(n, [&](std::int32_t i) {
      if (++comparisons > limit) throw std::runtime_error("does not end");
      const int at = keys[static_cast<std::size_t>(i)];
      // The sign tells the search where to go: positive when the key belongs after item i,
      // negative when before, zero on a match.
      return (key > at) - (key < at);
    });
    longest = std::max(longest, comparisons);
    const auto bound = std::lower_bound(keys.begin(), keys.end(), key);
    const bool present = bound != keys.end() && *bound == key;
    // With duplicates, the search may stop at any equal item, so only the key found there is
    // checked. For an absent key the position must be the exact insertion point.
    if (present) {
      ASSERT_TRUE(pos >= 0 && pos < n && keys[static_cast<std::size_t>(pos)] == key)
          << "round " << round << " n " << n << " key " << key << " pos " << pos;
    } else {
      ASSERT_EQ(pos, bound - keys.begin()) << "round " << round << " n " << n << " key " << key;
    }
  }
  // 13 is log2(5000) rounded up, the cost of plain halving. The other 12 are the allowance for the
  // stepping.
  EXPECT_LE(longest, 13 + 12);
}

// Any nonzero byte counts as a match, so the inputs include 2 and 0x80 to tell logical operations
// from bitwise ones.
TEST(EngineArrays, MatchSets) {
  db::TBitsArray bits(6);
  EXPECT_EQ(bits.Size(), 6);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(bits.GetValue(i), 0);
  bits.Invert();  // all-zero becomes all-matched
  for (int i = 0; i < 6; ++i) EXPECT_EQ(bits.GetValue(i), 1);

  auto values = [](const db::TBitsArray& b) {
    return std::vector<std::uint8_t>(b.Data(), b.Data() + b.Size());
  };
  db::TBitsArray a(6), b(6);
  const std::uint8_t av[] = {0, 1, 2, 0, 1, 0x80};
  const std::uint8_t bv[] = {0, 0, 1, 1, 1, 1};
  for (int i = 0; i < 6; ++i) {
    a.SetValue(i, av[i]);
    b.SetValue(i, bv[i]);
  }
  db::TBitsArray anded = a;
  // A bitwise AND of 2 and 1, or of 0x80 and 1, would give 0 and lose the match.
  anded.AndWith(b);
  EXPECT_EQ(values(anded), (std::vector<std::uint8_t>{0, 0, 1, 0, 1, 1}));  // 2 and 1 both match
  db::TBitsArray ored = a;
  ored.OrWith(b);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(ored.GetValue(i) != 0, av[i] != 0 || bv[i] != 0);
  db::TBitsArray twice = a;
  // Inverting writes plain 0 or 1, so doing it twice turns 2 and 0x80 into 1 and does not restore
  // the original bytes.
  twice.Invert();
  EXPECT_EQ(values(twice), (std::vector<std::uint8_t>{1, 0, 0, 1, 0, 0}));
  twice.Invert();
  EXPECT_EQ(values(twice), (std::vector<std::uint8_t>{0, 1, 1, 0, 1, 1}));

  // Resizing keeps existing bytes as they are, so 0x80 is not reduced to 1, and new entries start
  // at 0.
  a.SetSize(8);
  EXPECT_EQ(a.GetValue(6), 0);
  EXPECT_EQ(a.GetValue(5), 0x80);
  a.Fill(1);
  // Entries 2 and 3 held 1 before the cut and must come back as 0, not with their old contents.
  a.SetSize(2);
  a.SetSize(4);
  EXPECT_EQ(values(a), (std::vector<std::uint8_t>{1, 1, 0, 0}));
}

TEST(EngineArrays, BlobListsFreeAndClearExtents) {
  db::TdnBLOBHeadersArray headers(3);
  for (int i = 0; i < 3; ++i) {
    headers.Header(i).PartsCount = 2;
    headers.Header(i).StoredSize = 100 + i;
    headers.Header(i).PlainSize = 200 + i;
    headers.Header(i).PartsOffset = 40;
    headers.Parts(i) = {{i, 1}, {i + 10, 2}};
  }
  // Clearing a row empties its header and its parts but doesn't remove the row, so row 2 keeps its
  // place and its stored size of 102.
  headers.ClearEntry(1);
  EXPECT_EQ(headers.Header(1).PartsCount, 0);
  EXPECT_EQ(headers.Header(1).StoredSize, 0);
  EXPECT_EQ(headers.Header(1).PlainSize, 0);
  EXPECT_TRUE(headers.Parts(1).empty());
  EXPECT_EQ(headers.Header(2).StoredSize, 102);

  // Rows cut off and grown back are empty even within the capacity.
  headers.SetCount(1);
  headers.SetCount(3);
  EXPECT_EQ(headers.Header(2).PartsCount, 0);
  EXPECT_EQ(headers.Header(2).StoredSize, 0);
  EXPECT_TRUE(headers.Parts(2).empty());
  EXPECT_EQ(headers.Parts(0).size(), 2u);
  headers.SetCount(0);
  EXPECT_EQ(headers.Capacity(), 0);

  db::TdnBLOBPartsArray parts(0);
  const db::BLOBExtent extents[] = {{1, 2}, {5, 1}, {9, 4}};
  // A part count of zero must append nothing, even with a valid pointer.
  parts.AppendParts(extents, 0);
  EXPECT_EQ(parts.Count(), 0);
  parts.AppendParts(extents, 2);
  parts.AppendParts(extents + 2, 1);
  // Removes {5, 1}, so {9, 4} moves down to index 1 with both of its fields intact.
  parts.Delete(1);
  ASSERT_EQ(parts.Count(), 2);
  EXPECT_EQ(parts[0].FirstBlock, 1);
  EXPECT_EQ(parts[1].FirstBlock, 9);
  EXPECT_EQ(parts[1].BlockCount, 4);
}

TEST(EngineArrays, LockRoutinesAreReentrantAndExclusive) {
  db::PCSRecord cs = db::AllocCS();
  ASSERT_TRUE(cs);
  db::InitCS(*cs);
  // The lock is taken twice before the other thread starts, so that thread blocks in its first
  // EnterCS until both leaves are done.
  db::EnterCS(*cs);
  db::EnterCS(*cs);  // the same thread enters again
  int counter = 0;
  std::thread other([&] {
    for (int i = 0; i < 1000; ++i) {
      db::EnterCS(*cs);
      ++counter;
      db::LeaveCS(*cs);
    }
  });
  // These increments need no further locking because this thread still holds the lock. If the lock
  // did not exclude the other thread, updates could be lost and the total could miss 2000.
  for (int i = 0; i < 1000; ++i) ++counter;  // the other thread waits for both leaves
  db::LeaveCS(*cs);
  db::LeaveCS(*cs);
  // The join must come before DoneCS and FreeCS, since the other thread uses the lock until its
  // loop ends. It also makes the plain read of the counter valid.
  other.join();
  EXPECT_EQ(counter, 2000);
  db::DoneCS(*cs);
  db::FreeCS(cs);
  EXPECT_EQ(cs, nullptr);
}

}  // namespace

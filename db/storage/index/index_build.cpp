// Sort and check of index orders; see index_build.h.
#include "db/storage/index/index_build.h"

#include <algorithm>
#include <numeric>

#include "db/storage/index/key_compare.h"

namespace db {
namespace {

// Compact keys of every record, KeySize() bytes each, by record number.
std::vector<std::uint8_t> ReadKeys(const TKeyExtractor& extractor, IIndexedTable& table, bool report) {
  const std::int32_t count = table.TableHeader().RecordCount;
  const auto keySize = static_cast<std::size_t>(extractor.KeySize());
  // One flat buffer holds the keys, record r's at r * keySize, so the sort reaches a key by
  // arithmetic and never goes back to the table.
  std::vector<std::uint8_t> keys(static_cast<std::size_t>(count) * keySize);
  // Spaces reports about one percent apart: 250 records give step 2, and r = 50 reports 20. The
  // lower bound of 1 keeps r % step from dividing by zero below 100 records.
  const std::int32_t step = std::max(count / 100, 1);
  for (std::int32_t r = 0; r < count; ++r) {
    extractor.Extract(table.RecordBuffer(r), keys.data() + static_cast<std::size_t>(r) * keySize);
    if (report && count > 1 && r % step == 0) {
      // The product is taken in 64 bits because r * 100 leaves int32 once r passes 21,474,836.
      table.DoBuildIndexesProgress(false, false, static_cast<std::int32_t>(std::int64_t{r} * 100 / count));
    }
  }
  return keys;
}

}  // namespace

void BuildIndex(const IndexHeaderType& index, IIndexedTable& table, TIndexOrder& order, bool report) {
  const TKeyExtractor extractor(index, table.FieldHeaders(), table.Geometry());
  const std::vector<std::uint8_t> keys = ReadKeys(extractor, table, report);
  const auto keySize = static_cast<std::size_t>(extractor.KeySize());
  const TKeyComparator& compare = extractor.Comparator();
  std::vector<std::int32_t> numbers(static_cast<std::size_t>(table.TableHeader().RecordCount));
  std::iota(numbers.begin(), numbers.end(), 0);
  // Sorts record numbers, not keys. The record id decides between equal keys, so std::sort not
  // being stable does not matter.
  std::sort(numbers.begin(), numbers.end(), [&](std::int32_t a, std::int32_t b) {
    return compare.CompareWithId(keys.data() + static_cast<std::size_t>(a) * keySize,
                                 keys.data() + static_cast<std::size_t>(b) * keySize) < 0;
  });
  // The order is replaced only here, so an exception while reading or sorting leaves its old
  // contents.
  order.Assign(numbers);
}

// Equal length, numbers in range and no repeats together prove a permutation; neighbouring keys
// are compared in the same pass.
bool IsSortedPermutation(const IndexHeaderType& index, IIndexedTable& table, const TIndexOrder& order) {
  const std::int32_t count = table.TableHeader().RecordCount;
  if (order.Count() != count) return false;
  const TKeyExtractor extractor(index, table.FieldHeaders(), table.Geometry());
  const auto keySize = static_cast<std::size_t>(extractor.KeySize());
  std::vector<bool> seen(static_cast<std::size_t>(count), false);
  std::vector<std::uint8_t> previous(keySize), current(keySize);
  bool first = true;
  for (auto c = order.CursorAt(0); !c.AtEnd(); c.Next()) {
    const std::int32_t r = c.Value();
    // Must come before the record is read, since the numbers may come straight from a file. With 3
    // records, 0, 2, 2 fails at the second 2.
    if (r < 0 || r >= count || seen[static_cast<std::size_t>(r)]) return false;
    seen[static_cast<std::size_t>(r)] = true;
    extractor.Extract(table.RecordBuffer(r), current.data());
    if (!first && extractor.Comparator().CompareWithId(previous.data(), current.data()) > 0) return false;
    first = false;
    previous.swap(current);
  }
  return true;
}

}  // namespace db

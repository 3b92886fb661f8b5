// TdnBLOBHeadersArray and TdnBLOBPartsArray.
#include "db/storage/arrays/engine_arrays_blob.h"

#include <algorithm>

namespace db {

// Stores the BLOB headers of a table with their extent lists, and separate lists of extents. Both
// arrays take their capacity from the shared growth rule and reset added entries, as spare
// capacity may hold old contents. A header and its extent list share one index, so the two vectors
// are resized together.
TdnBLOBHeadersArray::TdnBLOBHeadersArray(std::int32_t initialCount) : growth_(1000, 1000, 10000, 1000, 1000) {
  SetCount(initialCount);
}

void TdnBLOBHeadersArray::SetCount(std::int32_t n) {
  const std::int32_t capacity = growth_.CapacityFor(count_, n);
  const auto size = static_cast<std::size_t>(capacity);
  // Rows cut off by the count lose their extent lists even while the
  // capacity keeps them.
  for (std::int32_t i = n; i < count_; ++i) {
    headers_[static_cast<std::size_t>(i)] = TBLOBHeader{};
    // Swapping with an empty vector frees the memory, which clear would keep. It runs before the
    // resize, while these rows still exist in both vectors.
    std::vector<BLOBExtent>().swap(parts_[static_cast<std::size_t>(i)]);
  }
  if (size != headers_.size()) {
    const bool shrinking = size < headers_.size();
    headers_.resize(size);
    parts_.resize(size);
    if (shrinking) {
      headers_.shrink_to_fit();
      parts_.shrink_to_fit();
    }
  }
  for (std::int32_t i = count_; i < n; ++i) {
    headers_[static_cast<std::size_t>(i)] = TBLOBHeader{};
    parts_[static_cast<std::size_t>(i)].clear();
  }
  count_ = n;
}

void TdnBLOBHeadersArray::ClearEntry(std::int32_t index) {
  TBLOBHeader& header = Header(index);
  // The row stays in the array, and its PartsOffset and CRC keep their old values.
  header.PartsCount = 0;
  header.StoredSize = 0;
  header.PlainSize = 0;
  std::vector<BLOBExtent>().swap(parts_[static_cast<std::size_t>(index)]);
}

// With all deltas at 1 the capacity stays close to the count: 5 items cut to 4 keep capacity 5,
// and the next delete brings it to 3.
TdnBLOBPartsArray::TdnBLOBPartsArray(std::int32_t initialCount) : growth_(1, 1, 1, 1, 1) {
  SetCount(initialCount);
}

void TdnBLOBPartsArray::SetCount(std::int32_t n) {
  const auto size = static_cast<std::size_t>(growth_.CapacityFor(count_, n));
  if (size != items_.size()) {
    const bool shrinking = size < items_.size();
    items_.resize(size);
    if (shrinking) items_.shrink_to_fit();
  }
  for (std::int32_t i = count_; i < n; ++i) items_[static_cast<std::size_t>(i)] = BLOBExtent{};
  count_ = n;
}

void TdnBLOBPartsArray::Delete(std::int32_t index) {
  STATION_ASSERT(index >= 0 && index < count_);
  std::move(items_.begin() + index + 1, items_.begin() + count_, items_.begin() + index);
  SetCount(count_ - 1);
}

void TdnBLOBPartsArray::AppendParts(const BLOBExtent* extents, std::int32_t n) {
  if (n <= 0) return;
  const std::int32_t start = count_;
  // May reallocate the storage, so extents must not point into this array.
  SetCount(count_ + n);
  std::copy(extents, extents + n, items_.begin() + start);
}

}  // namespace db

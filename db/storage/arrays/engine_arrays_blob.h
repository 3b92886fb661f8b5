// The BLOB lists of a table: TdnBLOBHeadersArray (one 32-byte BLOB header and
// one extent list per row) and TdnBLOBPartsArray (a list of extents, used as
// the free-extent list and as the extents travelling with a BLOB write).
// Both follow the engine arrays' growth rule; the headers are kept as the
// on-disk record so that the header file image can be read and written
// as it stands.
#pragma once

#include <cstdint>
#include <vector>

#include "db/storage/arrays/engine_arrays.h"
#include "rtl/station_assert.h"

namespace db {

// A run of consecutive blocks of the BLOB data file (8 bytes on disk).
struct BLOBExtent {
  std::int32_t FirstBlock = 0;
  std::int32_t BlockCount = 0;
};
static_assert(sizeof(BLOBExtent) == 8);

// One BLOB header row as stored in the BLOB header file (32 bytes,
// little-endian): extent count, offset of the extent list in the image,
// stored size (after compression and encryption), plain size, the CRC text
// (length byte and up to 12 characters) and 3 unused bytes.
struct TBLOBHeader {
  std::int32_t PartsCount = 0;
  std::int32_t PartsOffset = 0;
  std::int32_t StoredSize = 0;
  std::int32_t PlainSize = 0;
  std::uint8_t CRC[13] = {};
  std::uint8_t Reserved[3] = {};
};
static_assert(sizeof(TBLOBHeader) == 32);

class TdnBLOBHeadersArray {
 public:
  explicit TdnBLOBHeadersArray(std::int32_t initialCount);

  std::int32_t Count() const { return count_; }
  std::int32_t Capacity() const { return growth_.Capacity; }
  std::int32_t GrowDelta() const { return growth_.GrowDelta; }
  std::int32_t ShrinkDelta() const { return growth_.ShrinkDelta; }

  TBLOBHeader& Header(std::int32_t index) {
    STATION_ASSERT(index >= 0 && index < count_);
    return headers_[static_cast<std::size_t>(index)];
  }
  const TBLOBHeader& Header(std::int32_t index) const {
    STATION_ASSERT(index >= 0 && index < count_);
    return headers_[static_cast<std::size_t>(index)];
  }
  // The extent list of a row.
  std::vector<BLOBExtent>& Parts(std::int32_t index) {
    STATION_ASSERT(index >= 0 && index < count_);
    return parts_[static_cast<std::size_t>(index)];
  }
  const std::vector<BLOBExtent>& Parts(std::int32_t index) const {
    STATION_ASSERT(index >= 0 && index < count_);
    return parts_[static_cast<std::size_t>(index)];
  }

  // Added rows are empty headers with empty extent lists; the extent lists
  // of rows cut off are freed.
  void SetCount(std::int32_t n);
  // Parts count, stored size and plain size of the row become 0 and its
  // extent list is freed.
  void ClearEntry(std::int32_t index);

  // First block behind the end of the BLOB data file.
  std::int32_t EndBlock = 0;

 private:
  std::vector<TBLOBHeader> headers_;             // size() == Capacity
  std::vector<std::vector<BLOBExtent>> parts_;  // parallel to headers_
  std::int32_t count_ = 0;
  TdnGrowth growth_;
};

class TdnBLOBPartsArray {
 public:
  explicit TdnBLOBPartsArray(std::int32_t initialCount);

  std::int32_t Count() const { return count_; }
  std::int32_t Capacity() const { return growth_.Capacity; }
  std::int32_t GrowDelta() const { return growth_.GrowDelta; }

  BLOBExtent& operator[](std::int32_t index) {
    STATION_ASSERT(index >= 0 && index < count_);
    return items_[static_cast<std::size_t>(index)];
  }
  const BLOBExtent& operator[](std::int32_t index) const {
    STATION_ASSERT(index >= 0 && index < count_);
    return items_[static_cast<std::size_t>(index)];
  }
  const BLOBExtent* Items() const { return items_.data(); }

  void SetCount(std::int32_t n);
  void Delete(std::int32_t index);
  // Appends the first n extents of `extents` in their order (n > 0).
  void AppendParts(const BLOBExtent* extents, std::int32_t n);

 private:
  std::vector<BLOBExtent> items_;  // size() == Capacity
  std::int32_t count_ = 0;
  TdnGrowth growth_;
};

}  // namespace db

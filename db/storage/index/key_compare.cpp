// Key comparison of index keys; see key_compare.h.
#include "db/storage/index/key_compare.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>

#include "db/storage/values/collation.h"

namespace db {
namespace {

// Copies the bytes instead of casting the pointer, so p may have any alignment. Compact keys need
// this, as their values are packed with no padding.
template <class T>
T Load(const std::uint8_t* p) {
  T v;
  std::memcpy(&v, p, sizeof v);  // records are little-endian like the host
  return v;
}

// Compares rather than subtracts, so extreme integers cannot overflow and unsigned values cannot
// wrap.
template <class T>
int Sign(T a, T b) {
  return a < b ? -1 : (b < a ? 1 : 0);
}

// Doubles exactly; NaN equals NaN and sorts below every number.
int CompareDoubles(double a, double b) {
  const bool na = std::isnan(a), nb = std::isnan(b);
  if (na || nb) return na == nb ? 0 : (na ? -1 : 1);
  return Sign(a, b);
}

// Stored milliseconds rounded to whole ones, saturated at the int64 range.
std::int64_t WholeMilliseconds(double ms) {
  // Slightly under 2^63 (about 9.223e18), so llround gets only values that fit. NaN would pass
  // both tests, so the caller has to settle it first.
  constexpr double kLimit = 9.2e18;
  if (ms >= kLimit) return std::numeric_limits<std::int64_t>::max();
  if (ms <= -kLimit) return std::numeric_limits<std::int64_t>::min();
  return std::llround(ms);
}

// Decodes little-endian 16-bit units up to the first zero unit or the end of the field, so bytes
// left behind a terminator do not affect the order. An odd last byte is ignored.
std::u16string WideText(const std::uint8_t* p, std::int32_t size) {
  std::u16string text;
  for (std::int32_t i = 0; i + 1 < size; i += 2) {
    const auto unit = static_cast<char16_t>(p[i] | p[i + 1] << 8);
    if (unit == 0) break;
    text.push_back(unit);
  }
  return text;
}

// Expects a and b at the value bytes of two non-null fields, and gives the ascending result;
// ComparePart handles nulls and direction.
int CompareValues(const TKeyPart& part, const std::uint8_t* a, const std::uint8_t* b) {
  switch (part.Type) {
    case ftString: {
      const std::string_view sa(reinterpret_cast<const char*>(a), static_cast<std::size_t>(part.Size));
      const std::string_view sb(reinterpret_cast<const char*>(b), static_cast<std::size_t>(part.Size));
      return part.CaseInsensitive ? CollatedStrIComp(sa, sb) : CollatedStrComp(sa, sb);
    }
    case ftWideString:
      return WideStrComp(WideText(a, part.Size), WideText(b, part.Size), part.CaseInsensitive);
    case ftSmallint:
      return Sign(Load<std::int16_t>(a), Load<std::int16_t>(b));
    case ftWord:
      return Sign(Load<std::uint16_t>(a), Load<std::uint16_t>(b));
    case ftInteger:
    case ftTime:
      return Sign(Load<std::int32_t>(a), Load<std::int32_t>(b));
    case ftLargeint:
      return Sign(Load<std::int64_t>(a), Load<std::int64_t>(b));
    case ftBoolean:
      // Any non-zero byte counts as true, so 1 and 255 are equal; false sorts first.
      return Sign(a[0] != 0, b[0] != 0);
    case ftFloat:
    case ftCurrency:
      return CompareDoubles(Load<double>(a), Load<double>(b));
    case ftDate:
      // Days below 1 collapse into day 1: -5, 0 and 1 all compare equal.
      return Sign(std::max(Load<std::int32_t>(a), 1), std::max(Load<std::int32_t>(b), 1));
    case ftDateTime: {
      const double da = Load<double>(a), db = Load<double>(b);
      const bool na = std::isnan(da), nb = std::isnan(db);
      if (na || nb) return na == nb ? 0 : (na ? -1 : 1);
      // 999.6 and 1000.4 both round to 1000 and compare equal, leaving later key fields or the
      // record id to decide.
      return Sign(WholeMilliseconds(da), WholeMilliseconds(db));
    }
    default:  // BCD and anything not indexable
      return 0;
  }
}

// Searches compare keys many times per change: the common fixed-size types
// are compared here, inline, the rest by CompareValues.
inline int ComparePart(const TKeyPart& part, const std::uint8_t* a, const std::uint8_t* b) {
  // Returns before the null and direction handling, so a record id stays ascending even in a
  // descending index.
  if (part.IsRecordId) return Sign(Load<std::uint32_t>(a + part.Offset), Load<std::uint32_t>(b + part.Offset));
  int result = 0;
  const bool nullA = part.NullOffset >= 0 && (a[part.NullOffset] & part.NullMask) != 0;
  const bool nullB = part.NullOffset >= 0 && (b[part.NullOffset] & part.NullMask) != 0;
  // Two nulls are equal whatever their value bytes hold, because those bytes are not compared.
  if (nullA || nullB) {
    result = nullA == nullB ? 0 : (nullA ? -1 : 1);
  } else if (part.Type == ftInteger) {
    result = Sign(Load<std::int32_t>(a + part.Offset), Load<std::int32_t>(b + part.Offset));
  } else if (part.Type == ftLargeint) {
    result = Sign(Load<std::int64_t>(a + part.Offset), Load<std::int64_t>(b + part.Offset));
  } else {
    result = CompareValues(part, a + part.Offset, b + part.Offset);
  }
  return part.Ascending ? result : -result;
}

// Flags are packed lowest bit first: flag 10 is bit 2 of byte 1. A flag past the end reads as
// false, which for AscendingFlags means descending.
bool Bit(const std::vector<std::uint8_t>& flags, std::size_t i) {
  return i / 8 < flags.size() && (flags[i / 8] >> (i % 8) & 1) != 0;
}

}  // namespace

TKeyComparator TKeyComparator::ForRecords(const IndexHeaderType& index, const std::vector<TFieldHeader>& fields,
                                          const TRecordGeometry& geometry) {
  TKeyComparator c;
  c.idOffset_ = geometry.RecordDataSize;
  for (std::size_t i = 0; i < index.Fields.size(); ++i) {
    const std::int32_t f = index.Fields[i];
    TKeyPart part;
    // Any field number outside the table's fields, negative or too large, stands for the record
    // id. NullOffset keeps its -1 here.
    if (f < 0 || static_cast<std::size_t>(f) >= fields.size()) {
      part.IsRecordId = true;
      part.Type = ftInteger;
      part.Offset = geometry.RecordDataSize;
      part.Size = 4;
    } else {
      const auto fi = static_cast<std::size_t>(f);
      part.Type = fields[fi].FieldType;
      part.Offset = geometry.FieldOffsets[fi];
      part.Size = fields[fi].Size;
      // The null bitmap goes by field number f, whereas the flags below go by key position i.
      // Field 10 gives byte 1, mask 4.
      part.NullOffset = geometry.NullBitmapOffset + f / 8;
      part.NullMask = static_cast<std::uint8_t>(1u << (f % 8));
      // DescendingAll overrides the per-field flags rather than reversing them, so a field already
      // descending stays descending.
      part.Ascending = Bit(index.AscendingFlags, i) && index.DescendingAll == 0;
      part.CaseInsensitive = Bit(index.CaseFlags, i) || index.CaseInsensitiveAll == 1;
    }
    c.parts_.push_back(part);
  }
  return c;
}

// With n zero or negative nothing is compared and every pair counts as equal.
int TKeyComparator::Compare(const std::uint8_t* a, const std::uint8_t* b, std::int32_t n) const {
  const std::size_t count = n < 0 ? 0 : std::min(parts_.size(), static_cast<std::size_t>(n));
  for (std::size_t i = 0; i < count; ++i) {
    if (const int r = ComparePart(parts_[i], a, b); r != 0) return r;
  }
  return 0;
}

// Returns 0 only when the record ids match too, so records with distinct ids always have a
// definite order.
int TKeyComparator::CompareWithId(const std::uint8_t* a, const std::uint8_t* b) const {
  for (const auto& part : parts_) {
    if (const int r = ComparePart(part, a, b); r != 0) return r;
  }
  return Sign(Load<std::uint32_t>(a + idOffset_), Load<std::uint32_t>(b + idOffset_));
}

// Example: key fields of 4 and 8 bytes get offsets 0 and 4, the record id 12, the null bytes 16
// and 17, and KeySize is 18.
TKeyExtractor::TKeyExtractor(const IndexHeaderType& index, const std::vector<TFieldHeader>& fields,
                             const TRecordGeometry& geometry)
    : raw_(TKeyComparator::ForRecords(index, fields, geometry)) {
  // Compact layout: values in key order, record id, one null byte per part.
  std::int32_t offset = 0;
  // Copying the parts keeps type, direction and case handling, so compact keys sort as the records
  // do; only the places change below.
  compact_.parts_ = raw_.parts_;
  for (auto& part : compact_.parts_) {
    // A record-id part takes no value space; it is pointed at the one id stored after the values.
    if (part.IsRecordId) continue;
    part.Offset = offset;
    offset += part.Size;
  }
  compact_.idOffset_ = offset;
  offset += 4;
  for (std::size_t i = 0; i < compact_.parts_.size(); ++i) {
    auto& part = compact_.parts_[i];
    if (part.IsRecordId) {
      part.Offset = compact_.idOffset_;
      continue;
    }
    // Null bytes are numbered by key position, so a record-id part has one as well, though its
    // NullOffset stays -1.
    part.NullOffset = offset + static_cast<std::int32_t>(i);
    part.NullMask = 1;
  }
  keySize_ = offset + static_cast<std::int32_t>(compact_.parts_.size());
}

// Parts of raw_ and compact_ correspond by position, which lets one index serve as source and
// target.
void TKeyExtractor::Extract(const std::uint8_t* record, std::uint8_t* key) const {
  for (std::size_t i = 0; i < raw_.parts_.size(); ++i) {
    const TKeyPart& from = raw_.parts_[i];
    const TKeyPart& to = compact_.parts_[i];
    if (from.IsRecordId) {
      key[compact_.idOffset_ + 4 + static_cast<std::int32_t>(i)] = 0;  // its null byte, never set
      continue;
    }
    std::memcpy(key + to.Offset, record + from.Offset, static_cast<std::size_t>(from.Size));
    key[to.NullOffset] = (record[from.NullOffset] & from.NullMask) != 0 ? 1 : 0;
  }
  // Copied even when the id is not a key field, since CompareWithId reads it as the tie-break.
  std::memcpy(key + compact_.idOffset_, record + raw_.idOffset_, 4);
}

// Prepares a comparator on each call; for many comparisons under one index, keep a TKeyComparator
// instead.
int CompareRecords(const IndexHeaderType& index, const std::vector<TFieldHeader>& fields,
                   const TRecordGeometry& geometry, const std::uint8_t* a, const std::uint8_t* b, std::int32_t n) {
  return TKeyComparator::ForRecords(index, fields, geometry).Compare(a, b, n);
}

}  // namespace db

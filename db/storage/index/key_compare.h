// Key comparison of index keys on raw record bytes. A TKeyComparator is
// prepared once per index from its definition and the table's record
// geometry; it then compares two records (or two compact keys, see
// TKeyExtractor) field by field without allocating for fixed-size types.
// Rules per key field: record id unsigned and always ascending; null below
// every value (a descending field reverses that too); String by the
// collation rank tables, WideString by the wide collator; DateTime by its
// stored milliseconds rounded to whole ones; Date by max(day, 1); Float and
// Currency exactly with NaN below every number; BCD always equal.
// The result is a strict weak order.
#pragma once

#include <cstdint>
#include <vector>

#include "db/storage/format/table_format.h"

namespace db {

// Where one key field lies in the bytes compared.
struct TKeyPart {
  TFieldType Type = ftUnknown;
  bool IsRecordId = false;      // the record-id column (unsigned int32)
  std::int32_t Offset = 0;      // value bytes
  std::int32_t Size = 0;
  std::int32_t NullOffset = -1; // byte holding the null flag, -1 = never null
  std::uint8_t NullMask = 0;
  bool Ascending = true;
  bool CaseInsensitive = false;
};

class TKeyComparator {
 public:
  TKeyComparator() = default;
  // Over whole records of this geometry.
  static TKeyComparator ForRecords(const IndexHeaderType& index, const std::vector<TFieldHeader>& fields,
                                   const TRecordGeometry& geometry);

  // Negative, 0 or positive as a sorts before, with or after b over the
  // first n key fields (all when n is beyond the key).
  int Compare(const std::uint8_t* a, const std::uint8_t* b, std::int32_t n) const;
  // Every key field, then the record ids (unsigned): the order's own rule.
  int CompareWithId(const std::uint8_t* a, const std::uint8_t* b) const;

  std::int32_t KeyFieldCount() const { return static_cast<std::int32_t>(parts_.size()); }
  const std::vector<TKeyPart>& Parts() const { return parts_; }

 private:
  friend class TKeyExtractor;
  std::vector<TKeyPart> parts_;
  std::int32_t idOffset_ = 0;
};

// Copies the bytes a key needs (key field values, record id, one null flag
// byte per key field) out of a record into a compact key, so a sort holds
// keys instead of whole records; Comparator() compares such keys.
class TKeyExtractor {
 public:
  TKeyExtractor(const IndexHeaderType& index, const std::vector<TFieldHeader>& fields,
                const TRecordGeometry& geometry);
  std::int32_t KeySize() const { return keySize_; }
  // Writes KeySize() bytes to key.
  void Extract(const std::uint8_t* record, std::uint8_t* key) const;
  const TKeyComparator& Comparator() const { return compact_; }

 private:
  TKeyComparator raw_;
  TKeyComparator compact_;
  std::int32_t keySize_ = 0;
};

// The first n key fields of index on two records of the table.
int CompareRecords(const IndexHeaderType& index, const std::vector<TFieldHeader>& fields,
                   const TRecordGeometry& geometry, const std::uint8_t* a, const std::uint8_t* b, std::int32_t n);

}  // namespace db

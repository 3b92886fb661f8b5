// TUlvoAOUnion: the node of UNION, INTERSECT and EXCEPT (MINUS). Both
// inputs are complete queries, executed while the node is built; their
// result tables' fields are paired (by position, by name with
// CORRESPONDING, or by a CORRESPONDING BY list) and each pair becomes a
// column that reads the left field, and the right one once UNION switched
// sides. UNION concatenates the inputs; INTERSECT and EXCEPT order both
// inputs by the paired fields and merge them. DISTINCT is the result
// table's distinct-field list.
//
// The merges read a copy of an input's TOP window, so that ordering the
// input by the paired fields keeps the window's rows.
//
// Cursor of UNION:      left rows ... (SwitchToRight) right rows ... Eof.
// Cursor of INTERSECT:  First/Next -> Seek: left < right: left on;
//                       left > right: right on (end when right is done);
//                       equal: deliver the left row.
// Cursor of EXCEPT:     Seek: equal: left on; left < right or right done:
//                       deliver; left > right: right on.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "db/sql/ops/ao.h"
#include "db/sql/ops/temporary_table.h"

namespace db {

// The set kinds of TUlvoAOUnion.
inline constexpr std::uint8_t kSetUnion = 0;
inline constexpr std::uint8_t kSetIntersect = 1;
inline constexpr std::uint8_t kSetExcept = 2;

class TUlvoAOUnion : public TUlvoAO {
 public:
  // A set operation of `setKind` over the two inputs; `distinct` unless ALL
  // was given; `correspondingBy` the CORRESPONDING BY names (none: pair by
  // name when `corresponding`, else by position). Executes both inputs and
  // pairs their fields: 35 for positional pairing of different column
  // counts, 36 without a pair, 37 for an empty CORRESPONDING BY list, 38
  // for a pair without a common type, 39 for one that cannot be compared.
  TUlvoAOUnion(std::unique_ptr<TUlvoAO> left, std::unique_ptr<TUlvoAO> right, std::uint8_t setKind,
               bool corresponding, bool distinct, const TUTblFields* correspondingBy);
  // The base materialisation; the window copies go with the inputs.
  void Materialize() override;

  void First() override;
  void Next() override;
  bool Eof() override;

  // Compares the paired fields of the current left and right rows into
  // LastCompare: 0 equal (nulls equal nulls), 1 left greater, 2 left
  // smaller, a null counting as the smallest value. 38 and 39 for values
  // that do not compare.
  void CompareRows();
  // Points every column at the right input's result table and field.
  void SwitchToRight();

  bool AtEnd = false;                     // an INTERSECT or EXCEPT found no further row
  std::uint8_t SetKind = kSetUnion;       // 0 UNION, 1 INTERSECT, 2 EXCEPT
  TdnIntArray LeftFields{0, 16, 1024};    // paired field numbers in the left result table
  TdnIntArray RightFields{0, 16, 1024};   // paired field numbers in the right result table
  std::uint8_t LastCompare = 0;           // the last CompareRows' result
  bool FirstStep = false;                 // First ran, Next not yet (INTERSECT, EXCEPT)
  bool ReadingLeft = true;                // UNION still reads the left input

 private:
  // Points every column back at the left input (a repeated First).
  void SwitchToLeft();
  // Moves the merge of INTERSECT or EXCEPT to its next delivered left row.
  void Seek();
  // The names of the pair `k` for messages.
  std::string LeftName(std::int32_t k) const;
  std::string RightName(std::int32_t k) const;

  std::vector<std::string> leftNames_;   // the paired fields' names, for messages
  std::vector<std::string> rightNames_;
  // The tables the node reads: each input's result table, or the copy of
  // its TOP window that a merge orders anew (owned, temporary).
  TUlvoTable* leftTable_ = nullptr;
  TUlvoTable* rightTable_ = nullptr;
  TTemporaryTablePtr leftCopy_;
  TTemporaryTablePtr rightCopy_;
};

}  // namespace db

// TUlvoAOJoin: the operator-tree node of CROSS, INNER, LEFT, RIGHT and FULL
// joins. Its columns are the left input's followed by the right input's.
// A cross join walks every right row for every left row. The other kinds
// merge the two inputs, each materialised and ordered on its key columns
// once: a run of equal right keys is remembered by its first position and
// walked again only for further left rows of the same key, so each input is
// read in one pass apart from those runs.
//
// An outer join's ON remainder (OnRemainder) is part of the match: a pair is
// delivered only when it passes; a kept-side row that passes with no
// partner is delivered with the other side null. Filter stays the
// condition applied to the joined rows (WHERE conjuncts).
//
// Merge cursor:
//   Compare --keys equal--> Run (left row against the run's right rows)
//   Run --next left row has the same key--> Run (right input back at RunStart)
//   Run --left key moves on--> RunRest (unmatched run rows for RIGHT/FULL)
//   RunRest --> Compare (right input after the run)
//   Compare --the kind's rule ends the merge--> AtEnd
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "db/sql/ops/ao.h"

namespace db {

// Join kinds as the parser numbers them (2 has no SQL form and is not built).
namespace join_kind {
inline constexpr std::uint8_t Cross = 0;
inline constexpr std::uint8_t Inner = 1;
inline constexpr std::uint8_t Left = 3;
inline constexpr std::uint8_t Right = 4;
inline constexpr std::uint8_t Full = 5;
}  // namespace join_kind

class TUlvoAOJoin : public TUlvoAO {
 public:
  // A join of the two inputs of `joinKind`. Natural joins pair equally named
  // columns; inner and outer joins resolve the key items (qualifier and
  // name) among the node's columns. Errors: 6 and 23 for key lists of
  // different length, 20 and 21 for a key item matching no or several
  // columns, 22 without any pair, 27 for a pair from one input.
  TUlvoAOJoin(std::unique_ptr<TUlvoAO> left, std::unique_ptr<TUlvoAO> right, std::uint8_t joinKind, bool natural,
              const TUTblFields& leftKeys, const TUTblFields& rightKeys);
  ~TUlvoAOJoin() override;

  void First() override;
  void Next() override;
  bool Eof() override { return AtEnd; }
  // A cross join's row count before materialisation: the product of the
  // inputs' counts (at most the largest 32-bit count); 0 for the other kinds.
  std::int32_t RecordCount() override;
  // Binds the ON remainder, then runs as every node.
  void Execute(bool forCursor) override;
  // A join that is read by another node (it has no select list) writes
  // every column, so whatever its reader binds later is in its table.
  void Materialize() override;

  // Compares the key values of the current left and right rows into
  // LastCompare (CompareValues' codes); clears LeftNull and RightNull.
  // 26 for keys without a common type, 29 for keys that do not compare.
  void CompareKeys();

  bool IsCross = false;        // kind 0
  bool IsOuter = false;        // kind 3, 4 or 5
  bool IsInner = false;        // kind 1
  std::uint8_t JoinKind = 0;   // join_kind
  TdnIntArray LeftKeys{0, 16, 1024};   // key columns of this node from the left input
  TdnIntArray RightKeys{0, 16, 1024};  // their partners from the right input
  std::uint8_t LastCompare = 0;        // the last CompareKeys' result
  std::int32_t RunStart = 0;           // position (from 0) of the current run's first right row
  bool InRun = false;                  // the right input walks a run of equal keys
  bool FirstStep = false;              // First ran, Next did not yet
  bool AtEnd = false;                  // no further row
  TExpressionPtr OnRemainder;          // an outer join's ON condition beyond the key pairs (owned)
  std::int64_t DeliveredRows = 0;      // rows the cursor has delivered since First

 private:
  enum class TStep : std::uint8_t { Compare, Run, RunRest };
  // What the delivered row leaves to do when the cursor moves on.
  enum class TMove : std::uint8_t { None, Left, Right, RunRight };

  bool KeepsLeft() const { return JoinKind == join_kind::Left || JoinKind == join_kind::Full; }
  bool KeepsRight() const { return JoinKind == join_kind::Right || JoinKind == join_kind::Full; }
  // Moves the merge on to the next row to deliver, or to the end.
  void Produce();
  // Marks the current state as a delivered row with the given null sides.
  void Deliver(bool leftNull, bool rightNull, TMove move);
  // The right input's cursor, its position (from 0) tracked in rightPos_.
  void RightFirst();
  void RightNext();
  // Puts the right input on position `position` (from 0); past its last
  // row it stands at its end.
  void SeekRight(std::int32_t position);
  // Whether the ON remainder holds for the current pair (47 when its value
  // is not Boolean; null is false).
  bool RemainderAccepts();

  TStep step_ = TStep::Compare;
  TMove move_ = TMove::None;
  std::int32_t rightPos_ = 0;     // the right input's position (from 0)
  std::int32_t runIndex_ = 0;     // the right input's offset inside the run
  std::int32_t runLength_ = 0;    // rows of the run, known once walked
  std::int32_t restIndex_ = 0;    // RunRest's offset inside the run
  bool leftMatched_ = false;      // the current left row was delivered with a partner
  std::vector<bool> runMatched_;  // run rows delivered with a partner
};

}  // namespace db

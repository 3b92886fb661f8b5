// The join node: construction with its key pairs, the cross product and
// the sort-merge of the other kinds.
#include "db/sql/ops/join_node.h"

#include <limits>
#include <string>
#include <utility>

#include "db/access/ulvo_table.h"
#include "db/sql/expr/expression.h"
#include "db/storage/values/tbl_exception.h"
#include "rtl/strutils.h"

namespace db {

namespace {

// Appends to `node` a copy of each column of `input`, reading that column.
void CopyJoinColumns(TUlvoAO& node, TUlvoAO& input) {
  // Columns are appended in input order. The constructor copies the left input first and relies on
  // its columns having the lower numbers.
  for (std::int32_t i = 0; i < input.ColumnCount; ++i) {
    const TUTblFieldLink& from = input.Columns[static_cast<std::size_t>(i)];
    TUTblFieldLink link;
    link.Name = from.Name;
    link.DataType = from.DataType;
    link.Size = from.Size;
    link.Hidden = from.Hidden;
    link.OwnsExpression = from.OwnsExpression;
    link.IsAggregate = from.IsAggregate;
    // A plain pointer into an input the join owns. Materialize points the selected columns at the
    // result table before it releases the inputs.
    link.SourceNode = &input;
    link.SourceColumn = i;
    node.AddColumn(std::move(link));
  }
}

}  // namespace

TUlvoAOJoin::TUlvoAOJoin(std::unique_ptr<TUlvoAO> left, std::unique_ptr<TUlvoAO> right, std::uint8_t joinKind,
                         bool natural, const TUTblFields& leftKeys, const TUTblFields& rightKeys)
    : TUlvoAO(std::move(left), std::move(right)), JoinKind(joinKind) {
  IsCross = joinKind == join_kind::Cross;
  IsInner = joinKind == join_kind::Inner;
  IsOuter = joinKind == join_kind::Left || joinKind == join_kind::Right || joinKind == join_kind::Full;
  // Natural joins find their own keys and cross joins have none, so only the other kinds need
  // lists of equal length.
  if (!IsCross && !natural && leftKeys.Count != rightKeys.Count) {
    throw UTblException(6, "", {std::int64_t{leftKeys.Count}, std::int64_t{rightKeys.Count}});
  }
  CopyJoinColumns(*this, *Left);
  const std::int32_t leftColumns = ColumnCount;
  CopyJoinColumns(*this, *Right);
  const auto fromLeft = [&](std::int32_t column) { return column < leftColumns; };

  if (natural) {
    // Pairs columns of the same name, ignoring case. With left columns ID, Name and right columns
    // id, City, numbered 0 to 3, the only pair is 0 and 2.
    for (std::int32_t j = leftColumns; j < ColumnCount; ++j) {
      for (std::int32_t i = 0; i < leftColumns; ++i) {
        if (!rtl::SameText(Columns[static_cast<std::size_t>(i)].Name, Columns[static_cast<std::size_t>(j)].Name)) {
          continue;
        }
        LeftKeys.Append(i);
        RightKeys.Append(j);
      }
    }
    for (std::int32_t k = 0; k < LeftKeys.Count(); ++k) {
      for (const std::int32_t column : {LeftKeys[k], RightKeys[k]}) {
        TUTblFieldLink& link = Columns[static_cast<std::size_t>(column)];
        // A hidden column is not materialised, so the key is made visible here and, by the
        // FindColumns call, in the input that delivers it. Otherwise the merge could not read it.
        link.Hidden = false;
        link.SourceNode->FindColumns(link.SourceNode->Columns[static_cast<std::size_t>(link.SourceColumn)].Name,
                                     "", true, nullptr, false);
      }
    }
  } else if (!IsCross) {
    // Names are looked up among the columns of both inputs, so a key may come from either side;
    // the sides are sorted out below. A name that is missing or ambiguous raises the code of its
    // list.
    const auto resolve = [&](const TUTblFields& items, TdnIntArray& keys, std::int32_t code) {
      for (std::int32_t i = 0; i < items.Count; ++i) {
        const TUTblSelectListItem& item = items.Items[static_cast<std::size_t>(i)];
        TdnIntArray found(0, 16, 1024);
        const std::int32_t matches = FindColumns(item.FieldName, item.TableName, true, &found, false);
        if (matches != 1 || found.Count() != 1) {
          throw UTblException(code, "", {item.TableName, item.FieldName, std::int64_t{i}, std::int64_t{matches}});
        }
        keys.Append(found[0]);
      }
    };
    resolve(leftKeys, LeftKeys, 20);
    resolve(rightKeys, RightKeys, 21);
  }

  if (!IsCross) {
    if (LeftKeys.Count() != RightKeys.Count()) {
      throw UTblException(23, "", {std::int64_t{LeftKeys.Count()}, std::int64_t{RightKeys.Count()}});
    }
    // A natural join whose inputs share no column name ends here.
    if (LeftKeys.Count() == 0) throw UTblException(22, "", {std::int64_t{0}});
    std::string leftOrder;
    std::string rightOrder;
    for (std::int32_t k = 0; k < LeftKeys.Count(); ++k) {
      if (fromLeft(LeftKeys[k]) == fromLeft(RightKeys[k])) {
        const TUTblFieldLink& a = Columns[static_cast<std::size_t>(LeftKeys[k])];
        const TUTblFieldLink& b = Columns[static_cast<std::size_t>(RightKeys[k])];
        throw UTblException(27, "", {a.Name, b.Name, std::int64_t{LeftKeys[k]}, std::int64_t{RightKeys[k]}});
      }
      // From here on LeftKeys refers to the left input only and RightKeys to the right one. With
      // two left columns, a pair written as 2, 0 becomes 0, 2.
      if (!fromLeft(LeftKeys[k])) std::swap(LeftKeys[k], RightKeys[k]);
      std::string name;
      const TUTblFieldLink& l = Columns[static_cast<std::size_t>(LeftKeys[k])];
      // The order is applied to the input's own table, so it needs the name used there, not the
      // join's.
      Left->GetColumnName(l.SourceColumn, false, name);
      leftOrder += (k > 0 ? "," : "") + name;
      const TUTblFieldLink& r = Columns[static_cast<std::size_t>(RightKeys[k])];
      Right->GetColumnName(r.SourceColumn, false, name);
      rightOrder += (k > 0 ? "," : "") + name;
    }
    // The merge depends on both inputs being sorted by the same keys in the same sequence: a row
    // it has passed as smaller is not compared again.
    Left->SetOrder(leftOrder, "", "");
    Right->SetOrder(rightOrder, "", "");
  }
  // Comes after the pairing, which needs equal names on both sides; this step makes them distinct.
  NameColumns();
  Materialized = false;
}

TUlvoAOJoin::~TUlvoAOJoin() = default;

std::int32_t TUlvoAOJoin::RecordCount() {
  if (Materialized) return TUlvoAO::RecordCount();
  // The size of a merge is not known before it runs, so the other kinds report 0 until they are
  // materialised.
  if (!IsCross || !Left || !Right) return 0;
  // Multiplied in 64 bits and then capped: 100000 by 100000 rows gives 2147483647 instead of an
  // overflow.
  const std::int64_t product =
      std::int64_t{Left->ResultRecordCount()} * std::int64_t{Right->ResultRecordCount()};
  constexpr std::int64_t kMost = std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(product < kMost ? product : kMost);
}

void TUlvoAOJoin::Execute(bool forCursor) {
  // Must precede the base call, which may materialise the join and evaluate this condition for its
  // rows.
  if (OnRemainder && !OnRemainder->IsEmpty()) OnRemainder->Bind(this);
  TUlvoAO::Execute(forCursor);
}

void TUlvoAOJoin::Materialize() {
  // Without a select list every column belongs to the result, and the base method would skip the
  // hidden ones.
  if (SelectList.Count() == 0) {
    for (TUTblFieldLink& link : Columns) link.Hidden = false;
  }
  TUlvoAO::Materialize();
}

void TUlvoAOJoin::CompareKeys() {
  // The flags may still describe an outer row delivered earlier. They are cleared so that the keys
  // come from the rows the cursors stand on.
  LeftNull = false;
  RightNull = false;
  LastCompare = 0;
  TTypedValue a;
  TTypedValue b;
  for (std::int32_t k = 0; k < LeftKeys.Count(); ++k) {
    GetColumnValue(a, LeftKeys[k], false, false);
    GetColumnValue(b, RightKeys[k], false, false);
    int result = 0;
    try {
      result = CompareValues(a, b, false, false);
    } catch (const UTblException& e) {
      const std::string& nameA = Columns[static_cast<std::size_t>(LeftKeys[k])].Name;
      const std::string& nameB = Columns[static_cast<std::size_t>(RightKeys[k])].Name;
      // 25: no common type; 2093: a value that does not convert to it.
      if (e.NativeError() == 25 || e.NativeError() == 2093) throw UTblException(26, "", {nameA, nameB});
      if (e.NativeError() == 28) throw UTblException(29, "", {nameA, nameB});
      throw;
    }
    LastCompare = static_cast<std::uint8_t>(result);
    // The first unequal key decides, as in the sort order: (1, 5) against (1, 7) is settled by the
    // second key. LastCompare stays 0 only if all keys are equal.
    if (result != 0) return;
  }
}

// Evaluated right after CompareKeys found equal keys, so both sides are present. A null result
// rejects the pair just as false does.
bool TUlvoAOJoin::RemainderAccepts() {
  if (!OnRemainder || OnRemainder->IsEmpty()) return true;
  const TTypedValue& value = OnRemainder->GetValue(nullptr);
  if (value.FieldType != ftBoolean) throw UTblException(47, "", {std::int64_t{value.FieldType}});
  return !value.IsNull && AsBoolean(value);
}

// rightPos_ mirrors the right cursor's row number, counted from 0. SeekRight computes its steps
// from it, so the merge moves this cursor only through RightFirst, RightNext and SeekRight.
void TUlvoAOJoin::RightFirst() {
  Right->ResultFirst();
  rightPos_ = 0;
}

void TUlvoAOJoin::RightNext() {
  Right->ResultNext();
  ++rightPos_;
}

void TUlvoAOJoin::SeekRight(std::int32_t position) {
  // Steps relative to the tracked position: the cost is the distance, the
  // length of a run.
  TUlvoTable& table = *Right->ResultTable;
  const std::int32_t count = table.RecordCount();
  // A position behind the last row means the end, which happens when a run reaches the end of the
  // right input.
  if (position >= count) {
    if (!table.Eof()) table.Last();  // the end flag is set on the last row
    rightPos_ = count;
    return;
  }
  if (table.Eof()) {
    // At the end the cursor stands on the last row; a step back clears the flag.
    table.Last();
    rightPos_ = count - 1;
    // The wanted row is the last one, but the end flag must go. With 5 rows and position 4 the
    // cursor steps to 3 and back to 4; a single row has no neighbour, so First is used.
    if (position == rightPos_) {
      if (count > 1) {
        table.MoveBy(-1);
        table.MoveBy(1);
      } else {
        table.First();
      }
      return;
    }
  }
  // From row 5 to row 2 this moves by -3.
  table.MoveBy(position - rightPos_);
  rightPos_ = position;
}

// Describes the row but leaves the cursors alone, because the caller still has to read it. The
// move is carried out by the following Next.
void TUlvoAOJoin::Deliver(bool leftNull, bool rightNull, TMove move) {
  LeftNull = leftNull;
  RightNull = rightNull;
  move_ = move;
  ++DeliveredRows;
}

void TUlvoAOJoin::First() {
  AtEnd = false;
  FirstStep = true;
  InRun = false;
  DeliveredRows = 0;
  LeftNull = false;
  RightNull = false;
  move_ = TMove::None;
  step_ = TStep::Compare;
  Left->ResultFirst();
  RightFirst();
  if (IsCross) {
    // An empty side leaves nothing to combine, so the cross product is empty too.
    AtEnd = Left->ResultEof() || Right->ResultEof();
    if (!AtEnd) ++DeliveredRows;
    return;
  }
  Produce();
}

void TUlvoAOJoin::Next() {
  FirstStep = false;
  if (AtEnd) return;
  if (IsCross) {
    // The right input is the inner loop: 2 left and 3 right rows give the first left row with each
    // right row, then the second, 6 rows in all.
    Right->ResultNext();
    if (Right->ResultEof()) {
      Left->ResultNext();
      if (Left->ResultEof()) {
        AtEnd = true;
        return;
      }
      Right->ResultFirst();
    }
    ++DeliveredRows;
    return;
  }
  // Catches up on the move the last delivered row asked for. None means that Produce places the
  // cursors itself.
  switch (move_) {
    case TMove::Left:
      Left->ResultNext();
      break;
    case TMove::Right:
      RightNext();
      break;
    case TMove::RunRight:
      RightNext();
      ++runIndex_;
      break;
    case TMove::None:
      break;
  }
  move_ = TMove::None;
  Produce();
}

void TUlvoAOJoin::Produce() {
  // Results 2 and 3 (only the left key null) order the left row first;
  // 1, 4 and 5 the right row. A null key never matches.
  const auto leftSmaller = [this] { return LastCompare == 2 || LastCompare == 3; };
  // Compare searches for equal keys, Run pairs the left rows of that key with the right rows of
  // that key, and RunRest delivers the right rows left unmatched. Each turn delivers a row, moves
  // a cursor or changes the step, and the state survives between calls.
  for (;;) {
    switch (step_) {
      case TStep::Compare: {
        const bool leftEnd = Left->ResultEof();
        const bool rightEnd = Right->ResultEof();
        if (leftEnd && rightEnd) {
          AtEnd = true;
          return;
        }
        // One input is used up, so the rest of the other can only appear with nulls beside it. If
        // this kind of join drops such rows, the result ends at once.
        if (leftEnd || rightEnd) {
          if (leftEnd ? !KeepsRight() : !KeepsLeft()) {
            AtEnd = true;
            return;
          }
          Deliver(leftEnd, rightEnd, leftEnd ? TMove::Right : TMove::Left);
          return;
        }
        CompareKeys();
        // Because of the sort order no later right row can match this left row, so it is delivered
        // alone or skipped. The next branch does the same for the right side.
        if (leftSmaller()) {
          if (KeepsLeft()) return Deliver(false, true, TMove::Left);
          Left->ResultNext();
          continue;
        }
        if (LastCompare != 0) {
          if (KeepsRight()) return Deliver(true, false, TMove::Right);
          RightNext();
          continue;
        }
        // Marks where the run of equal right rows begins. Neither cursor moves, so Run compares
        // this same pair again.
        RunStart = rightPos_;
        runIndex_ = 0;
        runLength_ = 0;
        runMatched_.clear();
        leftMatched_ = false;
        InRun = true;
        step_ = TStep::Run;
        continue;
      }
      case TStep::Run: {
        if (!Right->ResultEof()) {
          CompareKeys();
          if (LastCompare == 0) {
            const auto index = static_cast<std::size_t>(runIndex_);
            // Grows while the first left row walks the run. Later left rows reuse the marks, which
            // therefore tell whether any left row matched.
            if (runMatched_.size() <= index) runMatched_.resize(index + 1, false);
            if (RemainderAccepts()) {
              leftMatched_ = true;
              runMatched_[index] = true;
              return Deliver(false, false, TMove::RunRight);
            }
            // The keys agree but the remaining condition does not hold, so this pair is passed
            // over while the run goes on.
            RightNext();
            ++runIndex_;
            continue;
          }
        }
        // The left row has met the whole run.
        if (runIndex_ > runLength_) runLength_ = runIndex_;
        if (!leftMatched_ && KeepsLeft()) {
          // The step stays Run and no cursor moves, so the next call arrives here again; the flag
          // keeps the row from being delivered twice.
          leftMatched_ = true;
          return Deliver(false, true, TMove::None);
        }
        Left->ResultNext();
        // The next left row may have the same key and must meet the whole run again. Left keys 1,
        // 1, 2 and right keys 1, 1, 3 give four pairs before the run is left.
        SeekRight(RunStart);
        runIndex_ = 0;
        if (!Left->ResultEof()) {
          CompareKeys();
          if (LastCompare == 0) {
            leftMatched_ = false;
            continue;
          }
        }
        InRun = false;
        restIndex_ = 0;
        step_ = TStep::RunRest;
        continue;
      }
      case TStep::RunRest: {
        // For a run of 3 starting at row 4 with only the middle row unmatched, row 5 is delivered
        // with a null left side. The next call finds no other and continues at row 7.
        if (KeepsRight()) {
          while (restIndex_ < runLength_ && runMatched_[static_cast<std::size_t>(restIndex_)]) ++restIndex_;
          if (restIndex_ < runLength_) {
            SeekRight(RunStart + restIndex_);
            ++restIndex_;
            return Deliver(true, false, TMove::None);
          }
        }
        // Left already stands behind its rows of this key; the right cursor now skips the run as
        // well, so that Compare starts on fresh rows.
        SeekRight(RunStart + runLength_);
        step_ = TStep::Compare;
        continue;
      }
    }
    // Each case above returns or continues, so this is reached only if step_ holds none of the
    // three values.
    throw UTblException(30, "");
  }
}

}  // namespace db

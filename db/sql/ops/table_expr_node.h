// TUlvoAOTableExpr: the node that carries computed select-list columns over
// a single input. Its columns start as hidden copies of the input's; its
// cursor is the input's; materialising it evaluates the computed columns
// row by row into its result table.
#pragma once

#include <cstdint>
#include <memory>

#include "db/sql/ops/ao.h"

namespace db {

class TUlvoAOTableExpr : public TUlvoAO {
 public:
  // A node over `input` with a hidden copy of each of the input's columns.
  explicit TUlvoAOTableExpr(std::unique_ptr<TUlvoAO> input);

  // The input's result cursor.
  void First() override;
  void Next() override;
  bool Eof() override;
  std::int32_t RecordCount() override;
};

// Appends to `node` a hidden column per column of its Left input, reading
// that column (name, type, size and the expression flags copied).
void CopyInputColumns(TUlvoAO& node);

}  // namespace db

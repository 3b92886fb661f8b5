// Test doubles of the operator tree: TTestNode, a plain node whose computed
// columns take their values from a function, and TMemoryNode, a table-like
// leaf that reads its columns from rows held in memory (names, types, sizes
// and values given by the test; a settable current row and a cursor over
// the rows), so expressions and nodes can be tested without tables.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "db/sql/ops/ao.h"
#include "db/storage/values/typed_value.h"

namespace db::testing {

class TTestNode : public TUlvoAO {
 public:
  using TUlvoAO::TUlvoAO;

  // Computes the value of a computed column (by its number); unset: the
  // base behaviour.
  std::function<void(std::int32_t column, TTypedValue& value)> ComputeColumn;

  // Adds a computed column (OwnsExpression, SourceNode this node).
  std::int32_t AddComputedColumn(const std::string& name, TFieldType type, std::uint32_t size);
  // Adds a column reading column `sourceColumn` of `source`.
  std::int32_t AddLinkedColumn(const std::string& name, TUlvoAO* source, std::int32_t sourceColumn,
                               bool hidden = false);

 protected:
  void GetExpressionValue(const TUTblFieldLink& link, TTypedValue& value) override;
};

class TMemoryNode : public TTestNode {
 public:
  // A table node of that name and alias without columns or rows.
  explicit TMemoryNode(std::string tableName = "T", std::string alias = "");

  // Adds a column (SourceNode this node) and returns its number.
  std::int32_t AddField(const std::string& name, TFieldType type, std::uint32_t size = 0, bool hidden = false);
  // Appends a row: one value per column, in column order.
  void AddRow(std::vector<TTypedValue> row);
  // Makes row `index` current (from 0).
  void SetRow(std::int32_t index) { row_ = index; }
  std::int32_t Row() const { return row_; }
  std::int32_t RowCount() const { return static_cast<std::int32_t>(rows_.size()); }

  // The cursor over the rows.
  void First() override { row_ = 0; }
  void Next() override { ++row_; }
  bool Eof() override { return row_ >= RowCount(); }
  std::int32_t RecordCount() override { return RowCount(); }

  // Own columns read the current row (a copy, or a reference into the row);
  // other columns as the base node reads them.
  void GetColumnValue(TTypedValue& value, std::int32_t column, bool copy, bool includeHidden) override;

 private:
  std::vector<std::vector<TTypedValue>> rows_;
  std::int32_t row_ = 0;
};

// A row from values (TTypedValue is move-only, so no initializer list).
template <class... TValues>
std::vector<TTypedValue> MemRow(TValues&&... values) {
  std::vector<TTypedValue> row;
  row.reserve(sizeof...(values));
  (row.push_back(std::forward<TValues>(values)), ...);
  return row;
}

}  // namespace db::testing

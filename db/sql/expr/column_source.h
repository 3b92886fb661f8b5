// TColumnSource: what an expression needs of the operator-tree node it is
// bound to: finding, naming, typing and reading the columns of the node's
// current row, and the database the tree reads. The operator tree (ops/)
// implements it, so expressions never see more of a node and expr/ stays
// below ops/ in the layering.
#pragma once

#include <cstdint>
#include <string>

#include "db/storage/arrays/engine_arrays.h"
#include "db/storage/values/typed_value.h"

namespace db {

class TSubQueryFactory;

class TColumnSource {
 public:
  virtual ~TColumnSource() = default;

  // The number of columns called `name` ("*": all) under `qualifier` (empty:
  // any); appends their numbers to `list` when one is given. With `unhide`
  // set and `keepHidden` clear, the columns found become visible.
  virtual std::int32_t FindColumns(const std::string& name, const std::string& qualifier, bool unhide,
                                   TdnIntArray* list, bool keepHidden) = 0;
  // The name of column `column`; with `followSources`, the name of the base
  // table's field behind it.
  virtual void GetColumnName(std::int32_t column, bool followSources, std::string& name) = 0;
  // The value of column `column` in the current row: a copy, or with `copy`
  // clear a reference valid until the row moves. Hidden columns only with
  // `includeHidden`.
  virtual void GetColumnValue(TTypedValue& value, std::int32_t column, bool copy, bool includeHidden) = 0;
  // The field type and data size of column `column`.
  virtual TFieldType GetColumnType(std::int32_t column) = 0;
  virtual std::uint32_t GetColumnSize(std::int32_t column) = 0;
  // The session and database name of the tree's base table.
  virtual void GetDbInfo(std::string& sessionName, std::string& databaseName) = 0;
  // What makes the queries of the statement's sub-queries; none by default.
  virtual TSubQueryFactory* SubQueries() { return nullptr; }
};

}  // namespace db

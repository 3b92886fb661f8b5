// TUlvoAO: a node of the relational operator tree. Every node offers its
// rows through a cursor and its columns through field links that say where
// each value comes from; expressions reach the columns through the
// TColumnSource interface. This file holds the node's data and its column
// side (lookup, names, values, types, sizes); running the tree, the table
// node and materialisation build on it.
//
// Life cycle of a node:
//   built (unexecuted)
//     -- SetFilterExpression, SetSelectList, SetOrder, SetRowLimit, SetIntoTable -->
//   configured --Execute--> inputs executed (and ordered) first, then
//   materialised: rows and columns come from ResultTable, the inputs are
//   freed, the wanted order is applied. A table node is materialised from
//   the start, its result table being the open base table.
//
// Column sources, in the order GetColumnValue tries them:
//   own expression (computed column) > SourceTable > LeftNull/RightNull > SourceNode.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "db/access/row_filter.h"
#include "db/sql/expr/column_source.h"
#include "db/sql/expr/select_list.h"
#include "db/sql/ops/field_link.h"
#include "db/storage/arrays/engine_arrays.h"
#include "db/storage/values/typed_value.h"

namespace db {

class TUlvoTable;

class TUlvoAO : public TColumnSource {
 public:
  // A node over the given inputs (either may be null); TableName and Alias
  // are those of a table node, empty for the others. The result table is
  // made, unopened.
  TUlvoAO(std::unique_ptr<TUlvoAO> left, std::unique_ptr<TUlvoAO> right, std::string tableName = "",
          std::string alias = "");
  ~TUlvoAO() override;
  TUlvoAO(const TUlvoAO&) = delete;
  TUlvoAO& operator=(const TUlvoAO&) = delete;

  // Cursor over the node's own rows; the base node has none.
  virtual void First() {}
  virtual void Next() {}
  virtual bool Eof() { return false; }
  // The result table's record count when materialised, else 0.
  virtual std::int32_t RecordCount();
  // Cursor over the rows a parent reads: the result table's when
  // materialised, else the node's own cursor.
  virtual void ResultFirst();
  virtual void ResultNext();
  virtual bool ResultEof();
  virtual std::int32_t ResultRecordCount();
  // Stores the window of TOP n, m: the first row (from 1) and the row count; -1: none.
  virtual void SetRowLimit(std::int32_t startRow, std::int32_t rowCount);
  // Stores the wanted order's field lists.
  virtual void SetOrder(const std::string& orderFields, const std::string& descendingFields,
                        const std::string& caseInsensitiveFields);
  // Attaches a condition the node evaluates for each of its rows; joined by
  // AND with a condition already attached. The node owns it from now on.
  virtual void SetFilterExpression(TExpressionPtr expression);
  // The select list: no items selects every column; an expression item
  // adds a computed column; a column or star item selects what FindColumns
  // finds (33 when nothing). With `distinct` the selected names become the
  // result table's distinct fields.
  virtual void SetSelectList(const std::vector<TUTblSelectListItem>& items, bool distinct);
  // Names every column after the table field behind it ("EXPR" and a number
  // when there is none) and makes the names unique ("_1", then "2", "3" ...).
  virtual void NameColumns();
  // Writes the node's rows into its result table and points the columns at
  // it; nothing when already materialised.
  virtual void Materialize();
  // Runs the node: inputs first (complete and ordered), then Materialize
  // and ApplyOrder. `forCursor`: the calling query reads ResultTable itself
  // and applies a table node's filter and row limit on its own.
  virtual void Execute(bool forCursor);
  // Gives the result table an index of OrderFields: an existing one with
  // exactly these fields, else an unsaved temporary one; an index name
  // already set stays. 17 without a result table.
  virtual void ApplyOrder();
  // Whether the TOP window is left to the result table's shown rows rather
  // than taken while the rows are written: a table node's, and that of a
  // node whose rows ORDER BY or DISTINCT must see whole first.
  bool WindowOnResult() const { return IsBaseTable || !OrderFields.empty() || !DistinctFields.empty(); }
  // The INTO target the node materialises into instead of a temporary table.
  void SetIntoTable(bool inMemory, const std::string& tableName, const std::string& databaseFileName);

  // The columns called `name` ("*": every column) under `qualifier` (empty:
  // any), appended to `list` when one is given; the count of matches. With
  // `unhide` set and `keepHidden` clear the matches become visible. Errors:
  // none; several matches are the caller's affair.
  std::int32_t FindColumns(const std::string& name, const std::string& qualifier, bool unhide, TdnIntArray* list,
                           bool keepHidden) override;
  // The column's name; with `followSources` the name of the table field
  // behind it. Raises 11 for a column number out of range.
  void GetColumnName(std::int32_t column, bool followSources, std::string& name) override;
  // The column's value in the current row (see the order above). Raises 41
  // out of range, 15 for a column without source, 16 for a hidden column
  // read without `includeHidden`.
  void GetColumnValue(TTypedValue& value, std::int32_t column, bool copy, bool includeHidden) override;
  // The column's DataType and Size; 45 and 42 for a number out of range.
  TFieldType GetColumnType(std::int32_t column) override;
  std::uint32_t GetColumnSize(std::int32_t column) override;
  // The session and database of the tree's base table (GetDbInfo below).
  void GetDbInfo(std::string& sessionName, std::string& databaseName) override;
  // SubQueryFactory of this node, else of the nodes below it (Left first).
  TSubQueryFactory* SubQueries() override;

  // Appends a column and returns its number.
  std::int32_t AddColumn(TUTblFieldLink link);

  bool ForCursor = false;       // the flag of the last Execute
  bool IsBaseTable = false;     // a table node
  bool NeedsLookAhead = false;  // a grouping node
  TExpressionPtr Filter;        // the node's conditions (owned); none by default
  std::int32_t RowLimit = -1;   // the most rows to deliver; -1: no limit
  std::int32_t StartRow = -1;   // the first row to deliver, from 1; -1: from the first
  bool IntoInMemory = false;    // SELECT ... INTO target
  std::string IntoTableName;    // empty: no INTO
  std::string IntoDatabaseFileName;
  std::string TableName;  // a table node's table name; empty for others
  std::string Alias;      // a table node's alias
  bool Materialized = false;                // rows and columns come from ResultTable
  // The base table's session and database, kept when the inputs are freed
  // (GetDbInfo); BaseKnown tells whether they were found.
  bool BaseKnown = false;
  std::string BaseSessionName;
  std::string BaseDatabaseName;
  std::unique_ptr<TUlvoTable> ResultTable;  // the node's result table (owned)
  TdnIntArray SelectList{0, 16, 1024};      // selected column numbers in order; empty: all visible
  // Invariant (asserted in debug and sanitizer builds):
  //   A1. Columns holds exactly ColumnCount columns: AddColumn is the one
  //       place that adds a column, and it keeps the two together.
  std::int32_t ColumnCount = 0;  // the number of columns
  bool LeftNull = false;   // the left side has no partner row: its columns read null
  bool RightNull = false;  // the same for the right side
  std::string OrderFields;            // wanted order (";" or "," separated)
  std::string DescendingFields;
  std::string CaseInsensitiveFields;
  std::string DistinctFields;  // ";"-separated names of the selected columns under DISTINCT
  bool HasComputed = false;    // a computed column was added
  std::vector<TUTblFieldLink> Columns;  // ColumnCount columns
  std::unique_ptr<TUlvoAO> Left;        // inputs (owned)
  std::unique_ptr<TUlvoAO> Right;
  TSubQueryFactory* SubQueryFactory = nullptr;  // makes the statement's sub-queries (not owned)

 protected:
  // The value of the computed column `link` (OwnsExpression, SourceNode this
  // node) for the current row: its expression's value, handed over as the
  // expression's own value (a reference). Tests may override it.
  virtual void GetExpressionValue(const TUTblFieldLink& link, TTypedValue& value);
  // Raises `code` with TableName and the column when it is out of range.
  void CheckColumn(std::int32_t column, std::int32_t code) const;
  // Execute's step for a node that reads its input with a second cursor,
  // run after the inputs executed and before their record lists are built.
  virtual void PrepareInputs() {}
  // Whether the node's Filter holds for the current row: 47 when its value
  // is not Boolean; null is false.
  bool FilterAccepts();

 private:
  // INTO with ORDER BY and TOP, or with DISTINCT: copies the rows written to
  // `staging` that it shows (distinct, ordered, the window StartRow,
  // RowLimit) into the INTO table, which then needs no window of its own.
  void CopyStagedRows(TUlvoTable& staging, std::int32_t fieldCount);

  // The node's Filter as the SQL filter of a table node's base table.
  std::unique_ptr<IRowFilter> tableFilter_;
};

// Raises 1093 "Duplicate table pseudonym" with the first alias of the tree
// (node, left subtree, right subtree) that occurs again, ignoring case.
void CheckDuplicateAliases(TUlvoAO& tree);

// Walks from `tree` to Left while there is one, else to Right, down to a
// table node and gives its base table's session and database name; a
// materialised node on the way gives the names it kept. False when the
// walk finds neither.
bool FindDbInfo(TUlvoAO& tree, std::string& sessionName, std::string& databaseName);
// FindDbInfo; when it finds nothing raises "Internal Error: GetDbInfo:
// can't find TUlvoTable in AOTree".
void GetDbInfo(TUlvoAO& tree, std::string& sessionName, std::string& databaseName);

// Gives every node of the tree the maker of the statement's sub-queries.
void SetSubQueryFactory(TUlvoAO& tree, TSubQueryFactory* factory);

// Makes `value` a reference to `source`'s data (NotOwned), valid while
// `source` keeps it.
void ReferValue(const TTypedValue& source, TTypedValue& value);

}  // namespace db

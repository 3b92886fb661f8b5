// The shared steps of the data-changing statements: the value written into
// a field (BLOB parameters kept, other values converted, the AutoInc
// uniqueness check), and for UPDATE and DELETE the internal SELECT: built
// from the statement's rewritten tokens, refused while parsing when it
// would materialise (several tables, a join, GROUP BY, HAVING: the rows
// changed would be a temporary result's), and run so that its base table
// shows exactly the rows to change.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "db/sql/lex/token.h"
#include "db/sql/stmt/select.h"

namespace db {

class TUlvoDataset;
class TUlvoTable;
class TExpressionRowFilter;

// A reserved-word token `text` (its id `word`) placed at `line`, `column`.
TToken MakeDmlWordToken(const std::string& text, std::uint16_t word, std::int32_t line, std::int32_t column);

// Raises `code` ("Unexpected token") at the first token of a second table
// or a join, of GROUP or of HAVING of the internal SELECT parsed from
// `tokens`, when it has one of them.
void RefuseMaterialisingSelect(const TUlvoSQLSelect& select, const std::vector<TToken>& tokens, std::int32_t code);

// `value` made ready for field `fieldNo` of `table`: a BLOB value stays as
// it is, any other is converted to the field's type. An AutoInc value whose
// record id exists raises `autoIncCode` (the caller cancels its record).
void PrepareFieldValue(TUlvoDataset& table, std::int32_t fieldNo, TTypedValue& value, std::int32_t autoIncCode);

// Runs the internal SELECT for `query`; its base table is then open with the
// WHERE condition as SQL filter (held by `filter`), its visible records the
// rows of the result.
TUlvoTable& RunDmlSelect(TUlvoSQLSelect& select, TUlvoDataset& query, bool forCursor,
                         std::unique_ptr<TExpressionRowFilter>& filter);

// Reports `count` to the query when it takes a rows-affected count.
void ReportRowsAffected(TUlvoDataset& query, std::int32_t count);
// Reports the count of rows an INSERT added to the query when it takes one.
void ReportRowsInserted(TUlvoDataset& query, std::int32_t count);

// Ends a DELETE or UPDATE however it leaves: drops the base table's SQL
// filter and reports the rows counted so far.
struct TDmlRowsReport {
  TUlvoDataset& query;
  TUlvoTable& table;
  std::int32_t count = 0;
  TDmlRowsReport(TUlvoDataset& q, TUlvoTable& t) : query(q), table(t) {}
  TDmlRowsReport(const TDmlRowsReport&) = delete;
  TDmlRowsReport& operator=(const TDmlRowsReport&) = delete;
  ~TDmlRowsReport();
};

}  // namespace db

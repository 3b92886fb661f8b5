// Shared steps of INSERT, UPDATE and DELETE. The refusal scans the rewritten
// tokens at bracket depth 0 from FROM on, so the words of a sub-query in
// WHERE are not taken for the statement's own.
#include "db/sql/stmt/dml_rows.h"

#include "db/access/ulvo_table.h"
#include "db/sql/lex/reserved_words.h"
#include "db/sql/ops/sql_row_filter.h"
#include "db/sql/stmt/rows_affected.h"
#include "db/storage/table/data_manager.h"
#include "db/storage/values/tbl_exception.h"
#include "db/storage/values/typed_value.h"

namespace db {

namespace {

// Whether the token starts a join after a table reference.
bool DmlStartsJoin(const TToken& token) {
  // Any of these words may open a join, since INNER, LEFT and the others can stand before JOIN.
  for (const std::uint16_t word : {rwJOIN, rwINNER, rwLEFT, rwRIGHT, rwFULL, rwCROSS, rwNATURAL}) {
    if (IsReservedWord(token, word)) return true;
  }
  return false;
}

[[noreturn]] void DmlRaiseAt(const TToken& token, std::int32_t code) {
  throw UTblException(code, "", {token.Text, std::int64_t{token.Line}, std::int64_t{token.Column}});
}

}  // namespace

TToken MakeDmlWordToken(const std::string& text, std::uint16_t word, std::int32_t line, std::int32_t column) {
  TToken token;
  token.TokenType = tktReservedWord;
  token.ReservedWord = word;
  token.Text = text;
  token.Line = line;
  token.Column = column;
  return token;
}

// The parsed SELECT decides whether to refuse; the tokens are scanned only to find the place to
// report. Past the first return every path throws, so a caller gets control back only for a single
// table without join, grouping or HAVING.
void RefuseMaterialisingSelect(const TUlvoSQLSelect& select, const std::vector<TToken>& tokens, std::int32_t code) {
  // A lone entry in the FROM list can itself be a join, which its non-zero Kind shows.
  const bool join = !select.FromList.empty() && select.FromList.front().Kind != 0;
  if (select.FromList.size() < 2 && !join && select.GroupBy.Count == 0 && !select.Having) return;
  std::int32_t depth = 0;
  bool afterFrom = false;
  const TToken* firstAfterFrom = nullptr;
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    const TToken& token = tokens[i];
    if (token.TokenType == tktLeftParenthesis) {
      ++depth;
    } else if (token.TokenType == tktRightParenthesis) {
      --depth;
    }
    // The closing bracket that brings the depth back to 0 still belongs to the bracketed part and
    // is skipped with it.
    if (depth != 0 || (token.TokenType == tktRightParenthesis)) continue;
    // Until FROM is met nothing is judged, so commas between selected columns do not count.
    if (!afterFrom) {
      afterFrom = IsReservedWord(token, rwFROM);
      if (afterFrom && i + 1 < tokens.size()) firstAfterFrom = &tokens[i + 1];
      continue;
    }
    // Points at the second table and not at the comma: FROM a, b reports b.
    if (token.TokenType == tktComma) DmlRaiseAt(i + 1 < tokens.size() ? tokens[i + 1] : token, code);
    if (DmlStartsJoin(token) || IsReservedWord(token, rwGROUP) || IsReservedWord(token, rwHAVING)) {
      DmlRaiseAt(token, code);
    }
  }
  // A join in brackets: its first token.
  DmlRaiseAt(firstAfterFrom != nullptr ? *firstAfterFrom : tokens.front(), code);
}

void PrepareFieldValue(TUlvoDataset& table, std::int32_t fieldNo, TTypedValue& value, std::int32_t autoIncCode) {
  TUlvoDataManager& storage = *table.DataManager();
  // A blob value is passed on unconverted. Others take the column's type, which is what the
  // auto-increment test below then sees.
  if (value.FieldType != ftBlob) ConvertValue(value, storage.GetFieldDataType(fieldNo));
  // A NULL is let through; a given number is refused with `autoIncCode` when a record with that ID
  // is already there.
  if (value.FieldType == ftAutoInc && !value.IsNull && table.FindRecordByID(AsInteger(value)) >= 0) {
    throw UTblException(autoIncCode, "", {std::int64_t{AsInteger(value)}});
  }
}

// The filter is handed to the caller, who must keep it alive as long as the table uses it, because
// the table gets only a raw pointer.
TUlvoTable& RunDmlSelect(TUlvoSQLSelect& select, TUlvoDataset& query, bool forCursor,
                         std::unique_ptr<TExpressionRowFilter>& filter) {
  select.Execute(query, forCursor);
  TUlvoAO& root = *select.GetTree();
  TUlvoTable& table = *root.ResultTable;
  // Only a base table needs the filter set here, as its result table is the table itself and not a
  // set of rows built for the query.
  if (root.IsBaseTable && root.Filter && !root.Filter->IsEmpty()) {
    root.Filter->Bind(&root);
    filter = std::make_unique<TSqlRowFilter>(root.Filter);
    table.SetFilterExpression(filter.get());
  }
  // Follows the filter, so that the record list is brought up to date with the condition already
  // in place.
  table.BeginRecordListUpdate();
  table.EndRecordListUpdate(true);
  return table;
}

void ReportRowsAffected(TUlvoDataset& query, std::int32_t count) {
  // A query that is not a TRowsAffectedTarget gives null, and the count is dropped without an
  // error.
  if (auto* target = dynamic_cast<TRowsAffectedTarget*>(&query)) target->SetRowsAffected(count);
}

void ReportRowsInserted(TUlvoDataset& query, std::int32_t count) {
  if (auto* target = dynamic_cast<TRowsAffectedTarget*>(&query)) target->SetRowsInserted(count);
}

// Being a destructor, this runs on early returns and exceptions too, so the table does not keep a
// pointer to a filter about to be destroyed.
TDmlRowsReport::~TDmlRowsReport() {
  table.SetFilterExpression(nullptr);
  ReportRowsAffected(query, count);
}

}  // namespace db

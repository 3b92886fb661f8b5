// DELETE: the rewrite into SELECT * and the run from the last row back.
#include "db/sql/stmt/delete.h"

#include "db/access/save_batch.h"
#include "db/access/session.h"
#include "db/access/ulvo_table.h"
#include "db/sql/lex/reserved_words.h"
#include "db/sql/ops/expression_row_filter.h"
#include "db/sql/stmt/dml_rows.h"
#include "db/storage/values/tbl_exception.h"

namespace db {

TUlvoSQLDelete::TUlvoSQLDelete(TUlvoLexer* lexer) : TUlvoSQLCommand(lexer) { Parse(); }

// Turns the statement into a SELECT by swapping tokens in the lexer, so FROM and WHERE need no
// parser of their own here.
void TUlvoSQLDelete::Parse() {
  std::vector<TToken> tokens = Lexer->CurrentTokens();
  if (tokens.empty()) throw UTblException(2081, "", {std::string(), std::int64_t{0}, std::int64_t{0}});
  // DELETE FROM t WHERE c reads select * FROM t WHERE c.
  const TToken first = tokens.front();
  // Keeps the line and column of DELETE, so an error at this word still points into the text the
  // user wrote.
  tokens.front() = MakeDmlWordToken("select", rwSELECT, first.Line, first.Column);
  TToken star;
  star.TokenType = tktString;
  star.Text = "*";
  star.Line = first.Line;
  star.Column = first.Column;
  tokens.insert(tokens.begin() + 1, star);
  Lexer->ReplaceCurrentTokens(tokens);
  if (!ReadToken()) RaiseAtToken(2081);
  Select = std::make_unique<TUlvoSQLSelect>(Lexer);
  RefuseMaterialisingSelect(*Select, tokens, 2067);
}

void TUlvoSQLDelete::Execute(TUlvoDataset& query, bool forCursor) {
  // Declared before the report and so destroyed after it: the report's destructor takes the filter
  // off the table while the filter still exists.
  std::unique_ptr<TExpressionRowFilter> filter;
  TUlvoTable& table = RunDmlSelect(*Select, query, forCursor, filter);
  TSessionLock lock(table.GetSession());
  TDmlRowsReport report(query, table);
  // Leaving here still reports a count of 0, through the report's destructor.
  if (table.VisibleCount() == 0) return;
  TSaveBatch batch(*table.DataManager(), TBatchCommit::Statement);
  table.Last();
  while (table.VisibleCount() > 0) {
    table.Delete();
    // Counted row by row, so a failure midway reports the rows deleted up to then.
    ++report.count;
    batch.RowDone();
    // Moves back to the new last row, and is skipped once nothing is visible.
    if (table.VisibleCount() > 0) table.Last();
  }
  batch.Finish();
}

}  // namespace db

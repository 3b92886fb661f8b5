// UPDATE: the SET list, the rewrite into the internal SELECT and the run.
// The run drops the WHERE filter once the ids are collected, so each post
// keeps the record in the table's full order (a record that does not move
// stays put) instead of taking it out of a restricted list.
#include "db/sql/stmt/update.h"

#include <cstring>

#include "db/access/save_batch.h"
#include "db/access/session.h"
#include "db/access/ulvo_table.h"
#include "db/sql/lex/reserved_words.h"
#include "db/sql/ops/expression_row_filter.h"
#include "db/sql/stmt/dml_rows.h"
#include "db/storage/table/data_manager.h"
#include "db/storage/table/record_cache.h"
#include "db/storage/values/tbl_exception.h"
#include "db/storage/values/typed_value.h"

namespace db {

// Turns an UPDATE into parallel lists of columns and value expressions plus an internal SELECT,
// then applies them row by row. Construction parses at once, so Execute can rely on Select being
// set and on Columns[i] belonging to Values[i]. Execute lets the SELECT pick the rows, binds the
// values to that SELECT's tree and writes to the table it returns, under the session lock and in
// one save batch.
TUlvoSQLUpdate::TUlvoSQLUpdate(TUlvoLexer* lexer) : TUlvoSQLCommand(lexer) { Parse(); }

void TUlvoSQLUpdate::Parse() {
  if (!ReadToken()) throw UTblException(2082, "", {});
  const TToken start = Token;
  NextToken();
  if (!IsNameOrReserved(Token)) RaiseAtToken(2083);
  // A reserved word is accepted as a table name, so MEMORY has to be recognised before the name is
  // taken.
  if (IsReservedWord(Token, rwMEMORY)) {
    InMemory = true;
    ExpectToken(kNameOrReservedTokens, 2151, true);
  }
  TableName = Token.Text;
  const TToken tableToken = Token;
  NextToken();
  if (IsReservedWord(Token, rwPASSWORD)) {
    ExpectToken(TokenTypeBit(tktQuotedString), 2084, true);
    Password = Token.Text;
    NextToken();
  }
  if (!IsReservedWord(Token, rwSET)) RaiseAtToken(2085);
  NextToken();
  std::vector<TToken> columnTokens;
  while (true) {
    Columns.push_back(Token.Text);
    columnTokens.push_back(Token);
    NextToken();
    if (Token.Text != "=") RaiseAtToken(2086);
    NextToken();
    auto value = std::make_unique<TUTblExpression>(Lexer);
    value->ParseValue();
    Values.push_back(std::move(value));
    // The loop ends either with the tokens used up or on WHERE; the copying of the statement's
    // tail below depends on that.
    if (!ReadToken() || IsReservedWord(Token, rwWHERE)) break;
    if (Token.TokenType != tktComma) RaiseAtToken(2088, ",");
    NextTokenOrFail(2087);
  }

  // select <SET columns> from [memory] table [password 'p'] [WHERE ...]
  const std::int32_t line = start.Line;
  const std::int32_t column = start.Column;
  // For example, "update t set a = 1, b = 2 where c = 3" becomes "select a, b from t where c = 3".
  // Generated tokens carry positions from the UPDATE text.
  std::vector<TToken> tokens;
  tokens.push_back(MakeDmlWordToken("select", rwSELECT, line, column));
  for (std::size_t i = 0; i < columnTokens.size(); ++i) {
    if (i > 0) {
      TToken comma;
      comma.TokenType = tktComma;
      comma.Text = ",";
      comma.Line = columnTokens[i].Line;
      comma.Column = columnTokens[i].Column;
      tokens.push_back(comma);
    }
    tokens.push_back(columnTokens[i]);
  }
  tokens.push_back(MakeDmlWordToken("from", rwFROM, line, column));
  if (InMemory) tokens.push_back(MakeDmlWordToken("memory", rwMEMORY, line, column));
  tokens.push_back(tableToken);
  if (!Password.empty()) {
    tokens.push_back(MakeDmlWordToken("password", rwPASSWORD, line, column));
    TToken password;
    password.TokenType = tktQuotedString;
    password.Text = Password;
    password.Line = line;
    password.Column = column;
    tokens.push_back(password);
  }
  if (Token.TokenType != tktNone) {
    const std::vector<TToken> old = Lexer->CurrentTokens();
    tokens.insert(tokens.end(), old.begin() + Lexer->GetPosition(), old.end());
  }
  // The values must be parsed by now, because the new token list no longer holds the SET
  // expressions.
  Lexer->ReplaceCurrentTokens(tokens);
  Select = std::make_unique<TUlvoSQLSelect>(Lexer);
  RefuseMaterialisingSelect(*Select, tokens, 2069);
}

void TUlvoSQLUpdate::Execute(TUlvoDataset& query, bool forCursor) {
  std::unique_ptr<TExpressionRowFilter> filter;
  TUlvoTable& table = RunDmlSelect(*Select, query, forCursor, filter);
  TSessionLock lock(table.GetSession());
  TDmlRowsReport report(query, table);

  TUlvoDataManager& storage = *table.DataManager();
  std::vector<std::int32_t> ids;
  ids.reserve(table.VisibleRecords().size());
  for (const std::int32_t recNo : table.VisibleRecords()) {
    const TRecordPin pin = storage.RecordCache().PinRecord(recNo);
    std::int32_t id = 0;
    // The id is the 4 bytes right behind the record data: with a RecordDataSize of 50, bytes 50 to
    // 53. It is copied out while the record is pinned.
    std::memcpy(&id, pin.Data() + storage.Geometry().RecordDataSize, 4);
    ids.push_back(id);
  }
  if (ids.empty()) return;
  if (filter) {
    table.SetFilterExpression(nullptr);
    table.BeginRecordListUpdate();
    table.EndRecordListUpdate(true);
  }
  for (const auto& value : Values) value->Bind(Select->GetTree());
  std::vector<std::int32_t> fieldNos;
  // Names are resolved once, before the first edit; fieldNos runs parallel to Values.
  for (const std::string& name : Columns) fieldNos.push_back(storage.InternalGetFieldNo(name, true));

  TSaveBatch batch(storage, TBatchCommit::Statement);
  // The buffer is reused for each row: the id overwrites the first 4 bytes and the other 4 stay 0.
  ds::TBookmark bookmark(8, 0);
  for (const std::int32_t id : ids) {
    // An id that is no longer found is skipped and not counted, so 3 ids with one gone report 2.
    if (table.FindRecordByID(id) < 0) continue;
    std::memcpy(bookmark.data(), &id, 4);
    table.GotoBookmark(bookmark);
    table.Edit();
    try {
      for (std::size_t i = 0; i < Values.size(); ++i) {
        TTypedValue value;
        Assign(Values[i]->GetValue(nullptr), value);  // the bound columns of the row
        try {
          PrepareFieldValue(table, fieldNos[i], value, 2157);
        } catch (const UTblException& e) {
          // The count is set before the rethrow because it is still reported when the exception
          // leaves; other errors keep the number of rows posted so far.
          if (e.NativeError() == 2157) report.count = -1;
          throw;
        }
        table.SetFieldValue(value, fieldNos[i]);
      }
    } catch (...) {
      // A value that cannot be computed or stored must not leave the record in edit mode.
      table.Cancel();
      throw;
    }
    table.Post();
    ++report.count;
    batch.RowDone();
  }
  batch.Finish();
}

}  // namespace db

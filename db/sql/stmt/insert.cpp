// INSERT … VALUES. Values must be separated by "," (2074 otherwise), and a
// column list of another length than the values is refused with native
// error 6 before the table opens, rather than falling back to table order.
#include "db/sql/stmt/insert.h"

#include "db/access/ulvo_dataset.h"
#include "db/sql/lex/reserved_words.h"
#include "db/sql/stmt/dml_rows.h"
#include "db/sql/stmt/statement_table.h"
#include "db/storage/format/table_format.h"
#include "db/storage/table/data_manager.h"
#include "db/storage/values/tbl_exception.h"
#include "db/storage/values/typed_value.h"

namespace db {

namespace {

// Lets one ExpectToken call accept both tokens that may follow a column name, so the loop in Parse
// only tests which of them came.
constexpr TTokenTypeSet kListEndTokens = TokenTypeBit(tktRightParenthesis) | TokenTypeBit(tktComma);

}  // namespace

TUlvoSQLInsert::TUlvoSQLInsert(TUlvoLexer* lexer) : TUlvoSQLCommand(lexer) { Parse(); }

void TUlvoSQLInsert::Parse() {
  if (!ReadToken()) throw UTblException(2070, "", {});
  NextTokenOrFail(2071);
  if (!IsReservedWord(Token, rwINTO)) RaiseAtToken(2071);
  ExpectToken(kNameOrReservedTokens, 2072, true);
  if (IsReservedWord(Token, rwMEMORY)) {
    InMemory = true;
    ExpectToken(kNameOrReservedTokens, 2150, true);
  }
  TableName = Token.Text;
  NextTokenOrFail(2075);
  if (IsReservedWord(Token, rwPASSWORD)) {
    ExpectToken(TokenTypeBit(tktQuotedString), 2080, true);
    Password = Token.Text;
    NextTokenOrFail(2079);
  }
  if (Token.TokenType == tktLeftParenthesis) {
    do {
      NextToken();
      if ((kNameOrReservedTokens & TokenTypeBit(Token.TokenType)) == 0) RaiseAtToken(2156);
      Columns.push_back(Token.Text);
      ExpectToken(kListEndTokens, 2074, true);
    } while (Token.TokenType != tktRightParenthesis);
    NextTokenOrFail(2076);
  }
  // A word that is neither VALUES nor SELECT is not consumed here;
  // TSQLScriptProcessor::ParseStatement reports it as a leftover with 2068.
  if (IsReservedWord(Token, rwVALUES)) {
    ExpectToken(TokenTypeBit(tktLeftParenthesis), 2077, true);
    do {
      NextTokenOrFail(2073);
      auto value = std::make_unique<TUTblExpression>(Lexer);
      value->ParseValue();
      Values.push_back(std::move(value));
      // ParseValue leaves the cursor on the token after the expression, so this reads the current
      // token; stepping on would skip the comma or parenthesis.
      if (!ReadToken()) throw UTblException(2073, "", {std::int64_t{Token.Line}});
      if (Token.TokenType != tktRightParenthesis && Token.TokenType != tktComma) RaiseAtToken(2074);
    } while (Token.TokenType != tktRightParenthesis);
    NextToken();
  } else if (IsReservedWord(Token, rwSELECT)) {
    Select = std::make_unique<TUlvoSQLSelect>(Lexer);
  }
}

void TUlvoSQLInsert::Execute(TUlvoDataset& query, bool forCursor) {
  if (Select) {
    ExecuteSelect(query, forCursor);
    return;
  }
  const auto valueCount = static_cast<std::int64_t>(Values.size());
  // Three columns with two values raise error 6 with 3 and 2.
  if (!Columns.empty() && Columns.size() != Values.size()) {
    throw UTblException(6, "", {static_cast<std::int64_t>(Columns.size()), valueCount});
  }
  const std::unique_ptr<TUlvoTable> table = MakeStatementTable(query, TableName, InMemory);
  table->SetPassword(Password);
  table->SetCacheEnabled(false);
  OpenStatementTable(*table);
  TUlvoDataManager& storage = *table->DataManager();
  // Table order: the stored fields, then the AutoInc column that is the record id.
  const auto fieldCount = static_cast<std::int64_t>(storage.FieldHeaders().size()) +
                          (storage.TableHeader().RecordIdMode == kRecordIdAutoInc ? 1 : 0);
  // Fewer values than fields are accepted and fill the leading fields. With four stored fields and
  // an AutoInc record id, fieldCount is 5: five values pass, a sixth raises error 6.
  if (Columns.empty() && valueCount > fieldCount) throw UTblException(6, "", {fieldCount, valueCount});
  // From here the begun record must end in PostDirectInsert or Cancel, which is why the checks on
  // the counts come first.
  table->BeginDirectInsert();
  try {
    for (std::size_t i = 0; i < Values.size(); ++i) {
      TTypedValue value;
      Assign(Values[i]->GetValue(&query), value);
      const std::int32_t fieldNo =
          Columns.empty() ? static_cast<std::int32_t>(i) : storage.InternalGetFieldNo(Columns[i], true);
      // Comes before SetFieldValue, so the record receives the converted value and an AutoInc
      // value already in use stops the insert with 2158.
      PrepareFieldValue(*table, fieldNo, value, 2158);
      table->SetFieldValue(value, fieldNo);
    }
    table->PostDirectInsert();
  } catch (...) {
    // Also reached when PostDirectInsert itself fails. The record is dropped before the error goes
    // on unchanged to the caller.
    table->Cancel();
    throw;
  }
  table->Close();
  // Reached only after the record is posted and the table closed, so a failed insert reports no
  // count.
  ReportRowsInserted(query, 1);
}

}  // namespace db

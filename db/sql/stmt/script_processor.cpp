// Statement classes by their first keywords, the leftover-token check and
// the run. Statement kinds the engine does not build yet are refused at
// their first word with 1003, as any word that starts no statement.
#include "db/sql/stmt/script_processor.h"

#include <initializer_list>
#include <utility>

#include "db/sql/lex/reserved_words.h"
#include "db/sql/stmt/create_table.h"
#include "db/sql/stmt/cursor_command.h"
#include "db/sql/stmt/delete.h"
#include "db/sql/stmt/insert.h"
#include "db/sql/stmt/union.h"
#include "db/sql/stmt/update.h"
#include "db/storage/values/tbl_exception.h"

namespace db {

namespace {

// 1003 at the token: a statement this engine does not run.
[[noreturn]] void RefuseStatement(const TToken& token) {
  throw UTblException(1003, "", {token.Text, std::int64_t{token.Line}, std::int64_t{token.Column}});
}

}  // namespace

TSQLScriptProcessor::TSQLScriptProcessor(std::string_view sql, const ds::TParams* params)
    : TSQLScriptProcessor(std::make_unique<TUlvoLexer>(sql, params)) {}

TSQLScriptProcessor::TSQLScriptProcessor(std::unique_ptr<TUlvoLexer> lexer) : lexer_(std::move(lexer)) {
  // All statements are parsed before Execute runs the first, so a syntax error in the last one
  // keeps the whole script from changing anything.
  if (lexer_->CommandCount() == 0) throw UTblException(1001, "", {});
  while (lexer_->NextCommand()) statements_.push_back(ParseStatement());
}

TSQLScriptProcessor::~TSQLScriptProcessor() {
  statements_.clear();  // the statements read the lexer until they go
}

std::unique_ptr<TUlvoSQLCommand> TSQLScriptProcessor::ParseStatement() {
  TToken first;
  if (!lexer_->CurrentToken(first)) throw UTblException(1002, "", {});
  std::unique_ptr<TUlvoSQLCommand> statement;
  std::int32_t leftoverCode = 0;
  // The word after CREATE, ALTER or DROP, which the statement's parser starts from.
  auto second = [&](std::int32_t endCode, std::int32_t wrongCode, std::initializer_list<std::uint16_t> words) {
    TToken token;
    // Moves the lexer on to the second word, where the parser of CREATE TABLE expects it. The
    // other statement parsers start on the first word, which CurrentToken leaves in place.
    if (!lexer_->NextToken(token)) throw UTblException(endCode, "", {std::int64_t{first.Line}});
    for (const std::uint16_t word : words) {
      if (IsReservedWord(token, word)) return token;
    }
    throw UTblException(wrongCode, "", {token.Text, std::int64_t{token.Line}, std::int64_t{token.Column}});
  };
  // Tested before the reserved-word check, since a query expression may open with a parenthesis,
  // which that check would refuse with 1059.
  if (first.TokenType == tktLeftParenthesis || IsReservedWord(first, rwSELECT)) {
    statement = std::make_unique<TUlvoSQLUnion>(lexer_.get());
    leftoverCode = 1006;
  } else if (first.TokenType != tktReservedWord) {
    throw UTblException(1059, "", {first.Text, std::int64_t{first.Line}, std::int64_t{first.Column}});
  } else if (IsReservedWord(first, rwINSERT)) {
    statement = std::make_unique<TUlvoSQLInsert>(lexer_.get());
    leftoverCode = 2068;
  } else if (IsReservedWord(first, rwUPDATE)) {
    statement = std::make_unique<TUlvoSQLUpdate>(lexer_.get());
    leftoverCode = 2069;
  } else if (IsReservedWord(first, rwDELETE)) {
    statement = std::make_unique<TUlvoSQLDelete>(lexer_.get());
    leftoverCode = 2067;
  } else if (IsReservedWord(first, rwCREATE)) {
    const TToken word = second(2001, 2002, {rwTABLE, rwUNIQUE, rwINDEX});
    // UNIQUE and INDEX pass the word check but are refused at CREATE itself: CREATE INDEX raises
    // 1003 at CREATE, while an unlisted second word raises 2002 at that word.
    if (!IsReservedWord(word, rwTABLE)) RefuseStatement(first);
    // leftoverCode stays 0 here, so the leftover check below is skipped for CREATE TABLE.
    statement = std::make_unique<TUlvoDDLCreateTable>(lexer_.get());
  } else if (IsReservedWord(first, rwALTER)) {
    // Called for its errors only: a missing or wrong second word is reported with 2036 or 2035
    // before the statement is refused with 1003.
    second(2036, 2035, {rwTABLE});
    RefuseStatement(first);
  } else if (IsReservedWord(first, rwDROP)) {
    second(2036, 2035, {rwTABLE, rwINDEX});
    RefuseStatement(first);
  } else {
    RefuseStatement(first);  // every other word
  }
  TToken rest;
  // A token still current after the parser returned belongs to no clause it knows; the code tells
  // which kind of statement it followed.
  if (leftoverCode != 0 && lexer_->CurrentToken(rest)) {
    throw UTblException(leftoverCode, "", {rest.Text, std::int64_t{rest.Line}, std::int64_t{rest.Column}});
  }
  return statement;
}

void TSQLScriptProcessor::Execute(TUlvoDataset& query) {
  for (std::size_t i = 0; i < statements_.size(); ++i) {
    statements_[i]->Execute(query, true);
    // Each statement but the last is freed once it has run; the last is kept because
    // GetResultTable and GetCursor read from it. The freed entries stay in the list as null
    // pointers, so a script of several statements can run only once.
    if (i + 1 < statements_.size()) statements_[i].reset();
  }
}

TUlvoDataset* TSQLScriptProcessor::GetResultTable() {
  return statements_.empty() || !statements_.back() ? nullptr : statements_.back()->GetResultTable();
}

TUlvoAO* TSQLScriptProcessor::GetCursor() {
  // The cast gives null for a last statement that is no cursor command, such as an INSERT, so that
  // case and an empty list both raise 1068.
  auto* cursor = statements_.empty() ? nullptr : dynamic_cast<TUlvoSQLCursorCommand*>(statements_.back().get());
  if (cursor == nullptr) throw UTblException(1068, "", {});
  return cursor->GetTree();
}

}  // namespace db

// The statement loop: the script is parsed whole first, then cut with the
// lexer's rules, and each piece runs with the earlier text blanked, so an
// error names the file's line and column.
#include "script_runner.h"

#include <cctype>
#include <memory>

#include "db/sql/lex/script_split.h"
#include "db/sql/query.h"
#include "db/sql/stmt/script_processor.h"
#include "row_text.h"
#include "rtl/string_list.h"

namespace udbsql {

namespace {

// The first word of the statement after blanks and comments, upper-cased;
// "(" when it starts with one.
std::string FirstWord(const std::string& statement) {
  std::size_t i = 0;
  const std::size_t n = statement.size();
  while (i < n) {
    const char c = statement[i];
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
      ++i;
    } else if (c == '-' && i + 1 < n && statement[i + 1] == '-') {
      while (i < n && statement[i] != '\n') ++i;
    } else if (c == '/' && i + 1 < n && statement[i + 1] == '*') {
      const std::size_t close = statement.find("*/", i + 2);
      i = close == std::string::npos ? n : close + 2;
    } else {
      break;
    }
  }
  if (i < n && statement[i] == '(') return "(";
  std::size_t end = i;
  while (end < n && (std::isalnum(static_cast<unsigned char>(statement[end])) || statement[end] == '_')) ++end;
  std::string word = statement.substr(i, end - i);
  for (char& c : word) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return word;
}

}  // namespace

bool OpensCursor(const std::string& statement) {
  const std::string word = FirstWord(statement);
  return word == "(" || word == "SELECT";
}

namespace {

std::unique_ptr<db::TUlvoQuery> MakeQuery(const std::string& databaseName, bool inMemory, const std::string& text,
                                          const ds::TParams& params) {
  auto query = std::make_unique<db::TUlvoQuery>();
  query->SetDatabaseName(databaseName);
  // The query's flag reaches every table its statements open or create; a
  // folder database's store follows the first table opened in it.
  query->SetInMemory(inMemory);
  rtl::TStringList lines;
  lines.SetText(text);
  query->SetSQL(lines);
  query->SetParams(params);
  return query;
}

void RunStatement(const std::string& databaseName, bool inMemory, const std::string& text,
                  const ds::TParams& params, std::ostream& out) {
  const std::unique_ptr<db::TUlvoQuery> query = MakeQuery(databaseName, inMemory, text, params);
  if (!OpensCursor(text)) {
    query->ExecSQL();
    // Rows added, changed or deleted; a definition changes no rows.
    const std::string word = FirstWord(text);
    if (word == "INSERT") out << query->RowsInserted() << " rows affected\n";
    if (word == "UPDATE" || word == "DELETE") out << query->RowsAffected() << " rows affected\n";
    return;
  }
  query->Open();
  out << HeaderLine(*query) << '\n';
  for (query->First(); !query->Eof(); query->Next()) out << RowLine(*query) << '\n';
  out.flush();
  query->Close();
}

}  // namespace

void RunScript(const std::string& databaseName, bool inMemory, const std::string& script,
               const ds::TParams& params, std::ostream& out) {
  {
    // The whole script is parsed first: a syntax error anywhere runs nothing.
    const std::unique_ptr<db::TUlvoQuery> query = MakeQuery(databaseName, inMemory, script, params);
    db::TSQLScriptProcessor parsed(query->SQL().Text(), &query->Params());
  }
  const std::vector<db::TScriptPiece> pieces = db::SplitSQLScript(script);
  if (pieces.empty()) {
    RunStatement(databaseName, inMemory, script, params, out);  // the engine names the blank text
    return;
  }
  for (const db::TScriptPiece& piece : pieces) {
    RunStatement(databaseName, inMemory, db::PieceText(script, piece), params, out);
    out.flush();
  }
}

}  // namespace udbsql

// GetTableNameFromSQL and GetIndexForOrderBy over the first statement's tokens.
#include "db/sql/lex/sql_text_info.h"

#include <cstdint>
#include <exception>
#include <vector>

#include "db/sql/lex/lexer.h"
#include "db/sql/lex/reserved_words.h"

namespace db {

namespace {

// The first statement's tokens; empty when there is none or the text does
// not cut into tokens.
std::vector<TToken> TextInfoTokens(std::string_view sql) {
  // The result is copied out because command belongs to the lexer, which is destroyed on return.
  // Any standard exception from the lexer ends as an empty list, so both callers have a single
  // "cannot read this" case to test.
  try {
    TUlvoLexer lexer(sql, nullptr);
    if (lexer.CommandCount() == 0) return {};
    const TSQLCommand& command = lexer.Command(0);
    return {command.Tokens.begin(), command.Tokens.begin() + command.Count};
  } catch (const std::exception&) {
    return {};
  }
}

// Quoted text and reserved words have token types of their own and fail here, so FROM 'x' names no
// table and ORDER BY 1 names no column.
bool TextInfoIsName(const TToken& token) {
  return token.TokenType == tktString || token.TokenType == tktBracketedString;
}

// The position of the first of the words at bracket depth 0 from `from`; -1 when none.
std::int32_t TextInfoFindTopLevel(const std::vector<TToken>& tokens, std::size_t from,
                                  std::initializer_list<std::uint16_t> words) {
  // Words inside brackets are passed over, so a sub-query's clauses are not mistaken for the outer
  // ones. In SELECT (SELECT a FROM t) FROM u the FROM at index 4 lies at depth 1, and the result
  // is 7, the outer FROM.
  std::int32_t depth = 0;
  for (std::size_t i = from; i < tokens.size(); ++i) {
    const TToken& token = tokens[i];
    if (token.TokenType == tktLeftParenthesis) ++depth;
    if (token.TokenType == tktRightParenthesis) --depth;
    if (depth != 0) continue;
    for (const std::uint16_t word : words) {
      if (IsReservedWord(token, word)) return static_cast<std::int32_t>(i);
    }
  }
  return -1;
}

}  // namespace

std::string GetTableNameFromSQL(std::string_view sql) {
  const std::vector<TToken> tokens = TextInfoTokens(sql);
  if (tokens.empty() || !IsReservedWord(tokens[0], rwSELECT)) return {};
  // Set operations must be ruled out first: in SELECT a FROM t WHERE b = 1 UNION ... the clause
  // test below would stop at WHERE and answer t.
  if (TextInfoFindTopLevel(tokens, 1, {rwUNION, rwEXCEPT, rwMINUS, rwINTERSECT}) >= 0) return {};
  const std::int32_t from = TextInfoFindTopLevel(tokens, 1, {rwFROM});
  if (from < 0) return {};
  // [MEMORY] [database.]table [[AS] alias] [PASSWORD 'p'], then the end or
  // a clause: anything else is a second table or a join.
  std::size_t i = static_cast<std::size_t>(from) + 1;
  // Gives nullptr beyond the last token, so the steps below may advance i by two without a bounds
  // check of their own.
  const auto at = [&](std::size_t k) -> const TToken* { return k < tokens.size() ? &tokens[k] : nullptr; };
  if (at(i) != nullptr && IsReservedWord(*at(i), rwMEMORY)) ++i;
  if (at(i) == nullptr || !TextInfoIsName(*at(i))) return {};
  std::string name = at(i)->Text;
  ++i;
  // For db.t the name first read is the database; it is replaced by t and the dot and table are
  // skipped.
  if (at(i) != nullptr && at(i)->TokenType == tktDot) {
    if (at(i + 1) == nullptr || !TextInfoIsName(*at(i + 1))) return {};
    name = at(i + 1)->Text;
    i += 2;
  }
  if (at(i) != nullptr && IsReservedWord(*at(i), rwAS)) {
    i += 2;
  } else if (at(i) != nullptr && TextInfoIsName(*at(i))) {
    ++i;
  }
  if (at(i) != nullptr && IsReservedWord(*at(i), rwPASSWORD)) i += 2;
  if (at(i) == nullptr) return name;
  // A comma or a join word after the table matches none of these clauses and gives the empty
  // answer.
  for (const std::uint16_t clause : {rwWHERE, rwGROUP, rwHAVING, rwORDER}) {
    if (IsReservedWord(*at(i), clause)) return name;
  }
  return {};
}

std::unique_ptr<ds::TIndexDef> GetIndexForOrderBy(std::string_view sql) {
  const std::vector<TToken> tokens = TextInfoTokens(sql);
  const std::int32_t order = TextInfoFindTopLevel(tokens, 0, {rwORDER});
  if (order < 0) return nullptr;
  std::size_t i = static_cast<std::size_t>(order) + 1;
  if (i >= tokens.size() || !IsReservedWord(tokens[i], rwBY)) return nullptr;
  auto def = std::make_unique<ds::TIndexDef>();
  const auto append = [](std::string& list, const std::string& name) {
    if (!list.empty()) list += ';';
    list += name;
  };
  // Each pass starts with i on a column's first token; the loop ends only through a return. ORDER
  // BY t.a DESC, b gives Fields "a;b" and DescFields "a".
  for (++i;;) {
    // [qualifier.]column [ASC | DESC]
    if (i >= tokens.size() || !TextInfoIsName(tokens[i])) return nullptr;
    std::string column = tokens[i].Text;
    if (i + 2 < tokens.size() && tokens[i + 1].TokenType == tktDot) {
      if (!TextInfoIsName(tokens[i + 2])) return nullptr;
      column = tokens[i + 2].Text;
      i += 2;
    }
    append(def->Fields, column);
    if (i + 1 < tokens.size() && IsReservedWord(tokens[i + 1], rwDESC)) {
      append(def->DescFields, column);
      ++i;
    } else if (i + 1 < tokens.size() && IsReservedWord(tokens[i + 1], rwASC)) {
      ++i;
    }
    // A column must be followed by the end or a comma. Anything else, such as an operator of an
    // expression, drops the partly filled definition.
    if (i + 1 >= tokens.size()) return def;
    if (tokens[i + 1].TokenType != tktComma) return nullptr;
    i += 2;  // past the comma, at the next column
  }
}

}  // namespace db

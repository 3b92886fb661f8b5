// CREATE TABLE: parsing of the item list and the run. UNIQUE or PRIMARY KEY
// written at a column is refused (2044) rather than skipped, so no asked-for
// constraint is lost silently.
#include "db/sql/stmt/create_table.h"

#include <climits>
#include <exception>

#include "db/access/ulvo_dataset.h"
#include "db/sql/lex/reserved_words.h"
#include "db/sql/stmt/statement_table.h"
#include "db/storage/values/tbl_exception.h"
#include "db/storage/values/typed_value.h"
#include "rtl/exceptions.h"
#include "rtl/strutils.h"

namespace db {

namespace {

// The token kinds accepted as a table name, and also at the place of a column's type name in
// CREATE TABLE.
constexpr TTokenTypeSet kTableNameTokens =
    TokenTypeBit(tktString) | TokenTypeBit(tktBracketedString) | TokenTypeBit(tktReservedWord);
constexpr TTokenTypeSet kItemEndTokens = TokenTypeBit(tktRightParenthesis) | TokenTypeBit(tktComma);
// Holds the end tokens too, so the loop over a column's words can meet its end through the same
// check.
constexpr TTokenTypeSet kColumnWordTokens = kNameOrReservedTokens | kItemEndTokens;

bool AtItemEnd(const TToken& token) {
  return token.TokenType == tktRightParenthesis || token.TokenType == tktComma;
}

}  // namespace

std::string DDLExceptionText(const std::exception& e) {
  // The pointer form of dynamic_cast gives null for a foreign exception, which then falls back to
  // what().
  if (const auto* error = dynamic_cast<const rtl::Exception*>(&e)) return error->Message();
  return e.what();
}

// The tail check shared by derived statements. CREATE TABLE calls it last; ALTER TABLE does not
// and leaves a following token to its caller.
void TUlvoDDLTableManipulation::Parse() {
  if (NextToken()) RaiseAtToken(2015);
}

void TUlvoDDLTableManipulation::ParseTableName(std::int32_t blankCode) {
  if (!NextToken()) throw UTblException(blankCode, "", {});
  if ((kTableNameTokens & TokenTypeBit(Token.TokenType)) == 0) RaiseAtToken(2003);
  // With MEMORY the name is the next token, so a table called MEMORY cannot be named by the bare
  // word.
  if (IsReservedWord(Token, rwMEMORY)) {
    InMemory = true;
    ExpectToken(kNameOrReservedTokens, 2152, true);
  }
  TableName = Token.Text;
  // Moves on to the token behind the name. The result is not tested here; the callers judge Token
  // themselves.
  NextToken();
}

// On true the option has been consumed and Token has moved past it. On false Token is still the
// item's first word, even after the look ahead for PRIMARY, and callers go on to read it as a
// column name.
bool TUlvoDDLTableManipulation::ParseTableOption() {
  if (IsReservedWord(Token, rwPASSWORD)) {
    ExpectToken(TokenTypeBit(tktQuotedString), 2016, true);
    Password = Token.Text;
    ExpectToken(kItemEndTokens, 2017, true);
  } else if (IsReservedWord(Token, rwBLOBCOMPRESSIONLEVEL)) {
    ExpectToken(TokenTypeBit(tktString) | TokenTypeBit(tktReservedWord), 2019, true);
    static const char* const kLevels[] = {"NONE", "FASTEST", "DEFAULT", "MAX"};
    const std::string word = rtl::UpperCase(Token.Text);
    // Reset first so that 0 after the loop means no level matched; a level from an earlier item
    // cannot hide a wrong word.
    CompressionLevel = 0;
    for (std::int32_t i = 0; i < 4; ++i) {
      // Stored one higher than the index, so FASTEST (index 1) becomes 2 and 0 remains "not
      // given". Execute takes the 1 off again.
      if (word == kLevels[i]) CompressionLevel = i + 1;
    }
    if (CompressionLevel == 0) RaiseAtToken(2020);
    ExpectToken(kItemEndTokens, 2021, true);
  } else if (IsReservedWord(Token, rwBLOBBLOCKSIZE)) {
    ExpectToken(TokenTypeBit(tktInt), 2023, true);
    BlobBlockSize = TokenInteger(Token);
    ExpectToken(kItemEndTokens, 2024, true);
  } else if (IsReservedWord(Token, rwLASTAUTOINC)) {
    ExpectToken(TokenTypeBit(tktInt), 2026, true);
    LastAutoInc = TokenInteger(Token);
    ExpectToken(kItemEndTokens, 2027, true);
  } else if (IsReservedWord(Token, rwAUTOINDEXES) || IsReservedWord(Token, rwNOAUTOINDEXES)) {
    // Evaluated before the next read, which replaces Token.
    AutoIndexes = IsReservedWord(Token, rwAUTOINDEXES);
    AutoIndexesGiven = true;
    ExpectToken(0, -1, true);
  } else if (IsReservedWord(Token, rwPRIMARY)) {
    // Remembered because telling PRIMARY KEY from a column called PRIMARY takes one token of look
    // ahead.
    const std::int32_t start = Lexer->GetPosition();
    if (!NextToken() || !IsReservedWord(Token, rwKEY)) {
      Lexer->SetPosition(start, Token);  // PRIMARY names a column
      return false;
    }
    if (!NextToken() || Token.TokenType != tktLeftParenthesis) RaiseAtToken(2004);
    // Collects the key columns in written order, which becomes the order of the index fields. An
    // empty pair of brackets is refused with 2119.
    do {
      NextToken();
      if (Token.TokenType != tktString && Token.TokenType != tktReservedWord) RaiseAtToken(2119);
      PrimaryKey.push_back(Token.Text);
      NextToken();
      if (!AtItemEnd(Token)) RaiseAtToken(2120);
    } while (Token.TokenType != tktRightParenthesis);
    // Steps off the key's own closing bracket; left there, it would be taken by the item loop for
    // the end of the whole list.
    NextToken();
  } else {
    return false;
  }
  return true;
}

void TUlvoDDLTableManipulation::ParseColumnType(TUlvoFieldDef& def) {
  def.DataType = FieldTypeBySQLName(Token.Text);
  // A BCD column could be neither shown nor written (the datasets have no
  // field for it): refused like an unknown type.
  if (def.DataType == 0 || def.DataType == ftBCD) RaiseAtToken(2007);
  // Cleared so that a size from an earlier type word of the same item does not survive.
  def.Size = 0;
  if (def.DataType == ftString || def.DataType == ftBytes || def.DataType == ftWideString) {
    // For a sized type Token ends on the size's closing bracket. The caller must read on before
    // testing for the end of the item, or that bracket would look like the end of the list.
    ExpectToken(TokenTypeBit(tktLeftParenthesis), 2008, true);
    ExpectToken(TokenTypeBit(tktInt), 2009, true);
    def.Size = TokenInteger(Token);
    ExpectToken(TokenTypeBit(tktRightParenthesis), 2010, true);
  }
}

// Words other than NULL and NOT leave `def` and Token alone, so CREATE TABLE can call this on each
// word of a column. After NOT NULL, Token stands on NULL.
void TUlvoDDLTableManipulation::ParseNullability(TUlvoFieldDef& def) {
  if (IsReservedWord(Token, rwNULL)) {
    def.Nullability = 1;
  } else if (IsReservedWord(Token, rwNOT)) {
    if (!NextToken()) throw UTblException(1008, "", {std::int64_t{Token.Line}});
    if (!IsReservedWord(Token, rwNULL)) RaiseAtToken(2011);
    def.Nullability = 0;
  }
}

// PrimaryKey must not be empty, since front() on an empty vector is undefined; both callers test
// that first.
void TUlvoDDLTableManipulation::AddPrimaryKeyIndex(TUlvoTable& table) const {
  std::string name;
  // Draws names until one is free in both lists, as the same name is added to each.
  do {
    name = RandomName("PK_" + PrimaryKey.front());
  } while (table.IndexDefs().IndexOf(name) >= 0 || table.StoredIndexDefs().IndexOf(name) >= 0);
  std::string fields;
  // Joins with a comma, so columns A and B give "A,B"; ALTER TABLE therefore splits index fields
  // on commas as well as semicolons.
  for (const std::string& column : PrimaryKey) fields += (fields.empty() ? "" : ",") + column;
  table.IndexDefs().Add(name, fields, ds::TIndexOptions{ds::ixPrimary});
  table.StoredIndexDefs().Add(name, fields, ds::TIndexOptions{ds::ixPrimary});
}

TUlvoDDLCreateTable::TUlvoDDLCreateTable(TUlvoLexer* lexer) : TUlvoDDLTableManipulation(lexer) {
  ReadToken();
  Parse();
}

void TUlvoDDLCreateTable::Parse() {
  ParseTableName(1004);
  if (Token.TokenType != tktLeftParenthesis) RaiseAtToken(2004);
  do {
    ExpectToken(kNameOrReservedTokens, 2005, true);
    // The continue goes to the loop condition, which reads the separator the option left in Token.
    if (ParseTableOption()) continue;
    TUlvoFieldDef def;
    def.Name = Token.Text;
    ExpectToken(kTableNameTokens, 2006, true);
    ParseColumnType(def);
    // A column without NOT NULL is nullable. The default is set before the words are read so that
    // they can override it; ALTER TABLE keeps 2 to mean "not given".
    def.Nullability = 1;
    do {
      ExpectToken(kColumnWordTokens, 2044, true);
      if (IsReservedWord(Token, rwUNIQUE) || IsReservedWord(Token, rwPRIMARY)) RaiseAtToken(2044);
      ParseNullability(def);
    } while (!AtItemEnd(Token));
    ColumnDefs.push_back(def);
  } while (Token.TokenType != tktRightParenthesis);
  TUlvoDDLTableManipulation::Parse();
}

void TUlvoDDLCreateTable::Execute(TUlvoDataset& query, bool /*forCursor*/) {
  const std::unique_ptr<TUlvoTable> table = MakeStatementTable(query, TableName, InMemory);
  table->SetPassword(Password);
  table->SetEncrypted(!Password.empty());
  table->SetAutoIndexes(AutoIndexes);
  if (CompressionLevel > 0) table->SetBLOBCompression(static_cast<TCompressionLevel>(CompressionLevel - 1));
  if (BlobBlockSize > 0) table->SetBLOBBlockSize(BlobBlockSize);
  for (const TUlvoFieldDef& def : ColumnDefs) {
    table->FieldDefs().Add(def.Name, static_cast<ds::TFieldType>(def.DataType), def.Size, def.Nullability == 0);
  }
  // This check and the one for an existing table stand outside the try block, so their own errors
  // reach the caller and are not wrapped in 2014.
  CheckPlainTableName(*table);
  if (table->GetExists()) throw UTblException(2117, "", {TableName});
  try {
    // The key has to be among the index definitions before CreateTable runs.
    if (!PrimaryKey.empty()) AddPrimaryKeyIndex(*table);
    table->CreateTable();
    if (LastAutoInc != 0) {
      // Keeps the addition below from overflowing. The exception is caught further down and
      // reported as 2014.
      if (LastAutoInc == INT32_MAX) throw rtl::IntOverflow();
      table->Open();
      table->SetLastAutoIncValue(LastAutoInc + 1);
      table->Close();
    }
  } catch (const std::exception& e) {
    throw UTblException(2014, "", {DDLExceptionText(e)});
  }
}

}  // namespace db

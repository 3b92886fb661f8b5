// ALTER TABLE. The primary key and the automatic-index setting are kept
// unless the statement says otherwise: PRIMARY KEY replaces the key,
// dropping one of its columns removes it, AUTOINDEXES or NOAUTOINDEXES
// switch the automatic indexes. NEW followed by a word other than PASSWORD
// is refused (2046) instead of being read as an item without effect.
#include "db/sql/stmt/alter_table.h"

#include <climits>
#include <vector>

#include "db/access/ulvo_dataset.h"
#include "db/sql/lex/reserved_words.h"
#include "db/sql/stmt/statement_table.h"
#include "db/storage/values/tbl_exception.h"
#include "db/storage/values/typed_value.h"
#include "rtl/exceptions.h"
#include "rtl/strutils.h"

namespace db {

namespace {

// The tokens that close one item of the list: the bracket ends the whole list, the comma starts
// another item.
constexpr TTokenTypeSet kAlterItemEndTokens = TokenTypeBit(tktRightParenthesis) | TokenTypeBit(tktComma);
// Joins the words a column item may hold with the tokens that end it, so that one ExpectToken call
// in ParseItem accepts either.
constexpr TTokenTypeSet kAlterColumnWordTokens = kNameOrReservedTokens | kAlterItemEndTokens;

bool AlterAtItemEnd(const TToken& token) {
  return token.TokenType == tktRightParenthesis || token.TokenType == tktComma;
}

// The column names of an index definition (separated by ";" or ",").
std::vector<std::string> AlterIndexColumns(const std::string& fields) {
  std::vector<std::string> names;
  std::string name;
  // The added ";" flushes the last name: "A;B" is read as "A;B;" and gives A and B, where B would
  // otherwise stay in `name` and be lost.
  for (const char c : fields + ";") {
    if (c == ';' || c == ',') {
      const std::string trimmed = rtl::Trim(name);
      // Blank pieces are dropped, so "A;;B" still gives two names and an empty definition gives
      // none.
      if (!trimmed.empty()) names.push_back(trimmed);
      name.clear();
    } else {
      name += c;
    }
  }
  return names;
}

}  // namespace

// Parse is virtual, but a call from a constructor does not reach the override of a class derived
// from this one; such a class would have to call its own Parse.
TUlvoDDLAlterTable::TUlvoDDLAlterTable(TUlvoLexer* lexer) : TUlvoDDLTableManipulation(lexer) {
  ReadToken();
  Parse();
}

void TUlvoDDLAlterTable::Parse() {
  ParseTableName(2039);
  if (Token.TokenType != tktReservedWord) RaiseAtToken(2041);
  if (IsReservedWord(Token, rwADD)) {
    Action = 0;
  } else if (IsReservedWord(Token, rwDROP)) {
    Action = 1;
  } else if (IsReservedWord(Token, rwMODIFY)) {
    Action = 2;
  } else {
    RaiseAtToken(2040);
  }
  NextTokenOrFail(2042);
  if (Token.TokenType != tktLeftParenthesis) RaiseAtToken(2004);
  // Each pass first steps off the opening bracket or the comma, so an item has to leave Token on
  // its separator for the loop test to read.
  do {
    ExpectToken(kNameOrReservedTokens, 2005, true);
    ParseItem();
  } while (Token.TokenType != tktRightParenthesis);
  NextToken();  // what is left is the processor's 2043
}

void TUlvoDDLAlterTable::ParseItem() {
  // Options are tried first. On false the token is still the item's first word, which is why it
  // can be used as a column name below.
  if (ParseTableOption()) return;
  if (IsReservedWord(Token, rwNEW)) {
    ExpectToken(TokenTypeBit(tktReservedWord), 2016, true);
    if (!IsReservedWord(Token, rwPASSWORD)) RaiseAtToken(2046);
    ExpectToken(TokenTypeBit(tktQuotedString), 2016, true);
    NewPassword = Token.Text;
    // The flag keeps a written but empty password apart from no item at all; Execute looks at the
    // flag and not at the text when it picks the password for the rebuild.
    NewPasswordGiven = true;
    ExpectToken(kAlterItemEndTokens, 2017, true);
    return;
  }
  TUlvoFieldDef def;
  def.Name = Token.Text;
  // The type and the nullability may come in either order or be absent. DROP (A) ends on the first
  // pass with DataType 0 and Nullability 2, the "not given" values that MODIFY takes as a request
  // to keep what the column has.
  for (;;) {
    ExpectToken(kAlterColumnWordTokens, 2044, true);
    if (AlterAtItemEnd(Token)) break;
    if (IsReservedWord(Token, rwNOT) || IsReservedWord(Token, rwNULL)) {
      // For NOT this also consumes the NULL behind it, so the next pass starts on a fresh word.
      ParseNullability(def);
    } else if (FieldTypeBySQLName(Token.Text) != 0) {
      ParseColumnType(def);  // ends on the type's last token
    }
  }
  ColumnDefs.push_back(def);
}

void TUlvoDDLAlterTable::ChangeDefinitions(TUlvoTable& table) const {
  ds::TFieldDefs& fields = table.StorageFieldDefs();
  // The changes are made on a copy and written back only after the last item, so a failing item
  // such as an unknown MODIFY column leaves the table's definitions as they were.
  std::vector<ds::TFieldDef> defs;
  for (int i = 0; i < fields.Count(); ++i) defs.push_back(fields[i]);
  for (const TUlvoFieldDef& column : ColumnDefs) {
    // Searched again for each item, because push_back and erase invalidate iterators into `defs`.
    // Items thus also see the effect of those before them.
    auto found = defs.end();
    for (auto it = defs.begin(); it != defs.end(); ++it) {
      if (rtl::SameText(it->Name, column.Name)) found = it;
    }
    if (Action == 0) {
      ds::TFieldDef def;
      def.Name = column.Name;
      def.DataType = static_cast<ds::TFieldType>(column.DataType);
      def.Size = column.Size;
      // Only an explicit NOT NULL makes an added column required; NULL (1) and not given (2) both
      // leave it optional.
      def.Required = column.Nullability == 0;
      defs.push_back(def);
    } else if (Action == 1) {
      if (found != defs.end()) defs.erase(found);
    } else {
      if (found == defs.end()) throw UTblException(2048, "", {column.Name});
      // Type and size change together. MODIFY (A NOT NULL) has DataType 0 and keeps both, while a
      // new type without a length sets the size to 0.
      if (column.DataType != 0) {
        found->DataType = static_cast<ds::TFieldType>(column.DataType);
        found->Size = column.Size;
      }
      if (column.Nullability != 2) found->Required = column.Nullability == 0;
    }
  }
  // Tested before the Clear below, so dropping the last column is refused while the old
  // definitions are still in place.
  if (defs.empty()) throw rtl::Exception("a table needs at least one column");
  fields.Clear();
  for (const ds::TFieldDef& def : defs) fields.Add(def.Name, def.DataType, def.Size, def.Required);
  ChangePrimaryKey(table);
}

// Runs in two steps: decide whether the stored key must go and take it out of both definition
// lists, then add the key the statement asks for. Without a PRIMARY KEY item or a dropped key
// column the existing key stays untouched.
void TUlvoDDLAlterTable::ChangePrimaryKey(TUlvoTable& table) const {
  ds::TIndexDefs& indexes = table.StoredIndexDefs();
  int primary = -1;
  for (int i = 0; i < indexes.Count() && primary < 0; ++i) {
    if (indexes[i].Options.Contains(ds::ixPrimary)) primary = i;
  }
  // A PRIMARY KEY item replaces the old key under all three actions, even when no key column is
  // touched.
  bool removeKey = !PrimaryKey.empty();
  // One dropped column is enough to remove the whole key: with a key on "A;B", DROP (B) removes it
  // and does not shorten it to A.
  if (primary >= 0 && Action == 1) {
    for (const std::string& name : AlterIndexColumns(indexes[primary].Fields)) {
      for (const TUlvoFieldDef& column : ColumnDefs) {
        if (rtl::SameText(name, column.Name)) removeKey = true;
      }
    }
  }
  if (primary >= 0 && removeKey) {
    // Held as a copy, since clearing the first list destroys the definition the name comes from
    // and the second list still needs it.
    const std::string name = indexes[primary].Name;
    for (ds::TIndexDefs* list : {&indexes, &table.IndexDefs()}) {
      // The list is rebuilt from the definitions to keep, the key being recognised by name without
      // regard to case.
      std::vector<ds::TIndexDef> kept;
      for (int i = 0; i < list->Count(); ++i) {
        if (!rtl::SameText((*list)[i].Name, name)) kept.push_back((*list)[i]);
      }
      list->Clear();
      for (const ds::TIndexDef& def : kept) {
        // Add is given only the name, the fields and the options, so the case and order columns
        // are carried over by hand; without that a descending index would come back ascending.
        ds::TIndexDef& copy = list->Add(def.Name, def.Fields, def.Options);
        copy.CaseInsFields = def.CaseInsFields;
        copy.DescFields = def.DescFields;
      }
    }
  }
  // Comes after the removal so that the table does not end up with two primary keys; it also
  // covers a table that had none.
  if (!PrimaryKey.empty()) AddPrimaryKeyIndex(table);
}

void TUlvoDDLAlterTable::Execute(TUlvoDataset& query, bool /*forCursor*/) {
  const std::unique_ptr<TUlvoTable> table = MakeStatementTable(query, TableName, InMemory);
  // The password written in the statement opens the existing table; a new one only matters from
  // the restructure on.
  table->SetPassword(Password);
  table->SetEncrypted(!Password.empty());
  // The name check is inside the try block, so here a refused name also surfaces as 2047, unlike
  // in CREATE TABLE.
  try {
    CheckPlainTableName(*table);
    table->Open();
    // For each setting the statement's value wins, and 0 stands for "not given" and falls back to
    // the table's own. These reads need the open table, so they come before the Close.
    const std::int32_t lastAutoInc = LastAutoInc != 0 ? LastAutoInc : table->GetLastAutoIncValue();
    const std::int32_t blockSize = BlobBlockSize != 0 ? BlobBlockSize : table->GetBLOBBlockSize();
    // The parsed level counts from 1 to leave 0 free for "not given": MAX is 4 and is passed on as
    // 3.
    const TCompressionLevel compression = CompressionLevel > 0
                                              ? static_cast<TCompressionLevel>(CompressionLevel - 1)
                                              : table->GetBLOBCompression();
    const std::string password = NewPasswordGiven ? NewPassword : Password;
    const bool autoIndexes = AutoIndexesGiven ? AutoIndexes : table->GetAutoIndexes();
    // Last: reading the settings above fills the definitions again.
    ChangeDefinitions(*table);
    table->Close();
    table->SetAutoIndexes(autoIndexes);
    table->RestructureTable(!password.empty(), password, compression, blockSize);
    if (lastAutoInc != 0) {
      // Guards the addition below: INT32_MAX + 1 would overflow a signed integer, which is
      // undefined in C++.
      if (lastAutoInc == INT32_MAX) throw rtl::IntOverflow();
      // The rebuilt table may carry a new password, so the one used for the first Open is replaced
      // before opening again.
      table->SetPassword(password);
      table->Open();
      table->SetLastAutoIncValue(lastAutoInc + 1);
      table->Close();
    }
  } catch (const std::exception& e) {
    throw UTblException(2047, "", {DDLExceptionText(e)});
  }
}

}  // namespace db

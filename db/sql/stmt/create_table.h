// CREATE TABLE: the column definitions and table options of the statement's
// parenthesised list, parsed in the constructor and turned into a table
// through a table component on the query's database when it runs.
#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <vector>

#include "db/sql/stmt/sql_command.h"

namespace db {

class TUlvoTable;

// The message of any exception, for the errors that wrap a failure
// (2014, 2033, 2047).
std::string DDLExceptionText(const std::exception& e);

// One column of CREATE TABLE.
struct TUlvoFieldDef {
  std::string Name;               // the column name
  std::uint8_t DataType = 0;      // field type code; 0 not given
  std::int32_t Size = 0;          // String, Bytes and WideString size; 0 not given
  std::uint8_t Nullability = 2;   // 1 nullable, 0 NOT NULL, 2 not given
};

// What CREATE, DROP and ALTER TABLE share: the table name and the options.
class TUlvoDDLTableManipulation : public TUlvoSQLCommand {
 public:
  using TUlvoSQLCommand::TUlvoSQLCommand;

  // The check that nothing follows the statement (2015).
  void Parse() override;

  std::string Password;                // PASSWORD item; empty when none
  std::int32_t BlobBlockSize = 0;      // BLOBBLOCKSIZE; 0 not given
  std::int32_t CompressionLevel = 0;   // 1 NONE .. 4 MAX; 0 not given
  std::int32_t LastAutoInc = 0;        // LASTAUTOINC; 0 not given
  std::string TableName;               // the table
  std::vector<TUlvoFieldDef> ColumnDefs;  // the column items in order
  std::vector<std::string> PrimaryKey;    // PRIMARY KEY columns
  bool AutoIndexes = false;            // AUTOINDEXES given (NOAUTOINDEXES or none: false)
  bool AutoIndexesGiven = false;       // AUTOINDEXES or NOAUTOINDEXES was written

 protected:
  // The table name at the token after the cursor's keyword; `blankCode`
  // when the statement ends there (2003, 2152).
  void ParseTableName(std::int32_t blankCode);
  // A table option or PRIMARY KEY at the current token; false when the
  // token starts a column item.
  bool ParseTableOption();
  // A column's type name at the current token into `def` (2007 to 2010).
  void ParseColumnType(TUlvoFieldDef& def);
  // NOT NULL or NULL at the current token into `def` (2011).
  void ParseNullability(TUlvoFieldDef& def);
  // Adds the PRIMARY KEY index to the table's index definitions, current
  // and restructure, under a fresh "PK_" name.
  void AddPrimaryKeyIndex(TUlvoTable& table) const;
};

class TUlvoDDLCreateTable : public TUlvoDDLTableManipulation {
 public:
  // Parses the statement; the cursor stands on TABLE.
  explicit TUlvoDDLCreateTable(TUlvoLexer* lexer);

  // The table name, the parenthesised item list and the end check.
  void Parse() override;
  // Creates the table (2117 when it exists; other failures 2014).
  void Execute(TUlvoDataset& query, bool forCursor) override;
};

}  // namespace db

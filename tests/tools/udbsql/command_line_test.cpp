// udbsql's command line: the --param forms with their SQL types and value
// texts, refused options and values, the script's decoding, the error line
// and which statements open a cursor.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "command_line.h"
#include "db/storage/values/tbl_exception.h"
#include "error_line.h"
#include "rtl/datetime.h"
#include "rtl/exceptions.h"
#include "script_runner.h"
#include "script_text.h"

namespace {

// One --param argument and what it must become. Dates and times are given in milliseconds from
// 1899-12-30, so 1899-12-31 is one day, 86400000.
struct UdbsqlParamCase {
  const char* spec;
  ds::TFieldType type;
  const char* text;  // the value as the parameter's AsString gives it, or "NULL"
};

// Nulls are tested first, because AsString alone would not tell a null from an empty string. Dates
// and times become whole milliseconds, which compare exactly; noon on 1899-12-29 is half a day
// before the base, hence -43200000.
std::string UdbsqlParamText(const ds::TParam& p) {
  if (p.IsNull()) return "NULL";
  if (p.DataType == ds::ftDate || p.DataType == ds::ftTime || p.DataType == ds::ftDateTime) {
    std::int64_t ms = 0;
    rtl::TryDateTimeToMSecs(p.AsDateTime(), ms);
    return std::to_string(ms);
  }
  return p.AsString();
}

TEST(UdbsqlCommandLine, ParameterForms) {
  // The first equals sign ends the name and type, so "a=x:y=z" keeps its colon and second equals
  // sign in the value. Type names ignore case. "a=" is an empty string, whereas a type without an
  // equals sign gives NULL. The argument is UTF-8 and the value Windows-1252, so C3 A4 becomes E4.
  // A leading @ means a file for BLOB and MEMO but is plain text for STRING.
  const UdbsqlParamCase cases[] = {
      {"a=x:y=z", ds::ftString, "x:y=z"},
      {"a=", ds::ftString, ""},
      {"a=\xC3\xA4", ds::ftString, "\xE4"},
      {"a:STRING=O'Brien; DROP", ds::ftString, "O'Brien; DROP"},
      {"a:varchar=v", ds::ftString, "v"},
      {"a:INTEGER=-2147483648", ds::ftInteger, "-2147483648"},
      {"a:smallint=32767", ds::ftSmallint, "32767"},
      {"a:WORD=65535", ds::ftWord, "65535"},
      {"a:LARGEINT=-9000000000", ds::ftLargeint, "-9000000000"},
      {"a:FLOAT=2.5e3", ds::ftFloat, "2500"},
      {"a:CURRENCY=-0.25", ds::ftCurrency, "-0.25"},
      {"a:BOOLEAN=true", ds::ftBoolean, "True"},
      {"a:LOGICAL=FALSE", ds::ftBoolean, "False"},
      {"a:DATE=1899-12-31", ds::ftDate, "86400000"},
      {"a:TIME=00:00:01.250", ds::ftTime, "1250"},
      {"a:TIME=00:01:00", ds::ftTime, "60000"},
      {"a:DATETIME=1899-12-30 12:00:00", ds::ftDateTime, "43200000"},
      {"a:DATETIME=1899-12-29 12:00:00.000", ds::ftDateTime, "-43200000"},
      {"a:STRING=@x", ds::ftString, "@x"},
      {"a:INTEGER", ds::ftInteger, "NULL"},
      {"a:BLOB", ds::ftBlob, "NULL"},
  };
  for (const auto& c : cases) {
    ds::TParams params;
    udbsql::AddParameter(params, c.spec);
    // Fatal, because the lines below read params[0].
    ASSERT_EQ(params.Count(), 1) << c.spec;
    EXPECT_EQ(params[0].Name, "a") << c.spec;
    EXPECT_EQ(params[0].DataType, c.type) << c.spec;
    // Holds for the NULL rows too: a null given on purpose counts as bound.
    EXPECT_TRUE(params[0].Bound) << c.spec;
    EXPECT_EQ(UdbsqlParamText(params[0]), c.text) << c.spec;
  }
}

TEST(UdbsqlCommandLine, BlobAndMemoValuesFromFiles) {
  const auto file = std::filesystem::temp_directory_path() / "udbsql_param_bytes.bin";
  {
    std::ofstream out(file, std::ios::binary);
    // The explicit length is needed, since the first byte is zero and would otherwise end the
    // string. The block closes the stream, so the bytes are on file before they are read.
    out << std::string("\x00\xFF\xC3\xA4", 4);
  }
  ds::TParams params;
  udbsql::AddParameter(params, "b:BLOB=@" + file.string());
  udbsql::AddParameter(params, "m:MEMO=@" + file.string());
  // Removed before the values are checked, so they must have been read when the parameter was
  // added.
  std::filesystem::remove(file);
  EXPECT_EQ(params[0].AsString(), std::string("\x00\xFF\xC3\xA4", 4)) << "bytes as they are";
  // The memo keeps C3 A4 as two bytes: unlike a value typed on the command line, a file is not
  // converted from UTF-8.
  EXPECT_EQ(params[1].AsString(), std::string("\x00\xFF\xC3\xA4", 4));
}

TEST(UdbsqlCommandLine, RefusedArguments) {
  // Whole messages are compared, so a changed wording or limit shows here. The values sit just
  // outside what is allowed: 2147483648 is one above the INTEGER range, 2023 had no 29 February,
  // and 24:00:00 is one second past the last time of day.
  const struct {
    std::vector<std::string> args;
    const char* reason;
  } cases[] = {
      {{"--param", "a:NUMBER=1"}, "bad --param 'a:NUMBER=1': unknown type 'NUMBER'"},
      {{"--param", "a:INTEGER=2147483648"}, "bad --param 'a:INTEGER=2147483648': not a whole number from -2147483648 to 2147483647"},
      {{"--param", "a:WORD=-1"}, "bad --param 'a:WORD=-1': not a whole number from 0 to 65535"},
      {{"--param", "a:INTEGER=1.0"}, "bad --param 'a:INTEGER=1.0': not a whole number from -2147483648 to 2147483647"},
      {{"--param", "a:FLOAT=1,5"}, "bad --param 'a:FLOAT=1,5': not a number"},
      {{"--param", "a:FLOAT=inf"}, "bad --param 'a:FLOAT=inf': not a number"},
      {{"--param", "a:BOOLEAN=yes"}, "bad --param 'a:BOOLEAN=yes': not True or False"},
      {{"--param", "a:DATE=2023-02-29"}, "bad --param 'a:DATE=2023-02-29': not a date yyyy-mm-dd"},
      {{"--param", "a:DATE=24-01-01"}, "bad --param 'a:DATE=24-01-01': not a date yyyy-mm-dd"},
      {{"--param", "a:TIME=24:00:00"}, "bad --param 'a:TIME=24:00:00': not a time hh:nn:ss[.zzz]"},
      {{"--param", "a:DATETIME=2024-01-01"}, "bad --param 'a:DATETIME=2024-01-01': not a date-time yyyy-mm-dd hh:nn:ss[.zzz]"},
      {{"--param", "a"}, "bad --param 'a': no type and no value"},
      {{"--param", "=1"}, "bad --param '=1': no name"},
      {{"--param", "b:BLOB=@/nonexistent/udbsql"}, "cannot read '/nonexistent/udbsql': No such file or directory"},
      {{"--param", "m:MEMO=@"}, "cannot read '': No such file or directory"},
      {{"--param"}, "--param needs a value"},
      {{"--db"}, "--db needs a value"},
      {{"--db", "x.udb", "--memory"}, "only one of --db, --folder and --memory may be given"},
      {{"--folder", "/nonexistent/udbsql"}, "no folder '/nonexistent/udbsql'"},
      {{"--verbose"}, "unknown option '--verbose'"},
      {{"a.sql", "b.sql"}, "more than one script given"},
  };
  for (const auto& c : cases) {
    try {
      udbsql::ParseCommandLine(c.args);
      // Reached only if nothing was thrown. An exception of another type is not caught here and
      // fails the test as well.
      ADD_FAILURE() << c.reason << ": accepted";
    } catch (const udbsql::UsageError& e) {
      EXPECT_EQ(std::string(e.what()), c.reason);
    }
  }
  // The arguments come without the program's name, and the one that is neither an option nor an
  // option's value is the script.
  const udbsql::TOptions options = udbsql::ParseCommandLine({"--folder", "/tmp", "--param", "x=1", "s.sql"});
  EXPECT_EQ(options.Store, udbsql::TStoreKind::Folder);
  EXPECT_EQ(options.Location, "/tmp");
  EXPECT_EQ(options.Script, "s.sql");
  EXPECT_EQ(udbsql::ParseCommandLine({}).Script, "-") << "standard input without a script";
  EXPECT_EQ(udbsql::ParseCommandLine({}).Store, udbsql::TStoreKind::Memory);
  EXPECT_FALSE(udbsql::ParseCommandLine({"s.sql"}).Help);
  EXPECT_TRUE(udbsql::ParseCommandLine({"-h"}).Help);
  // Help is accepted beside other arguments, in any place, and does not make them an error.
  EXPECT_TRUE(udbsql::ParseCommandLine({"--memory", "--help", "s.sql"}).Help);
}

TEST(UdbsqlCommandLine, ScriptDecodingAndErrorLine) {
  // The euro sign has a place in Windows-1252, 80, but Omega has none and becomes a question mark.
  EXPECT_EQ(udbsql::DecodeScript("'\xC3\xA4\xE2\x82\xAC\xCE\xA9'"), "'\xE4\x80?'") << "UTF-8 into Windows-1252";
  // E4 followed by 80 and a quote is not valid UTF-8, so the script is taken byte for byte.
  EXPECT_EQ(udbsql::DecodeScript("'\xE4\x80'"), "'\xE4\x80'") << "invalid UTF-8 read as Windows-1252";
  // The number is padded to five digits, and the three arguments fill in the token, the line and
  // the column.
  EXPECT_EQ(udbsql::ErrorLine(db::UTblException(1041, "", {"x", 3, 14})),
            "ERROR 01041: Boolean expression expected, but 'x' found at line 3, column 14 - Native error: 01041");
  // An exception without a number of its own reports 00000, and its text leaves as UTF-8. The
  // literal is split before the e because a hex escape would take that letter in as another digit.
  EXPECT_EQ(udbsql::ErrorLine(rtl::Exception("Feld 'Gr\xF6\xDF" "e' nicht gefunden")),
            "ERROR 00000: Feld 'Gr\xC3\xB6\xC3\x9F" "e' nicht gefunden");
}

}  // namespace

namespace {

TEST(UdbsqlCommandLine, StatementsThatOpenACursor) {
  // White space, comments and an opening bracket before the first word are skipped; that word must
  // then be SELECT in full, in either case. SELECTED and SELECT_X are other words, and a SELECT
  // inside a comment does not count, even if the comment is never closed.
  const struct {
    const char* statement;
    bool opens;
  } cases[] = {
      {"SELECT 1", true},
      {"  \r\n\tselect * from t", true},
      {"-- a; comment\n/* another */ Select a FROM t", true},
      {"(SELECT a FROM t)", true},
      {"   \n   \n(select a from t)", true},
      {"SELECT\n*", true},
      {"INSERT INTO t VALUES (1)", false},
      {"SELECTED", false},
      {"SELECT_X", false},
      {"/* SELECT */ CREATE TABLE t (a INTEGER)", false},
      {"/* unclosed SELECT", false},
      {"-- SELECT", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(udbsql::OpensCursor(c.statement), c.opens) << c.statement;
}

}  // namespace

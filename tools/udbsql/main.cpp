// udbsql: runs an SQL script against one database and prints each
// statement's result on standard output; kUsage below is the whole story
// (what -h and --help print).
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "command_line.h"
#include "db/access/access_state.h"
#include "db/access/database.h"
#include "error_line.h"
#include "script_runner.h"
#include "script_text.h"

namespace {

// Does its work in two stages with separate exit codes. main parses the options and reads and
// decodes the script, and a failure there ends with 2 before the engine is started. Run then
// starts the engine, opens the chosen store and passes the script to RunScript, where an exception
// ends with 1. RunScript receives this database name, not the object, so both uses must agree.
constexpr const char* kDatabaseName = "UDBSQL";

// Printed exactly as it stands, line breaks included. The forms described here are parsed in
// command_line.cpp, so a change there needs one here.
constexpr const char* kUsage =
    R"(Usage: udbsql [--db FILE.UDB | --folder DIR | --memory] [--param NAME[:TYPE]=VALUE]... [SCRIPT.sql | -]
Runs an SQL script (UTF-8, or Windows-1252 when not valid UTF-8) against one
database and prints each statement's result on standard output, UTF-8: a
SELECT's header line and rows, "N rows affected" after INSERT, UPDATE and
DELETE, nothing after a table or index definition. The whole script is
parsed before anything runs. The script itself is never echoed.

Options:
  --db FILE.UDB   tables in a single-file database (created when missing)
  --folder DIR    tables as files in an existing folder
  --memory        tables in memory, gone at the end (the default)
  --param SPEC    a value for the parameter :NAME of the statements
  -h, --help      print this text and exit
  SCRIPT.sql | -  the script; "-" or none reads standard input

Parameter forms (SPEC):
  NAME=VALUE        a String
  NAME:TYPE=VALUE   a value of that SQL type (INTEGER, LARGEINT, FLOAT, DATE ...):
                    numbers with "." as decimal separator, DATE yyyy-mm-dd,
                    TIME hh:nn:ss[.zzz], DATETIME "yyyy-mm-dd hh:nn:ss[.zzz]",
                    BOOLEAN True or False (any case)
  NAME:TYPE         a null of that type
  NAME:BLOB=@FILE   the bytes of FILE as they are (also NAME:MEMO=@FILE)

Exit codes:
  0  every statement ran
  1  a statement failed: "ERROR <code>: <text>" on standard error, nothing
     after it ran (a syntax error anywhere: nothing ran)
  2  bad usage or an unreadable script: "udbsql: <reason>" on standard error
)";

int Run(const udbsql::TOptions& options, const std::string& script) {
  db::dnInitEngine();
  int code = 0;
  // The database lives inside this block, so it is destroyed before dnDoneEngine runs, also when a
  // statement throws.
  try {
    db::TUlvoDatabase database;
    database.SetDatabaseName(kDatabaseName);
    switch (options.Store) {
      case udbsql::TStoreKind::Memory: database.SetInMemory(true); break;
      case udbsql::TStoreKind::Folder: database.SetFolder(options.Location); break;
      case udbsql::TStoreKind::File: database.SetDatabaseFileName(options.Location); break;
    }
    database.Open();
    udbsql::RunScript(kDatabaseName, database.InMemory(), script, options.Params, std::cout);
  } catch (const std::exception& e) {
    // Pushes out the results of the statements that did run, so they come before the error line
    // when both streams share a terminal.
    std::cout.flush();
    std::cerr << udbsql::ErrorLine(e) << '\n';
    code = 1;
  }
  db::dnDoneEngine();
  return code;
}

}  // namespace

int main(int argc, char** argv) {
  std::string script;
  udbsql::TOptions options;
  try {
    options = udbsql::ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    // Answered before the script is read; otherwise a plain --help would wait for standard input.
    if (options.Help) {
      std::cout << kUsage;
      return 0;
    }
    script = udbsql::DecodeScript(udbsql::ReadInput(options.Script));
  } catch (const std::exception& e) {
    std::cerr << "udbsql: " << e.what() << '\n';
    return 2;
  }
  return Run(options, script);
}

// udbsql: runs an SQL script against one database and prints each
// statement's result on standard output, UTF-8:
//   udbsql [--db FILE.UDB | --folder DIR | --memory] [--param NAME[:TYPE]=VALUE]... [SCRIPT.sql | -]
// Exit codes: 0 every statement ran; 1 a statement failed ("ERROR <code>:
// <text>" on standard error, nothing after it ran); 2 bad usage or an
// unreadable script ("udbsql: <reason>"). The script itself is never echoed.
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

constexpr const char* kDatabaseName = "UDBSQL";

int Run(const udbsql::TOptions& options, const std::string& script) {
  db::dnInitEngine();
  int code = 0;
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
    script = udbsql::DecodeScript(udbsql::ReadInput(options.Script));
  } catch (const std::exception& e) {
    std::cerr << "udbsql: " << e.what() << '\n';
    return 2;
  }
  return Run(options, script);
}

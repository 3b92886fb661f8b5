// The command line of udbsql: the database to use, the parameters given with
// --param and the script to run. Parameters are parsed here into the list the
// queries take their values from, so a bad value stops the tool before any
// statement runs.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "dataset/params.h"

namespace udbsql {

// A bad option, parameter or unreadable file: the tool prints "udbsql: " and
// the reason and exits with 2.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Where the tables live.
enum class TStoreKind { Memory, Folder, File };

// What the command line asks for.
struct TOptions {
  TStoreKind Store = TStoreKind::Memory;  // --memory (the default), --folder, --db
  std::string Location;                   // the folder or the database file
  ds::TParams Params;                     // one parameter per --param, in order
  std::string Script = "-";               // the script file; "-" is standard input
  bool Help = false;                      // -h or --help: print the usage, run nothing
};

// Parses the arguments after the program name; raises UsageError.
TOptions ParseCommandLine(const std::vector<std::string>& args);

// Adds the parameter of one --param argument: NAME=VALUE (a String),
// NAME:TYPE=VALUE (a value of that SQL type), NAME:TYPE (a null of it).
// Values arrive as UTF-8; raises UsageError.
void AddParameter(ds::TParams& params, std::string_view spec);

}  // namespace udbsql

// Runs a script statement by statement, each through its own query on the
// tool's one database, printing each statement's output before the next one
// runs: a SELECT's header and rows, the row count of INSERT, UPDATE and
// DELETE, nothing for a definition.
#pragma once

#include <ostream>
#include <string>

#include "dataset/params.h"

namespace udbsql {

// Runs `script` (Windows-1252) against the database named `databaseName`,
// every table in memory when `inMemory` (the database is an in-memory one);
// statements take the values of `params` by name and ignore the others.
// The script is parsed whole first, so a syntax error leaves here before
// anything ran; a run error leaves after the output of the statements
// before it.
void RunScript(const std::string& databaseName, bool inMemory, const std::string& script,
               const ds::TParams& params, std::ostream& out);

// Whether the statement's first token, after blanks and comments, is SELECT
// or "(": the statements that open a cursor.
bool OpensCursor(const std::string& statement);

}  // namespace udbsql

// The script as the engine reads it: the file's bytes (or standard input's),
// decoded from UTF-8 into the engine's Windows-1252, one byte per character,
// so the lexer's columns count the file's characters.
#pragma once

#include <string>
#include <string_view>

namespace udbsql {

// The bytes of the file at `path`, or of standard input for "-"; raises
// UsageError naming what could not be read.
std::string ReadInput(const std::string& path);

// Valid UTF-8 becomes Windows-1252 (a character it cannot hold becomes "?");
// anything else is taken as Windows-1252 already.
std::string DecodeScript(std::string_view bytes);

}  // namespace udbsql

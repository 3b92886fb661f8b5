// Reading a new password on the command line: on a terminal it is asked
// twice without echo (prompts on standard error) and both entries must
// agree; otherwise the next line of standard input is taken as it stands,
// so scripts can pipe passwords in.
#pragma once

#include <optional>
#include <string>

namespace tools {

// The typed bytes (UTF-8 or Windows-1252, line end dropped); nullopt with
// error set ("no password given", "the two entries differ").
std::optional<std::string> ReadNewPassword(const char* prompt, const char* repeatPrompt, std::string& error);

}  // namespace tools

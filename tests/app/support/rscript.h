// Running R from a test: finding Rscript on PATH and running it over a
// temporary file, its standard output read back. Tests that compare with R
// skip where Rscript is missing.
#pragma once

#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace apptest {

// The Rscript on PATH, "" when there is none.
inline std::string FindRscript() {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path == nullptr ? "" : path);
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    const std::string candidate = (dir.empty() ? "." : dir) + "/Rscript";
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return "";
}

// Writes `content` into a temporary file, runs "rscript --vanilla <before>
// <file>" (before: the quoted arguments ahead of the file, may be empty) and
// returns what R printed on standard output; "" when the file cannot be made.
// The file is removed.
inline std::string RunRscriptOnFile(const std::string& rscript, const std::string& before, const std::string& content,
                                    bool quietErrors) {
  std::string pattern = (std::filesystem::temp_directory_path() / "rscript.XXXXXX").string();
  const int fd = ::mkstemp(pattern.data());
  if (fd < 0) return "";
  ::close(fd);
  std::ofstream(pattern) << content;
  std::string command = "'" + rscript + "' --vanilla " + before + " '" + pattern + "'";
  if (quietErrors) command += " 2>/dev/null";
  std::string text;
  FILE* out = ::popen(command.c_str(), "r");
  if (out != nullptr) {
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, out) != nullptr) text += buffer;
    ::pclose(out);
  }
  std::filesystem::remove(pattern);
  return text;
}

}  // namespace apptest

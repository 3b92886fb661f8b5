// Reading and decoding the script.
#include "script_text.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>

#include "command_line.h"
#include "rtl/encoding.h"

namespace udbsql {

// Returns the bytes undecoded; DecodeScript is the separate next step.
std::string ReadInput(const std::string& path) {
  if (path == "-") {
    std::string bytes{std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>()};
    if (std::cin.bad()) throw UsageError("cannot read standard input");
    return bytes;
  }
  std::error_code ec;
  // Tested first because opening a directory as a stream can succeed on POSIX systems and fail
  // only on reading. With `ec`, a missing path raises nothing here and is reported by the open
  // below.
  if (std::filesystem::is_directory(path, ec)) throw UsageError("cannot read '" + path + "': " + std::strerror(EISDIR));
  // Cleared so that the message can't show an older error; if the stream sets none, ENOENT stands
  // in.
  errno = 0;
  std::ifstream in(path, std::ios::binary);
  if (!in) throw UsageError("cannot read '" + path + "': " + std::strerror(errno != 0 ? errno : ENOENT));
  std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (in.bad()) throw UsageError("cannot read '" + path + "': " + std::strerror(errno != 0 ? errno : EIO));
  return bytes;
}

std::string DecodeScript(std::string_view bytes) {
  // The choice covers the whole input, so one invalid byte keeps every byte as it is.
  return rtl::isValidUtf8(bytes) ? rtl::utf8ToCp1252(bytes) : std::string(bytes);
}

}  // namespace udbsql

// The error line of a failed statement.
#include "error_line.h"

#include <cstdio>

#include "db/storage/values/tbl_exception.h"
#include "rtl/encoding.h"

namespace udbsql {

// Builds the line from an exception, taking the code from engine exceptions and 0 from others;
// code 42 with text "x" becomes "ERROR 00042: x".
std::string ErrorLine(const std::exception& error) {
  std::int32_t code = 0;
  if (const auto* engine = dynamic_cast<const db::UTblException*>(&error)) code = engine->NativeError();
  char digits[16];
  std::snprintf(digits, sizeof digits, "%05d", static_cast<int>(code));
  return "ERROR " + std::string(digits) + ": " + rtl::cp1252ToUtf8(error.what());
}

}  // namespace udbsql

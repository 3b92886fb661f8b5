// Fuzz target: arbitrary bytes as a picture file go through the structural
// check of the report layer. Any answer is fine; a crash, a sanitizer
// report, an exception or a hang is a finding.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "report/picture_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  (void)report::PictureDefect(bytes);
  return 0;
}

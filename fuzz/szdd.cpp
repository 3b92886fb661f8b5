// Fuzz target for the SZDD expansion: the input as a whole file, and the
// input as LZSS data behind a valid header whose length comes from its first
// bytes. The expansion must stay within the header's length and report
// completeness exactly.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "kxlib/settings/szdd.h"

namespace {

void Check(std::string_view file) {
  if (!kx::IsSzdd(file)) return;
  const auto byteAt = [&](std::size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(file[i])); };
  const std::uint32_t length = byteAt(10) | byteAt(11) << 8 | byteAt(12) << 16 | byteAt(13) << 24;
  const kx::SzddExpansion e = kx::ExpandSzdd(file);
  if (e.data.size() > length) std::abort();
  if (e.complete != (e.data.size() == length)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  Check(input);
  if (size >= 2) {
    // Length from the first two bytes (at most 64 KiB), the rest as data.
    std::string file = "SZDD\x88\xF0\x27\x33" "A_";
    file += input.substr(0, 2);
    file += std::string(2, '\0');
    file += input.substr(2);
    Check(file);
  }
  return 0;
}

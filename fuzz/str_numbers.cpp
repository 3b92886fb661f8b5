// Fuzz target: the number readers of str_numbers.h on arbitrary bytes, held
// to the properties the unit test checks (tests/kxlib/support/
// number_reader_properties.h): a broken property aborts with its name, and
// any exception but Str2float's conversion error escapes and aborts too.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "kxlib/base/kx_state.h"
#include "kxlib/support/number_reader_properties.h"
#include "rtl/rtl_state.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  rtl::ResetState();
  kx::ResetState();
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::string broken = kxtest::BrokenNumberReaderProperty(text);
  if (!broken.empty()) {
    std::fprintf(stderr, "broken: %s\n", broken.c_str());
    std::abort();
  }
  return 0;
}

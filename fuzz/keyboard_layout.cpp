// Fuzz target: a keyboard layout stream as arbitrary bytes. Reading may fail
// only with the stream error; the keys it returns, written and read again,
// must come back equal, and the second write must repeat the first byte for
// byte. Anything else (a crash, another exception, a difference) is a finding.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "kxlib/keyboard/keyboard.h"
#include "rtl/exceptions.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  kx::TKeyCollection keys;
  std::size_t pos = 0;
  try {
    keys.ReadItems(bytes, pos);
  } catch (const rtl::EReadError&) {
    return 0;
  }
  Check(pos <= size);
  const std::string written = keys.WriteItems();
  kx::TKeyCollection again;
  std::size_t pos2 = 0;
  again.ReadItems(written, pos2);  // any exception here is a finding
  Check(pos2 == written.size());
  Check(again.Count() == keys.Count());
  for (int i = 0; i < keys.Count(); ++i) Check(again.Items(i) == keys.Items(i));
  Check(again.WriteItems() == written);
  return 0;
}

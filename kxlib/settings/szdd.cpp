// SZDD expansion: a straight LZSS decoder over a 4096-byte ring window.
#include "kxlib/settings/szdd.h"

#include <array>
#include <cstring>

namespace kx {

namespace {
constexpr unsigned char kMagic[8] = {'S', 'Z', 'D', 'D', 0x88, 0xF0, 0x27, 0x33};
constexpr std::size_t kWindowSize = 4096;
constexpr std::size_t kFirstPosition = kWindowSize - 16;
}  // namespace

bool IsSzdd(std::string_view data) {
  // The size test comes first, so memcmp never reads past short data.
  return data.size() >= kSzddHeaderSize && std::memcmp(data.data(), kMagic, sizeof kMagic) == 0;
}

SzddExpansion ExpandSzdd(std::string_view file) {
  SzddExpansion result;
  if (!IsSzdd(file)) return result;
  const auto byteAt = [&](std::size_t i) { return static_cast<unsigned char>(file[i]); };
  // Lowest byte first: 05 01 00 00 means 261.
  const std::uint32_t length = static_cast<std::uint32_t>(byteAt(10)) |
                               static_cast<std::uint32_t>(byteAt(11)) << 8 |
                               static_cast<std::uint32_t>(byteAt(12)) << 16 |
                               static_cast<std::uint32_t>(byteAt(13)) << 24;
  std::array<char, kWindowSize> window;
  window.fill(' ');
  std::size_t pos = kFirstPosition;
  std::size_t in = kSzddHeaderSize;
  std::string& out = result.data;
  const auto put = [&](char c) {
    out.push_back(c);
    window[pos] = c;
    // The mask wraps 4095 to 0; it works because the window size is a power of two.
    pos = (pos + 1) & (kWindowSize - 1);
  };
  while (in < file.size() && out.size() < length) {
    const unsigned flags = byteAt(in++);
    // The last flag byte may announce more items than the file or the expanded length has left, so
    // both limits are tested for each bit.
    for (int bit = 0; bit < 8 && in < file.size() && out.size() < length; ++bit) {
      if (flags & (1u << bit)) {
        put(file[in++]);
        continue;
      }
      if (in + 1 >= file.size()) {  // a back-reference cut short ends the data
        in = file.size();
        break;
      }
      const unsigned b0 = byteAt(in);
      const unsigned b1 = byteAt(in + 1);
      in += 2;
      // With b0 0x12 and b1 0xF3 the copy starts at 0xF12 (3858) and takes 6 bytes.
      std::size_t from = b0 | (b1 & 0xF0u) << 4;
      const unsigned count = (b1 & 0x0Fu) + 3;
      // Copied byte by byte because the source may run into bytes this same reference has just
      // written, which repeats a short pattern; a block copy would break that.
      for (unsigned i = 0; i < count && out.size() < length; ++i) {
        put(window[from]);
        from = (from + 1) & (kWindowSize - 1);
      }
    }
  }
  result.complete = out.size() == length;
  return result;
}

}  // namespace kx

// Expansion of files compressed in the SZDD layout (the classic "compress"
// format of setup disks), so that CopyFileLZ can copy either kind of file.
//
// Layout: a 14-byte header
//   bytes 0..7   magic 'S' 'Z' 'D' 'D' 0x88 0xF0 0x27 0x33
//   byte  8      compression mode ('A')
//   byte  9      the last character of the original file name
//   bytes 10..13 length of the expanded data, 32-bit little-endian
// followed by LZSS data: a flag byte whose bits, lowest first, announce the
// next eight items; a set bit is one literal byte, a clear bit a two-byte
// back-reference: position = b0 | (b1 & 0xF0) << 4 into a 4096-byte ring
// window, length = (b1 & 0x0F) + 3. The window starts filled with blanks and
// the first byte is written at position 4080 (4096 - 16).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kx {

inline constexpr std::size_t kSzddHeaderSize = 14;  // magic 8 + mode 1 + char 1 + length 4

// The data begins with the SZDD magic and holds a whole header.
bool IsSzdd(std::string_view data);

struct SzddExpansion {
  std::string data;          // what decoded, at most the header's length
  bool complete = false;     // the header's length was reached
};

// Expands an SZDD file's bytes (IsSzdd must hold). Damaged data never reads
// out of bounds: decoding stops at the end of the input.
SzddExpansion ExpandSzdd(std::string_view file);

}  // namespace kx

// Fuzz target for BLOB decompression. Input: one byte choosing the level
// (its value mod 3, plus 1), a 32-bit little-endian expected size (taken
// mod 4 MiB, so runs stay quick), then the compressed data. Decompression
// must never fail other than by its result, restore at most the expected
// size, and report the size it restored.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "db/storage/compression/compression.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 5) return 0;
  const auto level = static_cast<db::TCompressionLevel>(data[0] % 3 + 1);
  const std::uint32_t declared = static_cast<std::uint32_t>(data[1]) | static_cast<std::uint32_t>(data[2]) << 8 |
                                 static_cast<std::uint32_t>(data[3]) << 16 | static_cast<std::uint32_t>(data[4]) << 24;
  const auto expected = static_cast<std::int32_t>(declared % (4u << 20));
  std::vector<std::uint8_t> out;
  std::int32_t outSize = expected;
  const bool ok = db::dnDecompressBuffer(data + 5, static_cast<std::int32_t>(size - 5), out, level, outSize);
  if (outSize < 0 || static_cast<std::size_t>(outSize) != out.size() || outSize > expected) std::abort();
  if (ok != (outSize > 0)) std::abort();
  if (ok && outSize <= (64 << 10)) {
    // What was restored compresses and restores again unchanged.
    std::vector<std::uint8_t> packed, again;
    std::int32_t packedSize = 0;
    if (!db::dnCompressBuffer(out.data(), outSize, packed, level, packedSize)) std::abort();
    std::int32_t againSize = outSize;
    if (!db::dnDecompressBuffer(packed.data(), packedSize, again, level, againSize) || again != out) std::abort();
  }
  return 0;
}

// BLOB compression: dnCompressBuffer and dnDecompressBuffer with the table's
// compression level. Level 1 is one zlib stream of the whole input. Levels
// 2 and 3 cut the input into slices of a fixed size and code each with a
// fresh PPM model; each slice becomes a chunk:
//   int32 LE  L     length of what follows (info word included)
//   uint32 LE info  (memory MB - 1) << 4 | (order - 1) | variant << 12,
//                   variant 6 ('G' - 'A'), upper 16 bits zero
//   L - 4 bytes     the range-coded slice, end-of-data mark, 4 flush bytes
// The restored size is not stored; the caller keeps it and passes it to
// dnDecompressBuffer, which never restores or allocates beyond it.
#pragma once

#include <cstdint>
#include <vector>

namespace db {

enum TCompressionLevel : std::uint8_t {
  clNone = 0,     // stored as it is; these routines are not called
  clFastest = 1,  // zlib at level 1
  clDefault = 2,  // PPM, order 5, 20 MB, slices of 819,200 bytes
  clMax = 3,      // PPM, order 16, 50 MB, slices of 1,638,400 bytes
};

// Compresses inSize bytes at inBuf into outBuf (outSize bytes). False for
// an unknown level or when nothing was produced (an empty input at levels
// 2 and 3); raises only when inBuf is missing.
bool dnCompressBuffer(const void* inBuf, std::int32_t inSize, std::vector<std::uint8_t>& outBuf,
                      TCompressionLevel level, std::int32_t& outSize);

// Restores compressed data. On entry outSize is the expected size, on
// return the size restored (outBuf holds that many bytes). False for an
// expected size of 0, an unknown level, damaged or foreign data, or data
// that would restore more than expected; nothing is raised.
bool dnDecompressBuffer(const void* inBuf, std::int32_t inSize, std::vector<std::uint8_t>& outBuf,
                        TCompressionLevel level, std::int32_t& outSize);

}  // namespace db

// CRC-32 with the zlib polynomial, as the container's and the table
// storage's checksums use it: one routine for every caller, taking any
// length (zlib's own takes 32-bit lengths) and fast on long buffers.
#pragma once

#include <cstddef>
#include <cstdint>

namespace usfs {

// The CRC-32 of length bytes, continuing from crc (0 for a fresh one), as
// zlib's crc32 computes it.
std::uint32_t Crc32(const void* data, std::size_t length, std::uint32_t crc = 0);

}  // namespace usfs

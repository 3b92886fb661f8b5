// CRC-32 with the zlib polynomial, as the container's and the table
// storage's checksums use it: one routine for every caller, taking any
// length (zlib's own takes 32-bit lengths) and fast on long buffers; and
// the Base64 text form in which the digests are stored.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace usfs {

// The CRC-32 of length bytes, continuing from crc (0 for a fresh one), as
// zlib's crc32 computes it.
std::uint32_t Crc32(const void* data, std::size_t length, std::uint32_t crc = 0);

// Base64 with padding of four digest bytes (8 characters), the text form in
// which checksums are stored.
std::string Base64Of4(const std::uint8_t (&bytes)[4]);

}  // namespace usfs

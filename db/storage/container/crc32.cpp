// CRC-32: zlib's routine for short buffers and tails; on x86-64 processors
// with carry-less multiplication the bulk of a long buffer is folded 64
// bytes at a time and reduced to 32 bits with Barrett's method (the
// bit-reflected constants of the polynomial 0x04C11DB7). The result is
// zlib's, bit for bit; the choice is made once from the processor's flags.
#include "db/storage/container/crc32.h"

#include <zlib.h>

#include <algorithm>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace usfs {

namespace {

std::uint32_t ZlibCrc32(const std::uint8_t* p, std::size_t length, std::uint32_t crc) {
  uLong value = crc;
  while (length > 0) {  // zlib takes 32-bit lengths
    const auto chunk = static_cast<uInt>(std::min<std::size_t>(length, 1u << 30));
    value = crc32(value, p, chunk);
    p += chunk;
    length -= chunk;
  }
  return static_cast<std::uint32_t>(value);
}

#if defined(__x86_64__)

constexpr std::size_t kFoldMinimum = 64;

#define CRC_FOLD_TARGET __attribute__((target("pclmul,sse4.1")))

CRC_FOLD_TARGET inline __m128i Load(const std::uint8_t* at) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
}

// x times k folded onto the next 128 bits y.
CRC_FOLD_TARGET inline __m128i Fold(__m128i x, __m128i k, __m128i y) {
  return _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x11), _mm_clmulepi64_si128(x, k, 0x00)), y);
}

// The CRC register (not inverted as zlib's value is) over length bytes,
// length at least 64 and a multiple of 16.
CRC_FOLD_TARGET std::uint32_t FoldCrc32(const std::uint8_t* p, std::size_t length, std::uint32_t reg) {
  const __m128i k1k2 = _mm_set_epi64x(0x01c6e41596, 0x0154442bd4);
  const __m128i k3k4 = _mm_set_epi64x(0x00ccaa009e, 0x01751997d0);
  const __m128i k5 = _mm_set_epi64x(0, 0x0163cd6124);
  const __m128i poly = _mm_set_epi64x(0x01f7011641, 0x01db710641);
  const __m128i low32 = _mm_setr_epi32(~0, 0, ~0, 0);

  __m128i x1 = _mm_xor_si128(Load(p), _mm_cvtsi32_si128(static_cast<int>(reg)));
  __m128i x2 = Load(p + 16);
  __m128i x3 = Load(p + 32);
  __m128i x4 = Load(p + 48);
  p += 64;
  length -= 64;
  while (length >= 64) {
    x1 = Fold(x1, k1k2, Load(p));
    x2 = Fold(x2, k1k2, Load(p + 16));
    x3 = Fold(x3, k1k2, Load(p + 32));
    x4 = Fold(x4, k1k2, Load(p + 48));
    p += 64;
    length -= 64;
  }
  x1 = Fold(x1, k3k4, x2);
  x1 = Fold(x1, k3k4, x3);
  x1 = Fold(x1, k3k4, x4);
  while (length >= 16) {
    x1 = Fold(x1, k3k4, Load(p));
    p += 16;
    length -= 16;
  }
  // 128 bits to 64.
  __m128i x2r = _mm_clmulepi64_si128(x1, k3k4, 0x10);
  x1 = _mm_xor_si128(_mm_srli_si128(x1, 8), x2r);
  x2r = _mm_srli_si128(x1, 4);
  x1 = _mm_xor_si128(_mm_clmulepi64_si128(_mm_and_si128(x1, low32), k5, 0x00), x2r);
  // Barrett reduction to 32 bits.
  x2r = _mm_clmulepi64_si128(_mm_and_si128(x1, low32), poly, 0x10);
  x2r = _mm_clmulepi64_si128(_mm_and_si128(x2r, low32), poly, 0x00);
  x1 = _mm_xor_si128(x1, x2r);
  return static_cast<std::uint32_t>(_mm_extract_epi32(x1, 1));
}

bool CanFold() {
  static const bool can = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
  }();
  return can;
}

#undef CRC_FOLD_TARGET

#endif

}  // namespace

std::uint32_t Crc32(const void* data, std::size_t length, std::uint32_t crc) {
  const auto* p = static_cast<const std::uint8_t*>(data);
#if defined(__x86_64__)
  if (length >= kFoldMinimum && CanFold()) {
    const std::size_t bulk = length & ~static_cast<std::size_t>(15);
    crc = ~FoldCrc32(p, bulk, ~crc);
    p += bulk;
    length -= bulk;
  }
#endif
  return ZlibCrc32(p, length, crc);
}

std::string Base64Of4(const std::uint8_t (&bytes)[4]) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  const std::uint32_t first =
      static_cast<std::uint32_t>(bytes[0]) << 16 | static_cast<std::uint32_t>(bytes[1]) << 8 | bytes[2];
  const std::uint32_t second = static_cast<std::uint32_t>(bytes[3]) << 16;
  std::string out;
  for (int shift = 18; shift >= 0; shift -= 6) out += kAlphabet[(first >> shift) & 63];
  out += kAlphabet[(second >> 18) & 63];
  out += kAlphabet[(second >> 12) & 63];
  out += "==";
  return out;
}

}  // namespace usfs

// RIPEMD-256 after its published description, the container's block chaining
// over OpenSSL's AES block function, CRC-16/ARC, CRC32 text and random keys.
#include "db/storage/container/usfs_cipher.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cstring>
#include <utility>

#include "db/storage/container/crc32.h"
#include "rtl/exceptions.h"

namespace usfs {

namespace {

// ---- RIPEMD-256 -----------------------------------------------------------

inline std::uint32_t Rol(std::uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

// Step j takes message word kRL[j] on the left line and kRR[j] on the right, and rotates by kSL[j]
// and kSR[j]. Each row of 16 is one round.
constexpr int kRL[64] = {0, 1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15,
                         7, 4,  13, 1,  10, 6,  15, 3,  12, 0,  9,  5,  2,  14, 11, 8,
                         3, 10, 14, 4,  9,  15, 8,  1,  2,  7,  0,  6,  13, 11, 5,  12,
                         1, 9,  11, 10, 0,  8,  12, 4,  13, 3,  7,  15, 14, 5,  6,  2};
constexpr int kRR[64] = {5,  14, 7,  0, 9, 2,  11, 4,  13, 6,  15, 8,  1,  10, 3,  12,
                         6,  11, 3,  7, 0, 13, 5,  10, 14, 15, 8,  12, 4,  9,  1,  2,
                         15, 5,  1,  3, 7, 14, 6,  9,  11, 8,  12, 2,  10, 0,  4,  13,
                         8,  6,  4,  1, 3, 11, 15, 0,  5,  12, 2,  13, 9,  7,  10, 14};
constexpr int kSL[64] = {11, 14, 15, 12, 5,  8,  7,  9,  11, 13, 14, 15, 6,  7,  9,  8,
                         7,  6,  8,  13, 11, 9,  7,  15, 7,  12, 15, 9,  11, 7,  13, 12,
                         11, 13, 6,  7,  14, 9,  13, 15, 14, 8,  13, 6,  5,  12, 7,  5,
                         11, 12, 14, 15, 14, 15, 9,  8,  9,  14, 5,  6,  8,  6,  5,  12};
constexpr int kSR[64] = {8,  9,  9,  11, 13, 15, 15, 5,  7,  7,  8,  11, 14, 14, 12, 6,
                         9,  13, 15, 7,  12, 8,  9,  11, 7,  7,  12, 7,  6,  15, 13, 11,
                         9,  7,  15, 11, 8,  6,  6,  14, 12, 13, 5,  14, 13, 13, 7,  5,
                         15, 5,  8,  11, 14, 14, 6,  14, 6,  9,  12, 9,  12, 5,  15, 8};
constexpr std::uint32_t kKL[4] = {0x00000000u, 0x5A827999u, 0x6ED9EBA1u, 0x8F1BBCDCu};
constexpr std::uint32_t kKR[4] = {0x50A28BE6u, 0x5C4DD124u, 0x6D703EF3u, 0x00000000u};

// The left line uses these functions in order 0 to 3, the right line in order 3 to 0, through the
// 3 - round argument.
inline std::uint32_t F(int round, std::uint32_t x, std::uint32_t y, std::uint32_t z) {
  switch (round) {
    case 0: return x ^ y ^ z;
    case 1: return (x & y) | (~x & z);
    case 2: return (x | ~y) ^ z;
    default: return (x & z) | (y & ~z);
  }
}

// Runs two independent four-word lines over the same block and adds the results to h, so blocks
// must be passed in message order.
void Compress(std::uint32_t h[8], const std::uint8_t block[64]) {
  std::uint32_t x[16];
  // Words are built byte by byte, lowest first, so the digest does not depend on the machine's
  // byte order or on the block's alignment.
  for (int i = 0; i < 16; ++i)
    x[i] = static_cast<std::uint32_t>(block[4 * i]) | static_cast<std::uint32_t>(block[4 * i + 1]) << 8 |
           static_cast<std::uint32_t>(block[4 * i + 2]) << 16 | static_cast<std::uint32_t>(block[4 * i + 3]) << 24;
  std::uint32_t a = h[0], b = h[1], c = h[2], d = h[3];
  std::uint32_t aa = h[4], bb = h[5], cc = h[6], dd = h[7];
  for (int j = 0; j < 64; ++j) {
    int round = j / 16;
    std::uint32_t t = Rol(a + F(round, b, c, d) + x[kRL[j]] + kKL[round], kSL[j]);
    a = d; d = c; c = b; b = t;
    t = Rol(aa + F(3 - round, bb, cc, dd) + x[kRR[j]] + kKR[round], kSR[j]);
    aa = dd; dd = cc; cc = bb; bb = t;
    // One word is exchanged after each round. Without this the two halves of the digest would
    // never influence each other.
    if (j == 15) std::swap(a, aa);
    else if (j == 31) std::swap(b, bb);
    else if (j == 47) std::swap(c, cc);
    else if (j == 63) std::swap(d, dd);
  }
  h[0] += a; h[1] += b; h[2] += c; h[3] += d;
  h[4] += aa; h[5] += bb; h[6] += cc; h[7] += dd;
  // The words may be key text. OPENSSL_cleanse is used because a plain memset of a dying local can
  // be optimized away.
  OPENSSL_cleanse(x, sizeof x);
}

// ---- AES block function ---------------------------------------------------

const EVP_CIPHER* AesFor(std::size_t keyLength) {
  // ECB gives the bare block function; the chaining is done by Encode and Decode, so no mode with
  // its own chaining may be put here.
  switch (keyLength) {
    case 16: return EVP_aes_128_ecb();
    case 24: return EVP_aes_192_ecb();
    case 32: return EVP_aes_256_ecb();
    default: throw rtl::Exception("TRijndaelCipher - invalid key length");
  }
}

[[noreturn]] void CipherFailure() { throw rtl::Exception("TRijndaelCipher - cipher failure"); }

}  // namespace

TRipeMD256Digest RipeMD256(const void* data, std::size_t length) {
  std::uint32_t h[8] = {0x67452301u, 0xEFCDAB89u, 0x98BADCFEu, 0x10325476u,
                        0x76543210u, 0xFEDCBA98u, 0x89ABCDEFu, 0x01234567u};
  const auto* p = static_cast<const std::uint8_t*>(data);
  std::size_t rest = length;
  while (rest >= 64) {
    Compress(h, p);
    p += 64;
    rest -= 64;
  }
  std::uint8_t tail[128] = {};
  // The guard keeps memcpy from being called with a null pointer for empty input.
  if (rest > 0) std::memcpy(tail, p, rest);
  tail[rest] = 0x80;
  // The 0x80 byte and the 8-byte length must fit behind the rest: with 55 bytes left they just
  // fill one block, with 56 a second one is needed.
  std::size_t tailLength = rest < 56 ? 64 : 128;
  std::uint64_t bits = static_cast<std::uint64_t>(length) << 3;
  // The bit count goes in lowest byte first, as RIPEMD requires.
  for (int i = 0; i < 8; ++i) tail[tailLength - 8 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(bits >> (8 * i));
  Compress(h, tail);
  if (tailLength == 128) Compress(h, tail + 64);
  OPENSSL_cleanse(tail, sizeof tail);
  TRipeMD256Digest digest;
  for (int i = 0; i < 8; ++i)
    for (int k = 0; k < 4; ++k) digest[static_cast<std::size_t>(4 * i + k)] = static_cast<std::uint8_t>(h[i] >> (8 * k));
  OPENSSL_cleanse(h, sizeof h);
  return digest;
}

// Bits are taken lowest first, with start value 0 and no final inversion. Empty input gives 0, the
// single byte 0x01 gives 0xC0C1, and leading zero bytes do not change the result.
std::uint16_t Crc16Arc(const void* data, std::size_t length) {
  const auto* p = static_cast<const std::uint8_t*>(data);
  std::uint16_t crc = 0;
  for (std::size_t i = 0; i < length; ++i) {
    crc ^= p[i];
    for (int k = 0; k < 8; ++k) crc = (crc & 1) ? static_cast<std::uint16_t>((crc >> 1) ^ 0xA001u) : static_cast<std::uint16_t>(crc >> 1);
  }
  return crc;
}

std::string Crc32Base64(const void* data, std::size_t length) {
  const std::uint32_t crc = Crc32(data, length);
  // The byte order is fixed as lowest first, so the text is the same on every machine.
  const std::uint8_t bytes[4] = {static_cast<std::uint8_t>(crc), static_cast<std::uint8_t>(crc >> 8),
                                 static_cast<std::uint8_t>(crc >> 16), static_cast<std::uint8_t>(crc >> 24)};
  return Base64Of4(bytes);
}

// Owns both OpenSSL contexts. They start as null, which EVP_CIPHER_CTX_free accepts, so a
// constructor that throws halfway still releases what it got.
struct TRijndaelCipher::Contexts {
  EVP_CIPHER_CTX* enc = nullptr;
  EVP_CIPHER_CTX* dec = nullptr;
  ~Contexts() {
    EVP_CIPHER_CTX_free(enc);  // frees and cleanses the key schedule
    EVP_CIPHER_CTX_free(dec);
  }
  // Although const, it works on the context's inner state, so one cipher object must not be used
  // by two threads at once.
  void Block(EVP_CIPHER_CTX* ctx, const std::uint8_t in[16], std::uint8_t out[16]) const {
    int n = 0;
    if (EVP_CipherUpdate(ctx, out, &n, in, 16) != 1 || n != 16) CipherFailure();
  }
};

TRijndaelCipher::TRijndaelCipher(const void* key, std::size_t keyLength) : ctx_(std::make_unique<Contexts>()) {
  const EVP_CIPHER* aes = AesFor(keyLength);
  ctx_->enc = EVP_CIPHER_CTX_new();
  ctx_->dec = EVP_CIPHER_CTX_new();
  if (ctx_->enc == nullptr || ctx_->dec == nullptr) CipherFailure();
  const auto* k = static_cast<const unsigned char*>(key);
  if (EVP_CipherInit_ex(ctx_->enc, aes, nullptr, k, nullptr, 1) != 1 ||
      EVP_CipherInit_ex(ctx_->dec, aes, nullptr, k, nullptr, 0) != 1)
    CipherFailure();
  // Padding must be off: with it, decryption would hold back the last block, n would be 0 and
  // Block would raise.
  EVP_CIPHER_CTX_set_padding(ctx_->enc, 0);
  EVP_CIPHER_CTX_set_padding(ctx_->dec, 0);
}

// The digest is 32 bytes, so key text of any length, even empty, selects AES-256. The local key
// can be wiped once the constructor has expanded it into the contexts.
TRijndaelCipher TRijndaelCipher::FromKeyText(std::string_view keyText) {
  TRipeMD256Digest key = RipeMD256(keyText);
  TRijndaelCipher cipher(key.data(), key.size());
  OPENSSL_cleanse(key.data(), key.size());
  return cipher;
}

// These are defaulted here because unique_ptr can destroy Contexts only where that type is
// complete. A moved-from cipher has no contexts and may only be assigned to or destroyed.
TRijndaelCipher::TRijndaelCipher(TRijndaelCipher&&) noexcept = default;
TRijndaelCipher& TRijndaelCipher::operator=(TRijndaelCipher&&) noexcept = default;
TRijndaelCipher::~TRijndaelCipher() = default;

// Works in place and keeps the length. The chain value f starts as the encryption of sixteen 0xFF
// bytes and then takes in each ciphertext block by XOR, so it depends on all blocks so far.
// Nothing else enters, so equal key and data give equal output, and a buffer must be decoded with
// the same start and length.
void TRijndaelCipher::Encode(void* buffer, std::size_t length) const {
  auto* p = static_cast<std::uint8_t*>(buffer);
  std::uint8_t f[16], t[16];
  std::memset(t, 0xFF, 16);
  ctx_->Block(ctx_->enc, t, f);
  std::size_t i = 0;
  for (; i + 16 <= length; i += 16) {
    for (int k = 0; k < 16; ++k) t[k] = p[i + static_cast<std::size_t>(k)] ^ f[k];
    ctx_->Block(ctx_->enc, t, p + i);
    for (int k = 0; k < 16; ++k) f[k] ^= p[i + static_cast<std::size_t>(k)];
  }
  // A short tail is XORed with the encrypted chain value instead of being padded: of 40 bytes, 32
  // go through the loop and the last 8 take the first 8 bytes of t. A buffer under 16 bytes is
  // handled by this step alone.
  if (i < length) {
    ctx_->Block(ctx_->enc, f, t);
    for (std::size_t k = 0; i + k < length; ++k) p[i + k] ^= t[k];
  }
  OPENSSL_cleanse(f, sizeof f);
  OPENSSL_cleanse(t, sizeof t);
}

void TRijndaelCipher::Decode(void* buffer, std::size_t length) const {
  auto* p = static_cast<std::uint8_t*>(buffer);
  std::uint8_t f[16], t[16], c[16];
  std::memset(t, 0xFF, 16);
  // The start value is made with the encrypting context here too, since it must equal the one
  // Encode used.
  ctx_->Block(ctx_->enc, t, f);
  std::size_t i = 0;
  for (; i + 16 <= length; i += 16) {
    // The ciphertext is saved first because the plaintext overwrites it in place, while the chain
    // value still needs it.
    std::memcpy(c, p + i, 16);
    ctx_->Block(ctx_->dec, c, t);
    for (int k = 0; k < 16; ++k) {
      p[i + static_cast<std::size_t>(k)] = t[k] ^ f[k];
      f[k] ^= c[k];
    }
  }
  if (i < length) {
    // Encrypts, not decrypts: XOR with the same bytes undoes itself, so the tail step is identical
    // to Encode's.
    ctx_->Block(ctx_->enc, f, t);
    for (std::size_t k = 0; i + k < length; ++k) p[i + k] ^= t[k];
  }
  OPENSSL_cleanse(f, sizeof f);
  OPENSSL_cleanse(t, sizeof t);
  OPENSSL_cleanse(c, sizeof c);
}

// Each call hashes the text and sets up both contexts anew; for many buffers under one key, a kept
// TRijndaelCipher saves that work.
void EncodeWithKeyText(std::string_view keyText, void* buffer, std::size_t length) {
  TRijndaelCipher::FromKeyText(keyText).Encode(buffer, length);
}

void DecodeWithKeyText(std::string_view keyText, void* buffer, std::size_t length) {
  TRijndaelCipher::FromKeyText(keyText).Decode(buffer, length);
}

void RandomKey(void* buffer, std::size_t length) {
  auto* p = static_cast<unsigned char*>(buffer);
  while (length > 0) {
    // RAND_bytes takes an int length, so large requests are split: 150000 bytes become 65536,
    // 65536 and 18928. If a chunk fails, the exception leaves the buffer partly filled and it must
    // not be used as a key.
    int chunk = length > 0x10000 ? 0x10000 : static_cast<int>(length);
    if (RAND_bytes(p, chunk) != 1) throw rtl::Exception("RandomKey - random generator failed");
    p += chunk;
    length -= static_cast<std::size_t>(chunk);
  }
}

void WipeSecret(std::string& secret) {
  // Must come before clear, which sets the size to 0 without having to erase the characters.
  if (!secret.empty()) OPENSSL_cleanse(secret.data(), secret.size());
  secret.clear();
}

}  // namespace usfs

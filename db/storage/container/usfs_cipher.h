// Cipher and checksum helpers of the container, byte-exact with the files it
// shares with other programs:
//  - RIPEMD-256 (written here; OpenSSL has none) turns a key text into the
//    32-byte key;
//  - TRijndaelCipher: AES single blocks with the container's own chaining.
//    Every buffer starts with F = AES(16 x 0xFF); a whole block P enciphers
//    to C = AES(P xor F), then F = C xor F; a tail of n < 16 bytes is XORed
//    with the first n bytes of AES(F). Lengths never change;
//  - CRC-16/ARC for page and password checksums, CRC32 as MIME Base64 text;
//  - RandomKey from OpenSSL's generator.
// Key texts are byte strings with a length: page keys contain zero bytes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace usfs {

// A RIPEMD-256 digest.
using TRipeMD256Digest = std::array<std::uint8_t, 32>;

// RIPEMD-256 of length bytes, or of a text's bytes.
TRipeMD256Digest RipeMD256(const void* data, std::size_t length);
inline TRipeMD256Digest RipeMD256(std::string_view text) { return RipeMD256(text.data(), text.size()); }

// CRC-16/ARC: polynomial 0x8005 reflected, initial 0, no final XOR.
std::uint16_t Crc16Arc(const void* data, std::size_t length);
// CRC32 (zlib) of the data, its 4 bytes little-endian as Base64 with padding.
std::string Crc32Base64(const void* data, std::size_t length);

// Rijndael with the container's chaining; holds prepared AES contexts.
class TRijndaelCipher {
 public:
  // Raw AES key of 16, 24 or 32 bytes; other lengths raise.
  TRijndaelCipher(const void* key, std::size_t keyLength);
  // Key = RIPEMD-256 of every byte of the key text (AES-256).
  static TRijndaelCipher FromKeyText(std::string_view keyText);

  TRijndaelCipher(TRijndaelCipher&&) noexcept;
  TRijndaelCipher& operator=(TRijndaelCipher&&) noexcept;
  ~TRijndaelCipher();

  // Enciphers / deciphers length bytes in place with the chaining above;
  // every call starts a fresh chain. A cipher failure raises.
  void Encode(void* buffer, std::size_t length) const;
  void Decode(void* buffer, std::size_t length) const;

 private:
  struct Contexts;
  std::unique_ptr<Contexts> ctx_;
};

// Enciphers / deciphers a buffer in place with a cipher keyed from keyText.
void EncodeWithKeyText(std::string_view keyText, void* buffer, std::size_t length);
void DecodeWithKeyText(std::string_view keyText, void* buffer, std::size_t length);

// Fills the buffer with cryptographically random bytes; raises when the
// generator fails.
void RandomKey(void* buffer, std::size_t length);

// Overwrites a secret held in a string (keys, passwords) and empties it.
void WipeSecret(std::string& secret);

}  // namespace usfs

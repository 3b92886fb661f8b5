// The password block: a random 32-byte key enciphered with the password,
// with a CRC-16 that tells a right password from a wrong one, and optional
// recovery data (a question readable with PasswordQuestionKey, the password
// enciphered with the answer). 172 bytes, little-endian:
//    0  32  EncryptedKey       key bytes enciphered with the password
//   32  32  EncryptedPassword  zero-padded password enciphered with the answer
//   64   4  KeyChecksum        CRC-16/ARC of the plain key bytes
//   68   4  PasswordChecksum   CRC-16/ARC of the plain padded password
//   72 100  EncryptedQuestion  zero-padded question enciphered with the question key
// The recovery fields are zero without a question; nothing here reads them.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace usfs {

// 32 + 32 + 4 + 4 + 100, the fields above.
inline constexpr std::size_t kPasswordBlockSize = 172;
inline constexpr std::size_t kKeySize = 32;            // random key bytes
// Longest password and question in bytes: the widths of their fields.
inline constexpr std::size_t kMaxPasswordLength = 32;
inline constexpr std::size_t kMaxQuestionLength = 100;

// The block as stored.
using TPasswordBlock = std::array<std::uint8_t, kPasswordBlockSize>;

// Builds a fresh block; password must not be empty. A password over 32 or a
// question over 100 bytes raises; recovery data needs both question and answer.
void BuildPasswordBlock(TPasswordBlock& block, std::string_view password, std::string_view question,
                        std::string_view answer);
// Sets key to the 33-byte page key (32 key bytes and a zero byte) that the
// block yields for password, and tells whether its checksum accepts it.
// An empty password gives false and leaves key alone.
bool CheckPasswordBlock(const TPasswordBlock& block, std::string_view password, std::string& key);

}  // namespace usfs

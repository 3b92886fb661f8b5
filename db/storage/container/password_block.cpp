// Building and checking password blocks.
#include "db/storage/container/password_block.h"

#include <openssl/crypto.h>

#include <cstring>

#include "db/storage/container/usfs_cipher.h"
#include "db/storage/container/usfs_state.h"
#include "rtl/exceptions.h"
#include "rtl/strutils.h"

namespace usfs {

namespace {

// Makes a password block by enciphering a random key with the password, and later tests a password
// by deciphering that key and comparing a CRC-16 of the result. Both functions find their fields
// through the byte offsets below, so these fix the stored layout. Recovery data goes in when a
// question and an answer are both given; the check does not look at it.
constexpr std::size_t kEncryptedKey = 0;
constexpr std::size_t kEncryptedPassword = 32;
constexpr std::size_t kKeyChecksum = 64;
constexpr std::size_t kPasswordChecksum = 68;
constexpr std::size_t kEncryptedQuestion = 72;

void StoreInt32(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

std::uint32_t LoadInt32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

}  // namespace

void BuildPasswordBlock(TPasswordBlock& block, std::string_view password, std::string_view question,
                        std::string_view answer) {
  if (password.size() > kMaxPasswordLength)
    throw rtl::Exception("Password length should be shorter then " + rtl::IntToStr(kMaxPasswordLength));
  if (question.size() > kMaxQuestionLength)
    throw rtl::Exception("Question length should be shorter then " + rtl::IntToStr(kMaxQuestionLength));
  std::uint8_t key[kKeySize];
  RandomKey(key, sizeof key);
  block.fill(0);
  // Taken while the key is still plain, because the check recomputes it from deciphered bytes.
  StoreInt32(block.data() + kKeyChecksum, Crc16Arc(key, sizeof key));
  std::memcpy(block.data() + kEncryptedKey, key, sizeof key);
  OPENSSL_cleanse(key, sizeof key);
  EncodeWithKeyText(password, block.data() + kEncryptedKey, kKeySize);
  if (!question.empty() && !answer.empty()) {
    std::memcpy(block.data() + kEncryptedQuestion, question.data(), question.size());
    std::memcpy(block.data() + kEncryptedPassword, password.data(), password.size());
    EncodeWithKeyText(State().PasswordQuestionKey, block.data() + kEncryptedQuestion, kMaxQuestionLength);
    // Covers all 32 bytes, zero padding included, and must run before the next step enciphers them
    // in place.
    StoreInt32(block.data() + kPasswordChecksum, Crc16Arc(block.data() + kEncryptedPassword, kMaxPasswordLength));
    EncodeWithKeyText(answer, block.data() + kEncryptedPassword, kMaxPasswordLength);
  }
}

bool CheckPasswordBlock(const TPasswordBlock& block, std::string_view password, std::string& key) {
  if (password.empty()) return false;
  std::string plain(reinterpret_cast<const char*>(block.data() + kEncryptedKey), kKeySize);
  DecodeWithKeyText(password, plain.data(), plain.size());
  bool ok = Crc16Arc(plain.data(), plain.size()) == LoadInt32(block.data() + kKeyChecksum);
  // Appended after the checksum, which covers just the 32 key bytes.
  plain.push_back('\0');
  // The old key is replaced even when the checksum fails, so a caller must go by the result and
  // not by key.
  WipeSecret(key);
  key = std::move(plain);
  return ok;
}

}  // namespace usfs

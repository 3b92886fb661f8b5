// Cipher and checksum helpers against the published and recorded vectors,
// plus round trips over the lengths where whole blocks and the short tail
// meet, and the fast checksums against plain ones.
#include "db/storage/container/usfs_cipher.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <string>
#include <vector>

#include "db/storage/container/crc32.h"
#include "db/storage/container/page_file.h"

namespace usfs {
namespace {

// Writes the high half of each byte first and uses lower-case letters only. Expected strings
// compared with this result must therefore be lower case.
std::string Hex(const std::uint8_t* p, std::size_t n) {
  static const char* digits = "0123456789abcdef";
  std::string s;
  for (std::size_t i = 0; i < n; ++i) {
    s += digits[p[i] >> 4];
    s += digits[p[i] & 15];
  }
  return s;
}

// Takes the digits in pairs; a last unpaired digit is dropped. Nothing is validated, so the caller
// must pass hex digits only.
std::vector<std::uint8_t> FromHex(std::string_view hex) {
  std::vector<std::uint8_t> out;
  // Setting bit 0x20 folds capitals onto small letters: 'E' is 0x45, becomes 0x65 ('e') and gives
  // 14.
  auto nibble = [](char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; };
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    out.push_back(static_cast<std::uint8_t>(nibble(hex[i]) << 4 | nibble(hex[i + 1])));
  return out;
}

// The values wrap after 255, so byte 256 is 0 again.
std::vector<std::uint8_t> Counting(std::size_t n) {
  std::vector<std::uint8_t> v(n);
  for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<std::uint8_t>(i);
  return v;
}

TEST(RipeMD256, PublishedVectors) {
  // 80 bytes exceed one 64-byte block of the hash, so this case also covers state carried from one
  // block to the next.
  std::string eightTimes;
  for (int i = 0; i < 8; ++i) eightTimes += "1234567890";
  struct Case {
    std::string input;
    const char* digest;
  } cases[] = {
      {"", "02ba4c4e5f8ecd1877fc52d64d30e37a2d9774fb1e5d026380ae0168e3c5522d"},
      {"abc", "afbd6e228b9d8cbbcef5ca2d03e6dba10ac0bc7dcbe4680e1e42d2e975459b65"},
      {"message digest", "87e971759a1ce47a514d5c914c392c9018c7c46bc14465554afcdf54a5070c0e"},
      {eightTimes, "06fdcc7a409548aaf91368c06a6275b553e3f099bf0ea4edfd6778df89a890dd"},
      {"secret", "ad3910b6d9480a7b70198a10393da4042d4d4b2c6fd646874020c2e7adcc21ba"},
  };
  for (const auto& c : cases) {
    auto d = RipeMD256(c.input);
    EXPECT_EQ(Hex(d.data(), d.size()), c.digest) << c.input;
  }
}

TEST(RipeMD256, HashesEmbeddedZeroBytes) {
  // The explicit length 3 is needed: built from the literal alone, the string would end at the
  // zero and equal "ab".
  std::string withZero("ab\0", 3);
  EXPECT_NE(RipeMD256(withZero), RipeMD256("ab"));
}

TEST(Checksums, PublishedVectors) {
  EXPECT_EQ(Crc16Arc("123456789", 9), 0xBB3D);
  // The text decodes to the bytes 26 39 F4 CB, which is the CRC 0xCBF43926 of the line below with
  // its lowest byte first.
  EXPECT_EQ(Crc32Base64("123456789", 9), "Jjn0yw==");
  EXPECT_EQ(Crc32("123456789", 9), 0xCBF43926u);
}

// The folded CRC-32 of long buffers equals zlib's for every length around
// its 16- and 64-byte steps, every alignment and a continued CRC.
TEST(Checksums, Crc32MatchesZlib) {
  std::mt19937 random(7);
  std::vector<std::uint8_t> bytes(5000);
  for (std::uint8_t& b : bytes) b = static_cast<std::uint8_t>(random());
  // Lengths rise by 1 up to 300 and then by 61, ending at 4082. With the largest offset of 3 that
  // stays inside the 5000 bytes.
  for (std::size_t length = 0; length <= 4096; length += length < 300 ? 1 : 61) {
    for (std::size_t offset = 0; offset < 4; ++offset) {
      // Every third length continues from a random CRC. Length 0 is among them, where the seed
      // itself has to come back.
      const std::uint32_t seed = length % 3 == 0 ? static_cast<std::uint32_t>(random()) : 0;
      const std::uint32_t expected =
          static_cast<std::uint32_t>(crc32(seed, bytes.data() + offset, static_cast<uInt>(length)));
      ASSERT_EQ(Crc32(bytes.data() + offset, length, seed), expected) << "length " << length << " offset " << offset;
    }
  }
}

// Page checksum type 0 is the XOR of the little-endian 32-bit words, a
// tail of fewer than 4 bytes left out.
TEST(Checksums, PageChecksumIsTheXorOfTheWords) {
  std::mt19937 random(11);
  std::vector<std::uint8_t> bytes(700);
  for (std::uint8_t& b : bytes) b = static_cast<std::uint8_t>(random());
  for (std::size_t length = 0; length <= 600; ++length) {
    for (std::size_t offset = 0; offset < 3; ++offset) {
      const std::uint8_t* p = bytes.data() + offset;
      std::uint32_t expected = 0;
      for (std::size_t i = 0; i + 4 <= length; i += 4) {
        // Assembling each word from single bytes keeps the reference independent of the host's
        // byte order and of the odd addresses that offsets 1 and 2 produce. At length 7 only bytes
        // 0 to 3 count.
        expected ^= static_cast<std::uint32_t>(p[i]) | static_cast<std::uint32_t>(p[i + 1]) << 8 |
                    static_cast<std::uint32_t>(p[i + 2]) << 16 | static_cast<std::uint32_t>(p[i + 3]) << 24;
      }
      ASSERT_EQ(PageChecksum(p, length, 0), expected) << "length " << length << " offset " << offset;
    }
  }
}

TEST(RijndaelChaining, SelfTestVectorWithRawKey) {
  const std::string key = "TCipher_Rijndael";
  // The 16 characters are the key itself here, while the tests below go through the key text
  // functions.
  TRijndaelCipher cipher(key.data(), key.size());
  auto buf = FromHex("3044ED6E45A496F5F635A2EB3D1A5DD6CB1D09822DBDF560C2B858A191F981B1");
  cipher.Encode(buf.data(), buf.size());
  EXPECT_EQ(Hex(buf.data(), buf.size()), "946d2b5ee0ad1b5ca523a513958b3d2d9387f3374551f6589be7901b3687f9a9");
  // The same object decodes right after encoding, so chaining state left by Encode must not
  // influence Decode.
  cipher.Decode(buf.data(), buf.size());
  EXPECT_EQ(Hex(buf.data(), buf.size()), "3044ed6e45a496f5f635a2eb3d1a5dd6cb1d09822dbdf560c2b858a191f981b1");
}

TEST(RijndaelChaining, KeyedFromTextVectors) {
  // 40 bytes are two whole 16-byte blocks and a tail of 8; 10 bytes are a tail alone. The cipher
  // text is as long as the input, with no padding.
  struct Case {
    std::size_t length;
    const char* cipherText;
  } cases[] = {
      {40, "801ad37b4df193d61cda4929c1593f864065a115c820a61540552f4ffb4c53057ead970330027994"},
      {10, "7d34851d401fe468c922"},
  };
  for (const auto& c : cases) {
    auto buf = Counting(c.length);
    EncodeWithKeyText("secret", buf.data(), buf.size());
    EXPECT_EQ(Hex(buf.data(), buf.size()), c.cipherText);
    DecodeWithKeyText("secret", buf.data(), buf.size());
    EXPECT_EQ(buf, Counting(c.length));
  }
}

TEST(RijndaelChaining, RoundTripsAroundBlockBoundaries) {
  // The literal is split because "\xFFe" would be read as one longer hex escape. The length 5
  // keeps the embedded zero in the key.
  const std::string key("k\0\xFF" "ey", 5);
  for (std::size_t n : {0u, 1u, 15u, 16u, 17u, 32u, 100u}) {
    auto plain = Counting(n);
    auto buf = plain;
    EncodeWithKeyText(key, buf.data(), buf.size());
    // An empty buffer has nothing to change, so the inequality can only hold from one byte up.
    if (n > 0) {
      EXPECT_NE(buf, plain) << n;
    }
    DecodeWithKeyText(key, buf.data(), buf.size());
    EXPECT_EQ(buf, plain) << n;
  }
}

}  // namespace
}  // namespace usfs

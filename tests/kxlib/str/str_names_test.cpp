// Tests of the identifier makers, the password checksum and the scrambling.
#include "kxlib/str/str_names.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>

namespace {

using namespace std::string_literals;

// Checks the functions that turn free text into identifiers, sum a password to a checksum, and
// scramble and restore strings. Tables fix exact results, including Windows-1252 umlauts and zero
// bytes; the s suffix on some literals keeps those zero bytes in the string. The scrambling is
// also checked by round trips over random bytes, where decrypt must undo encrypt and the length
// must not change.
TEST(StrNames, Identifiers) {
  const struct {
    std::string (*routine)(std::string_view);
    const char* name;
    std::string text;
    std::string want;
  } rows[] = {
      {kx::checkname, "checkname", "", ""},
      {kx::checkname, "checkname", " .,;!-'\t\0"s, ""},
      {kx::checkname, "checkname", "Pr\xFC" "f-Stand 2.exe", "PRUEFSTAND2EXE"},
      {kx::checkname, "checkname", "a<9>b", "AB"},
      {kx::checkname, "checkname", "x<y", "X"},
      {kx::checkname, "checkname", "Kunde_A-1", "KUNDE_A1"},
      {kx::checkname, "checkname", "\xC4\xE4\xD6\xF6\xDC\xFC\xDF\xE9\xF1", "AEAEOEOEUEUESS"},
      {kx::checkname, "checkname", "a>b<<c>>d", "ABD"},
      {kx::checkname, "checkname", "$%/\x80\xB5", ""},
      {kx::checkstringindex, "checkstringindex", "", ""},
      {kx::checkstringindex, "checkstringindex", "x<y", "X_KL_Y"},
      {kx::checkstringindex, "checkstringindex", "a>b<c", "A_GR_B"},
      {kx::checkstringindex, "checkstringindex", "a<x>b>", "AB_GR_"},
      {kx::checkstringindex, "checkstringindex", "Preis in \x80/m\xB2", "PREISIN_EUR__DIV_M"},
      {kx::checkstringindex, "checkstringindex", "$%&()*/?@[]{}\x80\xB5",
       "_DOL__PR__UND__KA__KZ__AST__DIV__FZ__AT__AA__AZ__SA__SZ__EUR__MUE_"},
      {kx::checkstringindex, "checkstringindex", " !\"#'+,-.:;=\\^|\t\0"s, ""},
      {kx::checkstringindex, "checkstringindex", "\xC4\xE4\xD6\xF6\xDC\xFC\xDF_1",
       "AEAEOEOEUEUESS_1"},
  };
  for (const auto& r : rows)
    EXPECT_EQ(r.routine(r.text), r.want) << r.name << " [" << r.text << ']';
}

TEST(StrNames, CryptChecksum) {
  const struct {
    std::string text;
    std::int32_t want;
  } rows[] = {
      {"abc", 204},
      {" abc ", 204},
      {"Abc", 204},
      {"\t\0abc\r\n"s, 204},
      {"AB", 134},
      {"BA", 134},  // different texts can share a checksum
      {"", 0},
      {"   ", 0},
      {"\xE4", 229},  // no folding outside a-z
      {std::string(70000, '\xFF'), -1827082296},  // wraps around 32 bits
  };
  for (const auto& r : rows) EXPECT_EQ(kx::crypt(r.text), r.want) << r.text.substr(0, 20);
}

TEST(StrNames, EncryptScramblesAndDecryptRestores) {
  const struct {
    std::string plain, scrambled;
  } rows[] = {
      {"", ""},
      {"abc", "\x06\x06\x06"},
      {"\x01\x02", "\0\0"s},
      {"\0"s, "\xFF"},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(kx::encrypt(r.plain), r.scrambled);
    EXPECT_EQ(kx::decrypt(r.scrambled), r.plain);
  }

  // The fixed seed repeats the same texts from run to run, so the round number in a failure
  // message is enough to find the text again.
  std::mt19937 rng(20240611);
  std::uniform_int_distribution<int> byte(0, 255);
  std::uniform_int_distribution<int> length(0, 600);  // positions past 256 too
  for (int round = 0; round < 200; ++round) {
    std::string text(static_cast<std::size_t>(length(rng)), '\0');
    for (char& c : text) c = static_cast<char>(byte(rng));
    const std::string scrambled = kx::encrypt(text);
    ASSERT_EQ(scrambled.size(), text.size());
    ASSERT_EQ(kx::decrypt(scrambled), text) << "round " << round;
  }
}

}  // namespace

// Password blocks: length limits, fresh keys, zeroed recovery fields and the
// key that a right or wrong password yields.
#include "db/storage/container/password_block.h"

#include <gtest/gtest.h>

#include <string>

#include "rtl/exceptions.h"

namespace usfs {
namespace {

// Builds password blocks and checks passwords against them. BuildPasswordBlock fills a block from
// password, question and answer; CheckPasswordBlock takes that block and a password, accepts or
// refuses it, and can hand back a key. The tests compare blocks and keys across builds and look at
// raw byte ranges through AllZero, whose upper bound is included.
bool AllZero(const TPasswordBlock& b, std::size_t from, std::size_t to) {
  for (std::size_t i = from; i <= to; ++i)
    if (b[i] != 0) return false;
  return true;
}

TEST(PasswordBlock, LengthLimits) {
  struct Case {
    std::size_t passwordLength, questionLength;
    const char* error;  // nullptr: accepted
  } cases[] = {
      {32, 100, nullptr},
      {33, 0, "Password length should be shorter then 32"},
      {1, 101, "Question length should be shorter then 100"},
  };
  for (const auto& c : cases) {
    TPasswordBlock block{};
    std::string password(c.passwordLength, 'p'), question(c.questionLength, 'q');
    // Both limits are inclusive: 32 and 100 characters must build, 33 or 101 must raise. A missing
    // exception fails the check after the build, an unexpected one the check in the catch block.
    try {
      BuildPasswordBlock(block, password, question, "answer");
      EXPECT_EQ(c.error, nullptr);
      std::string key;
      EXPECT_TRUE(CheckPasswordBlock(block, password, key));
    } catch (const rtl::Exception& e) {
      ASSERT_NE(c.error, nullptr);
      EXPECT_EQ(e.Message(), c.error);
    }
  }
}

TEST(PasswordBlock, FreshKeyEachTimeAndBothAccept) {
  TPasswordBlock a{}, b{};
  BuildPasswordBlock(a, "geheim", "", "");
  BuildPasswordBlock(b, "geheim", "", "");
  EXPECT_NE(a, b);
  std::string keyA, keyB;
  EXPECT_TRUE(CheckPasswordBlock(a, "geheim", keyA));
  EXPECT_TRUE(CheckPasswordBlock(b, "geheim", keyB));
  EXPECT_NE(keyA, keyB);
  ASSERT_EQ(keyA.size(), 33u);
  EXPECT_EQ(keyA[32], '\0');
}

TEST(PasswordBlock, RecoveryFieldsZeroWithoutQuestion) {
  TPasswordBlock block{};
  // A question without an answer must leave the recovery ranges zero, just as if neither were
  // given.
  BuildPasswordBlock(block, "pw", "question only", "");
  EXPECT_TRUE(AllZero(block, 32, 63));
  EXPECT_TRUE(AllZero(block, 68, 71));
  EXPECT_TRUE(AllZero(block, 72, 171));
  BuildPasswordBlock(block, "pw", "why?", "because");
  EXPECT_FALSE(AllZero(block, 72, 171));
  EXPECT_FALSE(AllZero(block, 32, 63));
}

TEST(PasswordBlock, CheckResults) {
  TPasswordBlock block{};
  // The literal is split because a hex escape swallows every hex digit after it, and f is one.
  const std::string umlaut = "Pr\xFC" "fung";
  BuildPasswordBlock(block, umlaut, "", "");
  std::string right, wrong = "untouched";
  EXPECT_TRUE(CheckPasswordBlock(block, umlaut, right));
  // An empty password is refused without touching the key. The wrong ones below do overwrite it,
  // so only the return value tells whether a key is usable.
  EXPECT_FALSE(CheckPasswordBlock(block, "", wrong));
  EXPECT_EQ(wrong, "untouched");
  // One wrong password in 65,536 passes the 16-bit check; three in a row
  // passing twice would be a fault, not chance.
  int accepted = 0;
  for (const char* guess : {"Prufung", "pr\xFC" "fung", "Pr\xFC" "fung "}) {
    accepted += CheckPasswordBlock(block, guess, wrong) ? 1 : 0;
    EXPECT_EQ(wrong.size(), 33u);  // set even when refused
    EXPECT_NE(wrong, right);
  }
  EXPECT_LT(accepted, 2);
}

}  // namespace
}  // namespace usfs

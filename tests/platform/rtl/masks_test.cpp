// File-name masks: wildcards, sets, case and the malformed masks.
#include "rtl/masks.h"

#include <gtest/gtest.h>

#include <string>

namespace rtl {
namespace {

TEST(MatchesMask, Table) {
  struct Case {
    const char* name;
    const char* mask;
    bool matches;
  };
  const Case cases[] = {
      {"report.txt", "*.txt", true},
      {"report.txt", "*.TXT", true},           // ignoring case
      {"\xC4RGER.DAT", "\xE4rger.*", true},    // accented letters too
      {"report.txt.bak", "*.txt", false},
      {"a.txt", "?.txt", true},
      {"ab.txt", "?.txt", false},
      {".txt", "?.txt", false},
      {"", "", true},
      {"", "*", true},
      {"", "?", false},
      {"x", "", false},
      {"abc", "a*b*c", true},
      {"abbbc", "a*b*c", true},
      {"acb", "a*b*c", false},
      {"mississippi", "*sip*", true},
      {"mississippi", "m*iss*ppi", true},
      {"data7.csv", "data[0-9].csv", true},
      {"dataX.csv", "data[0-9].csv", false},
      {"dataX.csv", "data[!0-9].csv", true},
      {"data7.csv", "data[!0-9].csv", false},
      {"Q", "[a-z]", true},                     // sets ignore case too
      {"q", "[!A-Z]", false},
      {"-", "[a-]", true},                      // '-' at the end is itself
      {"b", "[a-]", false},
      {"_", "[_a]", true},
      {"m", "[z-a]", false},                    // a reversed range holds nothing
      {"m", "[]", false},
      {"m", "[!]", true},
      {"[", "[[]", true},
      {"a", "a**", true},
      {"ab", "*?", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MatchesMask(c.name, c.mask), c.matches) << c.name << " ~ " << c.mask;
  }
}

TEST(MatchesMask, UnterminatedSetIsAnInvalidMask) {
  for (const char* mask : {"[", "[a-z", "*.[tx", "[!", "a[", "[a-"}) {
    try {
      MatchesMask("abc", mask);
      ADD_FAILURE() << mask;
    } catch (const EMaskException& e) {
      EXPECT_EQ(e.Message(), "Invalid mask") << mask;
    }
  }
  // Even when the text fails to match before the set is reached.
  EXPECT_THROW(MatchesMask("x", "y[a"), EMaskException);
}

TEST(MatchesMask, ReadsNothingBeyondTheTexts) {
  // Views into a larger buffer: bytes after the view must not take part.
  const std::string buffer = "ab*cd]";
  EXPECT_TRUE(MatchesMask(std::string_view(buffer).substr(0, 2), "ab"));
  EXPECT_FALSE(MatchesMask("ab", std::string_view(buffer).substr(0, 1)));
  EXPECT_THROW(MatchesMask("c", std::string_view("[cd]").substr(0, 3)), EMaskException);
  EXPECT_TRUE(MatchesMask(std::string(1000, 'a') + "b", std::string(50, '*') + "b"));
  EXPECT_FALSE(MatchesMask(std::string(1000, 'a'), std::string(50, '*') + "b"));
}

}  // namespace
}  // namespace rtl

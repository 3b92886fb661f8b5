// A row of the text-routine tables: what was called, what it gave, what it
// should give; Check() reports each differing row by its label.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kxtest {

struct Case {
  const char* what;
  std::string got;
  std::string want;
};

inline void Check(const std::vector<Case>& cases) {
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
}

}  // namespace kxtest

// Line breaking of the measurers, with the fixed-pitch one: 10 pt gives
// 2.117 mm a character, so 10 mm hold 4 characters.
#include <gtest/gtest.h>

#include "report/text_measurer.h"

namespace {

TEST(TextMeasurer, BreaksAtLineBreaksBlanksAndInsideLongWords) {
  struct Case {
    std::string text;
    bool wrap;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"ab cd ef", true, {"ab", "cd", "ef"}},
      {"a b c", true, {"a b", "c"}},
      {"abcdefghij", true, {"abcd", "efgh", "ij"}},
      {"x abcdefghi", true, {"x", "abcd", "efgh", "i"}},
      {"ab\r\ncd\n\nef", true, {"ab", "cd", "", "ef"}},
      {"ab cd ef", false, {"ab cd ef"}},
      {"ab cd\nef", false, {"ab cd", "ef"}},
      {"", true, {""}},
  };
  report::FixedPitchMeasurer m;
  const report::FontSpec font;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(m.BreakLines(c.text, font, 10, c.wrap), c.lines);
  }
  EXPECT_NEAR(m.TextWidth("abcd", font), 4 * 6 * 25.4 / 72, 1e-12);
  EXPECT_NEAR(m.LineHeight(font), 12 * 25.4 / 72, 1e-12);
}

}  // namespace

// Value hints and hint tokens: the text the script editor shows over a name
// of the paused script.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "kxlib/scripting/value_hint.h"

namespace {

// Two tables of cases fix the text of value hints and the choice of hint tokens. ValueHint turns a
// script value into text with a type suffix, or into no hint, and HintTokenAt finds the dotted
// name under a character index. The tests share no state.
TEST(EditorHintTest, ValuesGiveTextAndSuffixByKind) {
  auto body = std::make_shared<script::ArrayBody>();
  body->Items = {script::Value(1), script::Value("a")};
  const struct EditorHintCase {
    script::Value value;
    // nullopt means no hint, as for an empty or Nil value, while Null still gives the bare "value
    // = ". The number 5000000000 does not fit 32 bits and loses the ": integer" suffix that
    // -2147483648 still gets.
    std::optional<std::string> hint;
  } cases[] = {
      {script::Value(7), "value = 7: integer"},
      {script::Value(std::int64_t{-2147483648}), "value = -2147483648: integer"},
      {script::Value(std::int64_t{5000000000}), "value = 5000000000"},
      {script::Value(1.5), "value = 1.5: double"},
      {script::Value(true), "value = True: boolean"},
      {script::Value("ab"), "value = ab: string"},
      {script::Value::Array(body), "value = [1, a]: array"},
      {script::Value::Null(), "value = "},
      {script::Value(), std::nullopt},
      {script::Value::Nil(), std::nullopt},
  };
  for (const EditorHintCase& c : cases) EXPECT_EQ(kx::ValueHint(c.value), c.hint) << c.hint.value_or("none");
  // The expected text is built from ToText, so this pins the prefix and the suffix but not the
  // date format.
  const script::Value date = script::Value::Date(45000.5);
  EXPECT_EQ(kx::ValueHint(date), "value = " + date.ToText() + ": TDateTime");
}

TEST(EditorHintTest, TokensAreTheNameUnderTheIndexWithTheDottedNamesBefore) {
  // Counted from 0, Messwerte covers 7 to 15, its dot is 16 and RecordCount covers 17 to 27. Index
  // 15 therefore gives the first name alone, 17 gives both names, and a dot, a digit of a number
  // or an index outside the line gives an empty token.
  const std::string line = "  x := Messwerte.RecordCount + a1.b(2) + 1.5; 'q'";
  const struct EditorTokenCase {
    int index;
    const char* token;
  } cases[] = {
      {2, "x"},  {7, "Messwerte"}, {15, "Messwerte"}, {16, ""}, {17, "Messwerte.RecordCount"},
      {27, "Messwerte.RecordCount"}, {31, "a1"}, {32, "a1"}, {33, ""}, {34, "a1.b"}, {36, ""}, {41, ""}, {43, ""},
      {-1, ""},  {1000, ""},
  };
  for (const EditorTokenCase& c : cases) EXPECT_EQ(kx::HintTokenAt(line, c.index), c.token) << c.index;
}

}  // namespace

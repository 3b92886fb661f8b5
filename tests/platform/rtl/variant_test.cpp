// Tests of Variant: kinds, every conversion as a table of (value, expected
// result or cast error), structural equality, and the program's separators.
#include "rtl/variant.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

#include "rtl/exceptions.h"

namespace rtl {
namespace {

using namespace std::string_literals;

class VariantTest : public testing::Test {
 protected:
  // The separator test writes to the global format settings, while other tests here expect a point
  // as decimal separator, so state is reset on both sides of each test.
  void SetUp() override { ResetState(); }
  void TearDown() override { ResetState(); }
  // Variants in the tests hold this object's address, and as a fixture member it outlives the
  // tables that use it.
  TObject object_;
};

constexpr double kNotANumber = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();

// Runs `convert` and compares with `expected`; nullopt expects the cast error.
template <typename T, typename F>
void Check(const char* what, F convert, const std::optional<T>& expected) {
  // Only the cast error is caught below; an exception of another type leaves Check and fails the
  // whole test.
  try {
    const T got = convert();
    // This asks whether the optional holds a value, not what the value is. An expected false, 0 or
    // null pointer is therefore still an expected result and not an expected error.
    if (!expected) {
      // The failure is recorded without leaving the loop in the caller, so the remaining rows
      // still run.
      ADD_FAILURE() << what << ": expected EVariantTypeCastError, got " << testing::PrintToString(got);
    } else {
      EXPECT_EQ(got, *expected) << what;
    }
  } catch (const EVariantTypeCastError& e) {
    EXPECT_FALSE(expected) << what << ": unexpected cast error";
    EXPECT_STREQ(e.what(), msg::SInvalidVarCast);
  }
}

TEST_F(VariantTest, KindsOfTheConstructors) {
  struct Case {
    Variant v;
    VarType type;
    bool numeric;
  };
  // The literal "7" must become a String: a character pointer converts to bool by a standard
  // conversion, so overload resolution could otherwise end at Boolean. A DateTime is not numeric,
  // although it is built from a double.
  const Case cases[] = {
      {Variant(), VarType::Empty, false},
      {Variant::Null(), VarType::Null, false},
      {Variant(7), VarType::Integer, true},
      {Variant(std::int64_t{7}), VarType::Int64, true},
      {Variant(7.0), VarType::Double, true},
      {Variant(true), VarType::Boolean, false},
      {Variant("7"), VarType::String, false},
      {Variant("7"s), VarType::String, false},
      {Variant::FromDateTime(7.0), VarType::DateTime, false},
      {Variant(&object_), VarType::Object, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.v.Type(), c.type);
    EXPECT_EQ(c.v.IsNumeric(), c.numeric);
    // Comparing both flags with the kind in each row shows that Empty and Null exclude each other.
    EXPECT_EQ(c.v.IsEmpty(), c.type == VarType::Empty);
    EXPECT_EQ(c.v.IsNull(), c.type == VarType::Null);
  }
}

TEST_F(VariantTest, AsInteger) {
  struct Case {
    const char* what;
    Variant v;
    std::optional<std::int32_t> expected;
  };
  // Doubles round to the nearest integer, ties to even, and the range is checked on the rounded
  // value. So 2147483647.4 gives the maximum, while 2147483647.5 rounds to 2147483648 and fails;
  // -2147483648.5 rounds to the minimum and passes, but -2147483648.6 gives -2147483649 and fails.
  // A date rounds the same way, 45000.5 to 45000. The minimum is written as -2147483647 - 1
  // because 2147483648 does not fit a 32-bit int literal.
  const Case cases[] = {
      {"empty", Variant(), 0},
      {"integer", Variant(-7), -7},
      {"int64 in range", Variant(std::int64_t{-2147483647 - 1}), -2147483647 - 1},
      {"int64 too big", Variant(std::int64_t{2147483648}), std::nullopt},
      {"2.5 to even", Variant(2.5), 2},
      {"3.5 to even", Variant(3.5), 4},
      {"-2.5 to even", Variant(-2.5), -2},
      {"-0.5", Variant(-0.5), 0},
      {"1.4999", Variant(1.4999), 1},
      {"2.5000001", Variant(2.5000001), 3},
      {"max + 0.4", Variant(2147483647.4), 2147483647},
      {"max + 0.5", Variant(2147483647.5), std::nullopt},
      {"min - 0.5", Variant(-2147483648.5), -2147483647 - 1},
      {"min - 0.6", Variant(-2147483648.6), std::nullopt},
      {"1e300", Variant(1e300), std::nullopt},
      {"NaN", Variant(kNotANumber), std::nullopt},
      {"-inf", Variant(-kInfinity), std::nullopt},
      {"true", Variant(true), -1},
      {"false", Variant(false), 0},
      {"text", Variant("42"), 42},
      {"negative text", Variant("-2147483648"), -2147483647 - 1},
      {"float text", Variant("2.5"), 2},
      {"text too big", Variant("2147483648"), std::nullopt},
      {"abc", Variant("abc"), std::nullopt},
      {"empty text", Variant(""), std::nullopt},
      {"date", Variant::FromDateTime(45000.5), 45000},
      {"null", Variant::Null(), std::nullopt},
      {"object", Variant(&object_), std::nullopt},
  };
  // The lambda delays the conversion until it runs inside Check's try block; called here directly,
  // a cast error would end the loop.
  for (const Case& c : cases) Check<std::int32_t>(c.what, [&] { return c.v.AsInteger(); }, c.expected);
}

TEST_F(VariantTest, AsInt64) {
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  struct Case {
    const char* what;
    Variant v;
    std::optional<std::int64_t> expected;
  };
  // The lower bound -2^63 is exact as a double and allowed, while 2^63 is one past the maximum and
  // must fail. The maximum itself has no exact double, so its text has to be read as an integer:
  // by way of a double it would become 2^63.
  const Case cases[] = {
      {"empty", Variant(), 0},
      {"int64 max", Variant(kMax), kMax},
      {"integer", Variant(-3), -3},
      {"5e9", Variant(5e9), 5000000000},
      {"-2^63", Variant(-9223372036854775808.0), kMin},
      {"2^63", Variant(9223372036854775808.0), std::nullopt},
      {"0.5 to even", Variant(0.5), 0},
      {"1.5 to even", Variant(1.5), 2},
      {"text max", Variant("9223372036854775807"), kMax},
      {"text", Variant("-12"), -12},
      {"true", Variant(true), -1},
      {"inf", Variant(kInfinity), std::nullopt},
      {"x", Variant("x"), std::nullopt},
      {"null", Variant::Null(), std::nullopt},
      {"object", Variant(&object_), std::nullopt},
  };
  for (const Case& c : cases) Check<std::int64_t>(c.what, [&] { return c.v.AsInt64(); }, c.expected);
}

TEST_F(VariantTest, AsDouble) {
  struct Case {
    const char* what;
    Variant v;
    std::optional<double> expected;
  };
  // 2^53 survives the conversion exactly. True counts as -1 here too, and the comma row relies on
  // the separator that the reset in SetUp leaves in place.
  const Case cases[] = {
      {"empty", Variant(), 0.0},
      {"integer", Variant(3), 3.0},
      {"int64", Variant(std::int64_t{1} << 53), 9007199254740992.0},
      {"double", Variant(-1.25), -1.25},
      {"true", Variant(true), -1.0},
      {"false", Variant(false), 0.0},
      {"date is its day count", Variant::FromDateTime(2.25), 2.25},
      {"text", Variant("1.5"), 1.5},
      {"text with exponent", Variant("-2E3"), -2000.0},
      {"comma is no decimal separator here", Variant("1,5"), std::nullopt},
      {"abc", Variant("abc"), std::nullopt},
      {"null", Variant::Null(), std::nullopt},
      {"object", Variant(&object_), std::nullopt},
  };
  for (const Case& c : cases) Check<double>(c.what, [&] { return c.v.AsDouble(); }, c.expected);
}

TEST_F(VariantTest, AsBoolean) {
  struct Case {
    const char* what;
    Variant v;
    std::optional<bool> expected;
  };
  // A number is true unless it is zero, and it is not rounded first: 0.1 would round to 0 but is
  // true. The low 32 bits of 2^40 are all zero, so cutting it to 32 bits would wrongly give false.
  // Texts match true or false in any letter case or are read as numbers; blanks around the word
  // are not trimmed.
  const Case cases[] = {
      {"empty", Variant(), false},
      {"0", Variant(0), false},
      {"-1", Variant(-1), true},
      {"int64", Variant(std::int64_t{1} << 40), true},
      {"0.0", Variant(0.0), false},
      {"0.1", Variant(0.1), true},
      {"date", Variant::FromDateTime(1.0), true},
      {"TRUE", Variant("TRUE"), true},
      {"false", Variant("false"), false},
      {"FaLsE", Variant("FaLsE"), false},
      {"text 0", Variant("0"), false},
      {"text 2", Variant("2"), true},
      {"text 0.5", Variant("0.5"), true},
      {"text 0.0", Variant("0.0"), false},
      {"yes", Variant("yes"), std::nullopt},
      {"padded True", Variant(" True"), std::nullopt},
      {"empty text", Variant(""), std::nullopt},
      {"null", Variant::Null(), std::nullopt},
      {"object", Variant(&object_), std::nullopt},
  };
  for (const Case& c : cases) Check<bool>(c.what, [&] { return c.v.AsBoolean(); }, c.expected);
}

TEST_F(VariantTest, AsString) {
  struct Case {
    const char* what;
    Variant v;
    std::optional<std::string> expected;
  };
  // Day 0 is 30 December 1899, so day 2 is 1 January 1900, and at midnight no time is shown. Empty
  // gives an empty text, but Null is an error. The text row keeps its zero byte and the byte 0xFF.
  const Case cases[] = {
      {"empty", Variant(), ""},
      {"integer", Variant(-5), "-5"},
      {"int64 min", Variant(std::numeric_limits<std::int64_t>::min()), "-9223372036854775808"},
      {"double", Variant(1.5), "1.5"},
      {"whole double", Variant(100.0), "100"},
      {"true", Variant(true), "True"},
      {"false", Variant(false), "False"},
      {"text as it is", Variant("a\0\xFF"s), "a\0\xFF"s},
      {"date", Variant::FromDateTime(2.0), "01/01/1900"},
      {"null", Variant::Null(), std::nullopt},
      {"object", Variant(&object_), std::nullopt},
  };
  for (const Case& c : cases) Check<std::string>(c.what, [&] { return c.v.AsString(); }, c.expected);
}

TEST_F(VariantTest, AsDateTimeAndAsObject) {
  struct DateCase {
    const char* what;
    Variant v;
    std::optional<double> expected;
  };
  // A number is taken as a day count, and the text row reverses the date row of AsString:
  // 01/01/1900 reads back as 2.0.
  const DateCase dates[] = {
      {"empty", Variant(), 0.0},
      {"date", Variant::FromDateTime(-1.25), -1.25},
      {"integer", Variant(3), 3.0},
      {"text", Variant("01/01/1900"), 2.0},
      {"bad text", Variant("xyz"), std::nullopt},
      {"null", Variant::Null(), std::nullopt},
      {"object", Variant(&object_), std::nullopt},
  };
  for (const DateCase& c : dates) Check<double>(c.what, [&] { return c.v.AsDateTime(); }, c.expected);

  struct ObjectCase {
    const char* what;
    Variant v;
    std::optional<TObject*> expected;
  };
  // Null gives a null pointer here, whereas the other conversions refuse it. The integer 0 is no
  // null pointer and raises the cast error.
  const ObjectCase objects[] = {
      {"object", Variant(&object_), &object_},
      {"empty", Variant(), nullptr},
      {"null", Variant::Null(), nullptr},
      {"integer", Variant(0), std::nullopt},
      {"text", Variant(""), std::nullopt},
  };
  for (const ObjectCase& c : objects) {
    Check<TObject*>(c.what, [&] { return c.v.AsObject(); }, c.expected);
  }
}

TEST_F(VariantTest, EqualityIsStructural) {
  TObject other;
  EXPECT_EQ(Variant(), Variant());
  EXPECT_EQ(Variant::Null(), Variant::Null());
  EXPECT_EQ(Variant("a"), Variant("a"s));
  EXPECT_EQ(Variant(&object_), Variant(&object_));
  EXPECT_EQ(Variant::FromDateTime(1.5), Variant::FromDateTime(1.5));
  // Equality needs the same kind as well as the same value, with no conversion in between: the
  // number one as Integer, Int64, Double and DateTime differs in each pair below. True differs
  // from -1 even though AsInteger would give -1 for it.
  EXPECT_NE(Variant(), Variant::Null());
  EXPECT_NE(Variant(1), Variant(std::int64_t{1}));
  EXPECT_NE(Variant(1), Variant(1.0));
  EXPECT_NE(Variant(1.0), Variant::FromDateTime(1.0));
  EXPECT_NE(Variant(true), Variant(-1));
  EXPECT_NE(Variant("a"), Variant("A"));
  // Objects compare by address, so two separate instances differ.
  EXPECT_NE(Variant(&object_), Variant(&other));
}

TEST_F(VariantTest, TextsFollowTheProgramsDecimalSeparator) {
  GlobalFormatSettings().DecimalSeparator = ',';
  EXPECT_EQ(Variant(1.5).AsString(), "1,5");
  EXPECT_EQ(Variant("2,5").AsDouble(), 2.5);
  // The text is read as 2.5 with the comma and then rounded to even, giving 2.
  EXPECT_EQ(Variant("2,5").AsInteger(), 2);
  // The setting replaces the point rather than adding a second separator.
  EXPECT_THROW((void)Variant("2.5").AsDouble(), EVariantTypeCastError);
}

}  // namespace
}  // namespace rtl

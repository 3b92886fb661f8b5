// Tests of StrToFloat and StrToInt/StrToInt64: tables of accepted and refused
// texts around the syntax rules and the range limits, and the exact bytes of
// the error messages.
#include "rtl/str_to_num.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "rtl/exceptions.h"

namespace rtl {
namespace {

// Parses texts through the Try, throwing and default-value forms of the number functions and
// checks that they agree on what is accepted. Decimal supplies the separators for the
// floating-point rows. Each integer row carries one verdict for 32 bits and one for 64, since the
// same text may fit only the wider type or mean another number there. Two further tests fix the
// error messages, in which the text appears exactly as it was passed.
FormatSettings Decimal(char c) {
  FormatSettings fs;
  fs.DecimalSeparator = c;
  fs.ThousandSeparator = c == ',' ? '.' : ',';
  return fs;
}

TEST(StrToFloat, SyntaxAndRange) {
  struct Case {
    // A std::string with explicit lengths, so that rows can contain NUL bytes.
    std::string text;
    char decimal;
    bool ok;
    double value;
  };
  // Range is judged on the value as a whole, not on the exponent alone. "0." with 500 zeros and
  // "1e500" is 10^-501 times 10^500, thus 0.1, and a zero mantissa stays zero under any exponent.
  // Too small a value is accepted as 0, but too large a value is refused. "1,000.5" is refused
  // although ',' is the thousand separator of these settings: grouping is not part of the accepted
  // syntax.
  const Case cases[] = {
      {"1.5", '.', true, 1.5},
      {"1,5", ',', true, 1.5},
      {"1,5", '.', false, 0},  // only the settings' separator counts
      {"1.5", ',', false, 0},
      {" \t-1.5e3\r\n", '.', true, -1500},
      {std::string("\0" "2", 2), '.', true, 2},  // NUL is a blank
      {"+2", '.', true, 2},
      {"1.", '.', true, 1},
      {".5", '.', true, 0.5},
      {"-.5E-1", '.', true, -0.05},
      {"000123", '.', true, 123},
      {"0.001e3", '.', true, 1},
      {"123456789012345678901234567890", '.', true, 1.2345678901234568e29},
      {"0.1", '.', true, 0.1},
      {"1.7976931348623157e308", '.', true, std::numeric_limits<double>::max()},
      {"4.9406564584124654E-324", '.', true, std::numeric_limits<double>::denorm_min()},
      {"0e99999999999999999999", '.', true, 0},
      {"1e-400", '.', true, 0},  // underflow gives zero
      {"1e-99999999999999999999", '.', true, 0},
      {"0." + std::string(500, '0') + "1e500", '.', true, 0.1},
      {"1E400", '.', false, 0},
      {"1.8e308", '.', false, 0},
      {"1e99999999999999999999", '.', false, 0},
      {"", '.', false, 0},
      {" ", '.', false, 0},
      {"+", '.', false, 0},
      {".", '.', false, 0},
      {"-.", '.', false, 0},
      {"1e", '.', false, 0},
      {"1e+", '.', false, 0},
      {"e5", '.', false, 0},
      {"1,000.5", '.', false, 0},
      {"--1", '.', false, 0},
      {"+-1", '.', false, 0},
      {"- 1", '.', false, 0},
      {"1 5", '.', false, 0},
      {"1.5x", '.', false, 0},
      {"1.2.3", '.', false, 0},
      {"0x10", '.', false, 0},
      {"$10", '.', false, 0},
      {"inf", '.', false, 0},
      {"NAN", '.', false, 0},
      {"\xA0" "1", '.', false, 0},  // byte 160 is not a blank
      {std::string("1\0" "5", 3), '.', false, 0},
  };
  for (const Case& c : cases) {
    double v = -99;
    const bool ok = TryStrToFloat(c.text, v, Decimal(c.decimal));
    EXPECT_EQ(ok, c.ok) << "'" << c.text << "'";
    // The value is compared only when the call succeeded and was meant to. A wrong verdict is
    // already reported above, and v would add only noise.
    if (ok && c.ok) {
      // Exact comparison: the parser must return the double nearest to the text, for the 30-digit
      // row and the smallest denormal as well.
      EXPECT_EQ(v, c.value) << "'" << c.text << "'";
    }
    if (!c.ok) {
      // The throwing form must refuse the same texts as the Try form.
      EXPECT_THROW(StrToFloat(c.text, Decimal(c.decimal)), EConvertError) << "'" << c.text << "'";
    }
  }
  double v = 0;
  ASSERT_TRUE(TryStrToFloat("-0", v, Decimal('.')));
  // -0.0 == 0.0 holds, so only signbit shows that the minus sign survived.
  EXPECT_TRUE(v == 0 && std::signbit(v));
}

// Surrounding blanks stay in the quoted text, and an empty text leaves two adjacent quotes.
TEST(StrToFloat, ErrorTextQuotesTheTextAsPassed) {
  const struct {
    std::string text;
    std::string message;
  } cases[] = {
      {"abc", "'abc' ist kein g\xFC" "ltiger Gleitkommawert"},
      {" 1,5 ", "' 1,5 ' ist kein g\xFC" "ltiger Gleitkommawert"},
      {"", "'' ist kein g\xFC" "ltiger Gleitkommawert"},
  };
  for (const auto& c : cases) {
    try {
      StrToFloat(c.text, Decimal('.'));
      ADD_FAILURE() << "no exception for '" << c.text << "'";
    } catch (const EConvertError& e) {
      EXPECT_EQ(e.Message(), c.message);
    }
  }
}

TEST(StrToInt, DecimalAndHexLimits) {
  // A value column counts only where its ok flag is true; the zeros beside false are fillers.
  struct Case {
    std::string text;
    bool ok32;
    std::int32_t v32;
    bool ok64;
    std::int64_t v64;
  };
  constexpr auto i32min = std::numeric_limits<std::int32_t>::min();
  constexpr auto i32max = std::numeric_limits<std::int32_t>::max();
  constexpr auto i64min = std::numeric_limits<std::int64_t>::min();
  constexpr auto i64max = std::numeric_limits<std::int64_t>::max();
  // Hex digits fill the bits of the target type, so "$FFFFFFFF" is -1 in 32 bits but 4294967295 in
  // 64. Leading zeros do not use up the width: "$0000000000000000001" is 1 in both. A sign may
  // stand before the prefix ("-$10" is -16) but not after it ("$-10" is refused). Decimal texts
  // get no such reinterpretation: 2147483648 fails in 32 bits.
  const Case cases[] = {
      {"0", true, 0, true, 0},
      {"-0", true, 0, true, 0},
      {" +42 ", true, 42, true, 42},
      {std::string("\0" "5\t", 3), true, 5, true, 5},
      {"00000000000000000000000000042", true, 42, true, 42},
      {"2147483647", true, i32max, true, i32max},
      {"2147483648", false, 0, true, 2147483648LL},
      {"-2147483648", true, i32min, true, i32min},
      {"-2147483649", false, 0, true, -2147483649LL},
      {"9223372036854775807", false, 0, true, i64max},
      {"9223372036854775808", false, 0, false, 0},
      {"-9223372036854775808", false, 0, true, i64min},
      {"-9223372036854775809", false, 0, false, 0},
      {"99999999999999999999999", false, 0, false, 0},
      // Hexadecimal: up to the type's width, read as two's complement.
      {"$FF", true, 255, true, 255},
      {"0x7fffffff", true, i32max, true, i32max},
      {"0X10", true, 16, true, 16},
      {"-$10", true, -16, true, -16},
      {"$FFFFFFFF", true, -1, true, 4294967295LL},
      {"$80000000", true, i32min, true, 2147483648LL},
      {"$100000000", false, 0, true, 4294967296LL},
      {"$0000000000000000001", true, 1, true, 1},
      {"$FFFFFFFFFFFFFFFF", false, 0, true, -1},
      {"$8000000000000000", false, 0, true, i64min},
      {"$10000000000000000", false, 0, false, 0},
      // Refused.
      {"", false, 0, false, 0},
      {" ", false, 0, false, 0},
      {"-", false, 0, false, 0},
      {"$", false, 0, false, 0},
      {"0x", false, 0, false, 0},
      {"-$", false, 0, false, 0},
      {"$G", false, 0, false, 0},
      {"x10", false, 0, false, 0},
      {"$-10", false, 0, false, 0},
      {"- 5", false, 0, false, 0},
      {"4 2", false, 0, false, 0},
      {"42a", false, 0, false, 0},
      {"1e3", false, 0, false, 0},
      {"1.0", false, 0, false, 0},
      {"++1", false, 0, false, 0},
      {"\xB9", false, 0, false, 0},
  };
  for (const Case& c : cases) {
    // No row expects -99, so a call that reports success without storing a value is caught.
    std::int32_t v32 = -99;
    std::int64_t v64 = -99;
    EXPECT_EQ(TryStrToInt(c.text, v32), c.ok32) << "'" << c.text << "'";
    EXPECT_EQ(TryStrToInt64(c.text, v64), c.ok64) << "'" << c.text << "'";
    if (c.ok32) {
      EXPECT_EQ(v32, c.v32) << "'" << c.text << "'";
      EXPECT_EQ(StrToInt(c.text), c.v32);
      // No row has the value 7, so getting 7 here would mean that the fallback was used for a
      // valid text.
      EXPECT_EQ(StrToIntDef(c.text, 7), c.v32);
    } else {
      EXPECT_THROW(StrToInt(c.text), EConvertError) << "'" << c.text << "'";
      // The fallback also replaces the exception when the text is a valid number that is too large
      // for 32 bits.
      EXPECT_EQ(StrToIntDef(c.text, 7), 7);
    }
    if (c.ok64) {
      EXPECT_EQ(v64, c.v64) << "'" << c.text << "'";
      EXPECT_EQ(StrToInt64(c.text), c.v64);
    } else {
      // Checked apart from the 32-bit result, since "2147483648" must throw there and succeed
      // here.
      EXPECT_THROW(StrToInt64(c.text), EConvertError) << "'" << c.text << "'";
    }
  }
}

TEST(StrToInt, ErrorTextQuotesTheTextAsPassed) {
  // The leading blank is skipped when parsing, yet it appears in the message. Both widths share
  // the same wording.
  const std::string expected = "' 12x' ist kein g\xFC" "ltiger Integerwert";
  // The unary plus turns each lambda into a plain function pointer. Two lambdas have different
  // types and could not share a braced list, and the cast to 64 bits makes the return types equal
  // too.
  for (auto parse : {+[](std::string_view s) { return static_cast<std::int64_t>(StrToInt(s)); },
                     +[](std::string_view s) { return StrToInt64(s); }}) {
    try {
      parse(" 12x");
      ADD_FAILURE() << "no exception";
    } catch (const EConvertError& e) {
      EXPECT_EQ(e.Message(), expected);
    }
  }
}

}  // namespace
}  // namespace rtl

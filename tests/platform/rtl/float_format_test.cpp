// Tests of FloatToDecimal, FloatToStr, FloatToStrF and FormatFloat: tables of
// value, settings and expected text. Separators are always set explicitly so
// the results never depend on the machine's locale.
#include "rtl/float_format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "rtl/exceptions.h"

namespace rtl {
namespace {

// Tests the number formatting from the digits upwards: first the decimal expansion by itself, then
// the general, fixed, exponent and currency texts, and last the format strings and four-decimal
// amounts. The tests walk tables of rows, build the settings through the helper below and compare
// whole strings. Many rows sit on a boundary where rounding changes the digit count, the sign or
// the choice of notation. The two constants supply the values that have no digits at all.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Fields not set here keep their defaults. The currency rows that expect "$" without naming it
// rely on that, so a changed default shows up as a failure there.
FormatSettings Settings(char decimal, char thousand = ',') {
  FormatSettings fs;
  fs.DecimalSeparator = decimal;
  fs.ThousandSeparator = thousand;
  return fs;
}

// The value reads as 0.Digits times ten to the Exponent: 2.675 gives "267" with exponent 1, and
// 0.001 gives "1" with exponent -2. Rounding starts from 18 significant digits, so 2.675, held as
// 2.67499999999999982, goes down to 2.67, while 1234.5 is an exact half and goes up to 1235.
// Trailing zeros are dropped, which is why 9.96 at two digits becomes "1" with exponent 2, that is
// 10. Zero has no digits and exponent 0.
TEST(FloatToDecimal, RoundsHalfAwayOnTheEighteenDigitExpansion) {
  struct Case {
    double value;
    int precision;
    bool negative;
    int exponent;
    const char* digits;
  };
  const Case cases[] = {
      {2.675, 18, false, 1, "267499999999999982"},
      {2.675, 3, false, 1, "267"},                 // the binary tail decides, not "2.675"
      {-1234.5, 4, true, 4, "1235"},               // half away from zero
      {9.96, 2, false, 2, "1"},                    // carry through every digit
      {0.5, 1, false, 0, "5"},
      {0.001, 15, false, -2, "1"},
      {0.0, 5, false, 0, ""},
      {0.1, 0, false, 0, "1"},                     // precision below 1 clamps to 1
      {0.1, 30, false, 0, "100000000000000006"},   // above 18 clamps to 18
      {std::numeric_limits<double>::denorm_min(), 3, false, -323, "494"},
      {std::numeric_limits<double>::max(), 15, false, 309, "179769313486232"},
  };
  for (const Case& c : cases) {
    const FloatDecimal d = FloatToDecimal(c.value, c.precision);
    // Names the row in the output of the three checks below, which would otherwise show bare
    // fields.
    SCOPED_TRACE(testing::Message() << c.value << " precision " << c.precision);
    EXPECT_EQ(d.Negative, c.negative);
    EXPECT_EQ(d.Exponent, c.exponent);
    EXPECT_EQ(d.Digits, c.digits);
  }
}

// The notation is chosen after rounding to 15 digits: 999999999999999.9 first becomes
// 1000000000000000, which has 16 integer digits, and so prints as 1E15. Fixed notation covers
// magnitudes from 0.00001 up to 15 integer digits. Negative zero loses its sign, and the exponent
// carries no plus and no padding. NaN and the infinities print as words whatever the separators
// are.
TEST(FloatToStr, GeneralFormatWithFifteenDigits) {
  struct Case {
    double value;
    char decimal;
    const char* expected;
  };
  const Case cases[] = {
      {1e20, '.', "1E20"},
      {1.5e-7, ',', "1,5E-7"},
      {0.001, ',', "0,001"},
      {1.5, ',', "1,5"},
      {20, ',', "20"},
      {0.0, '.', "0"},
      {-0.0, '.', "0"},
      {-1.5, '.', "-1.5"},
      {-1e-10, ',', "-1E-10"},
      // Largest fixed-point integer part: 15 digits.
      {999999999999999.0, '.', "999999999999999"},
      {1e15, '.', "1E15"},
      {1e16, '.', "1E16"},
      {1234567890123456.0, ',', "1,23456789012346E15"},
      {999999999999999.9, '.', "1E15"},  // rounding moves it across the boundary
      // Smallest fixed-point magnitude: 0.00001.
      {0.00001, '.', "0.00001"},
      {0.000012345, '.', "0.000012345"},
      {0.0000099999, '.', "9.9999E-6"},
      {1e-6, '.', "1E-6"},
      // Fifteen significant digits hide the binary tail.
      {0.1 + 0.2, '.', "0.3"},
      {1.0 / 3.0, '.', "0.333333333333333"},
      {-2.0 / 3.0, ',', "-0,666666666666667"},
      {0.9999999999999999, '.', "1"},
      {123.456, '.', "123.456"},
      {std::numeric_limits<double>::max(), '.', "1.79769313486232E308"},
      {std::numeric_limits<double>::denorm_min(), '.', "4.94065645841247E-324"},
      {kNaN, '.', "NAN"},
      {kInf, '.', "INF"},
      {-kInf, '.', "-INF"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FloatToStr(c.value, Settings(c.decimal)), c.expected) << c.value;
  }
}

TEST(FloatToStrF, EachFormat) {
  using F = TFloatFormat;
  struct Case {
    double value;
    // The meaning of digits depends on the format: decimal places for fixed, number and currency,
    // but the least number of exponent digits for exponent and general.
    F format;
    int precision;
    int digits;
    char decimal;
    char thousand;
    std::string expected;
  };
  // Precision is applied before the decimal places: 1234.5678 at precision 4 becomes 1235, and the
  // two places are then filled with zeros. In ffExponent precision counts all digits shown, so 1.5
  // at 4 gives 1.500E+00. In ffGeneral it also limits the integer part: 123.456 at 4 fits as
  // 123.5, while 123456 needs six places and turns into 1.235E5. A zero character as thousand
  // separator switches grouping off.
  const Case cases[] = {
      {2.675, F::ffFixed, 15, 2, '.', ',', "2.67"},
      {2.5, F::ffFixed, 15, 0, '.', ',', "3"},
      {-2.5, F::ffFixed, 15, 0, '.', ',', "-3"},
      {-0.001, F::ffFixed, 15, 2, '.', ',', "0.00"},  // rounds to zero: no sign
      {1234.5678, F::ffFixed, 6, 2, '.', ',', "1234.57"},
      {1234.5678, F::ffFixed, 4, 2, '.', ',', "1235.00"},  // precision limits digits
      {1.5, F::ffFixed, 15, -3, ',', '.', "2"},             // digits below 0 clamp to 0
      // 1e300 is 1.00000000000000005...e300: its 18th digit shows at precision 18.
      {1e300, F::ffFixed, 15, 2, '.', ',', "1" + std::string(300, '0') + ".00"},
      {1e300, F::ffFixed, 18, 2, '.', ',', "100000000000000005" + std::string(283, '0') + ".00"},
      {1234567.891, F::ffNumber, 15, 2, '.', ',', "1,234,567.89"},
      {1234567.891, F::ffNumber, 15, 2, '.', '\0', "1234567.89"},
      {-1234567.891, F::ffNumber, 15, 2, ',', '.', "-1.234.567,89"},
      {1e20, F::ffNumber, 15, 0, '.', ',', "100,000,000,000,000,000,000"},
      {999.5, F::ffNumber, 18, 0, '.', ',', "1,000"},
      {1234.5, F::ffCurrency, 18, 2, '.', ',', "$1,234.50"},
      {1.5, F::ffExponent, 4, 2, '.', ',', "1.500E+00"},
      {-1.5e-7, F::ffExponent, 3, 2, ',', '.', "-1,50E-07"},
      {12345, F::ffExponent, 1, 0, '.', ',', "1E+4"},
      {9.99, F::ffExponent, 2, 9, '.', ',', "1.0E+0001"},  // exponent digits clamp to 4
      {0.0, F::ffExponent, 3, 2, '.', ',', "0.00E+00"},
      {1e20, F::ffGeneral, 15, 0, '.', ',', "1E20"},
      {1.5e-7, F::ffGeneral, 15, 3, '.', ',', "1.5E-007"},
      {123.456, F::ffGeneral, 4, 0, '.', ',', "123.5"},
      {123456, F::ffGeneral, 4, 0, '.', ',', "1.235E5"},
      {kNaN, F::ffFixed, 15, 2, '.', ',', "NAN"},
      {-kInf, F::ffNumber, 15, 2, '.', ',', "-INF"},
      {kInf, F::ffExponent, 15, 2, '.', ',', "INF"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FloatToStrF(c.value, c.format, c.precision, c.digits, Settings(c.decimal, c.thousand)),
              c.expected)
        << c.value << " format " << static_cast<int>(c.format);
  }
}

// A "0" forces a digit and a "#" shows one only if it is significant, so 0.5 under "#.##" gives
// ".5" and zero under "#" gives nothing. Surplus integer digits come out at the first placeholder,
// and literals keep their place counted from the right: 12345 under "0-00" gives "123-45". A comma
// anywhere among the placeholders turns on grouping by threes, as "0,0" shows.
TEST(FormatFloat, FormatTexts) {
  struct Case {
    const char* format;
    double value;
    char decimal;
    char thousand;
    std::string expected;
  };
  // Sections apply to positive, negative and zero values in that order, and the rounded value
  // counts: 0.001 under "0.00" rounds to zero and takes the third section, or the first when there
  // is no third. A negative section supplies its own sign, so "(0.00)" prints no minus. In an
  // exponent format the integer placeholders set the scaling: 12345 under "00.00E+00" becomes
  // 12.35E+03. "E-" shows a sign for negative exponents only.
  const Case cases[] = {
      {"0.00", 2.675, '.', ',', "2.67"},
      {"0", 2.5, '.', ',', "3"},
      {"0", -2.5, '.', ',', "-3"},
      {"0", -0.4, '.', ',', "0"},  // rounds to zero: zero text, no sign
      {"0", -0.6, '.', ',', "-1"},
      {"#", 0, '.', ',', ""},
      {"000", 7, '.', ',', "007"},
      {"#.##", 0.5, '.', ',', ".5"},
      {"0.##", 1, '.', ',', "1"},
      {"0.0#", 1.234, ',', '.', "1,23"},
      {"0.0#", 1.2, '.', ',', "1.2"},
      {".00", 1.5, '.', ',', "1.50"},
      {"0-00", 12345, '.', ',', "123-45"},
      // Grouping, with the separator from the settings or none.
      {"#,##0.00", 1234567.891, '.', ',', "1,234,567.89"},
      {"#,##0.00", 1234567.891, '.', '\0', "1234567.89"},
      {"#,##0.00", 1234567.891, ',', '.', "1.234.567,89"},
      {"#,##0", 123, '.', ',', "123"},
      {"#,##0", 0, '.', ',', "0"},
      {"#,##0", -1234, '.', ',', "-1,234"},
      {"0,0", 1234567, '.', ',', "1,234,567"},
      // Sections.
      {"0.00;(0.00);'null'", -1.5, '.', ',', "(1.50)"},
      {"0.00;(0.00);'null'", 1.5, '.', ',', "1.50"},
      {"0.00;(0.00);'null'", 0.001, '.', ',', "null"},
      {"0.00;(0.00);'null'", -0.001, '.', ',', "null"},
      {"0.00;(0.00);'null'", 0, '.', ',', "null"},
      {"0.00;(0.00)", -0.001, '.', ',', "0.00"},
      {"0;;'zero'", -3, '.', ',', "-3"},  // empty negative section: positive one with "-"
      {"0;-0;0;extra", -3, '.', ',', "-3"},
      {"", 1.5, ',', '.', "1,5"},
      {";;", -1.5, '.', ',', "-1.5"},
      // Exponents.
      {"0.000E+00", 12345, '.', ',', "1.235E+04"},
      {"0.000E+00", -12345, ',', '.', "-1,235E+04"},
      {"00.00E+00", 12345, '.', ',', "12.35E+03"},
      {"0.0E-0", 0.000123, '.', ',', "1.2E-4"},
      {"0.0e-0", 12300, '.', ',', "1.2e4"},
      {"0.00e+00", 0, '.', ',', "0.00e+00"},
      {"0.##E+0", 1.5, '.', ',', "1.5E+0"},
      {"E+00", 5, '.', ',', "5E+00"},
      // Literal and quoted text.
      {"\"Wert: \"0", 5, '.', ',', "Wert: 5"},
      {"'Wert: '0", -5, '.', ',', "-Wert: 5"},
      {"0 'kg'", 5, '.', ',', "5 kg"},
      {"0 '0.0#;E+0'", 5, '.', ',', "5 0.0#;E+0"},
      {"'abc'", 5, '.', ',', "abc"},
      {"0 \xB0" "C", 21, '.', ',', "21 \xB0" "C"},
      // Places beyond the 18th significant digit are zeros.
      {"0.0000000000000000000000", 0.1, '.', ',', "0.1000000000000000060000"},
      {"0.00", 1e300, '.', ',', "100000000000000005" + std::string(283, '0') + ".00"},
      {"0", 0x1p100, '.', ',', "1267650600228229400000000000000"},  // exact 2^100, 31 digits
      {"0.00", kNaN, '.', ',', "NAN"},
      {"0.00", kInf, '.', ',', "INF"},
      {"0.00", -kInf, '.', ',', "-INF"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FormatFloat(c.format, c.value, Settings(c.decimal, c.thousand)), c.expected)
        << "format \"" << c.format << "\" value " << c.value;
  }
}

// Pins down the text for formats that break the rules, none of which raises an exception. An open
// quote runs to the end of the format, and sections after the third are ignored. An "E" without a
// sign after it is plain text, but "E+" without zeros still counts as an exponent, so 12 under
// "0E+" gives "1E+1". Empty sections such as ";" fall back to the general format, whereas "," has
// no placeholder and gives an empty text.
TEST(FormatFloat, MalformedFormatsStillGiveText) {
  struct Case {
    // Held with its length, so the row with a zero byte in the middle keeps all three characters;
    // a plain C string would end after the first.
    std::string format;
    double value;
    std::string expected;
  };
  const Case cases[] = {
      {"'unclosed", 5, "unclosed"},
      {"0\"unclosed 0", 5, "5unclosed 0"},
      {"0;1;2;3;4", -5, "1"},
      {"E", 5, "E"},
      {"0E", 5, "5E"},
      {"0E+", 12, "1E+1"},
      {"0.0E-", 0.5, "5.0E-1"},
      {std::string(40, '0'), 5, std::string(39, '0') + "5"},
      {"0." + std::string(40, '0'), 0.5, "0.5" + std::string(39, '0')},
      {"#,", 1234, "1,234"},
      {",", 5, ""},
      {".", 5, "5"},
      {";", 5, "5"},
      {";;;", 0, "0"},
      {"0'", 5, "5"},
      {"\"", 5, ""},
      {std::string("0\0x", 3), 5, std::string("5\0x", 3)},
      {"\xFF\x80 0", 5, "\xFF\x80 5"},
      {"0E+0000000000", 5, "5E+0000000000"},
      {"0.0E+0E+0", 15, "1.5E+1E+"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FormatFloat(c.format, c.value, Settings('.')), c.expected) << "format \"" << c.format << "\"";
  }
}

// Every placement of the symbol and sign, with the settings of a German
// (symbol after, with space, 8) and a US (symbol before, parentheses, 0) system.
TEST(FloatToStrF, CurrencyLayouts) {
  struct Case {
    double value;
    // Used for values that are not negative after rounding; negFormat takes over for the others.
    // That is why -0.001 at two places comes out as "$0.00" without parentheses.
    int currencyFormat;
    int negFormat;
    std::string expected;
  };
  const Case cases[] = {
      {1234.5, 0, 0, "$1,234.50"},    {1234.5, 1, 0, "1,234.50$"},   {1234.5, 2, 0, "$ 1,234.50"},
      {1234.5, 3, 0, "1,234.50 $"},   {-1234.5, 0, 0, "($1,234.50)"}, {-1.5, 0, 1, "-$1.50"},
      {-1.5, 0, 2, "$-1.50"},         {-1.5, 0, 3, "$1.50-"},         {-1.5, 0, 4, "(1.50$)"},
      {-1.5, 0, 5, "-1.50$"},         {-1.5, 0, 6, "1.50-$"},         {-1.5, 0, 7, "1.50$-"},
      {-1.5, 0, 8, "-1.50 $"},        {-1.5, 0, 9, "-$ 1.50"},        {-1.5, 0, 10, "1.50 $-"},
      {-1.5, 0, 11, "$ 1.50-"},       {-1.5, 0, 12, "$ -1.50"},       {-1.5, 0, 13, "1.50- $"},
      {-1.5, 0, 14, "($ 1.50)"},      {-1.5, 0, 15, "(1.50 $)"},
      {-0.001, 0, 0, "$0.00"},  // rounds to zero: the positive layout
  };
  for (const Case& c : cases) {
    // Made anew for each row so that no layout carries over to the next.
    FormatSettings fs = Settings('.');
    fs.CurrencyFormat = c.currencyFormat;
    fs.NegCurrFormat = c.negFormat;
    EXPECT_EQ(FloatToStrF(c.value, TFloatFormat::ffCurrency, 15, 2, fs), c.expected)
        << c.value << " formats " << c.currencyFormat << "/" << c.negFormat;
  }
  // Checks separators, symbol and layout together. The symbol is the single Windows-1252 byte for
  // the euro sign, not its UTF-8 form. As the value is negative, layout 8 decides and
  // CurrencyFormat has no influence on the result.
  FormatSettings german = Settings(',', '.');
  german.CurrencyString = "\x80";
  german.CurrencyFormat = 3;
  german.NegCurrFormat = 8;
  EXPECT_EQ(FloatToStrF(-1234567.891, TFloatFormat::ffCurrency, 15, 2, german), "-1.234.567,89 \x80");
}

TEST(CurrToStr, FourDecimalsInPlainDigits) {
  struct Case {
    double value;
    std::string expected;
  };
  const Case cases[] = {
      {0, "0"},
      {1.5, "1.5"},
      {-0.0001, "-0.0001"},
      {1.23456, "1.2346"},
      {0.1, "0.1"},          // no binary tail
      {123456789012.5, "123456789012.5"},
  };
  for (const Case& c : cases) EXPECT_EQ(CurrToStr(c.value, Settings('.')), c.expected) << c.value;
  // The decimal separator still comes from the settings.
  EXPECT_EQ(CurrToStr(-2.25, Settings(',')), "-2,25");
  // A magnitude of 1e15 is out of range on both sides. NaN compares false with any bound, so it
  // needs a row of its own besides the large values.
  for (double bad : {1e15, -1e15, kNaN, kInf}) EXPECT_THROW(CurrToStr(bad, Settings('.')), EInvalidOp) << bad;
}

}  // namespace
}  // namespace rtl

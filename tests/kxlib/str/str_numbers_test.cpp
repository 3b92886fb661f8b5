// Number readers and writers. Each test sets the process decimal separator
// it depends on; the fixture starts from "." so a test that forgets fails
// the same way everywhere.
#include "kxlib/str/str_numbers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "kxlib/base/kx_state.h"
#include "kxlib/support/number_reader_properties.h"
#include "rtl/exceptions.h"
#include "rtl/rtl_state.h"

namespace {

// Tests the conversions between numbers and text: lenient and strict readers, hexadecimal and bit
// helpers, fixed and exponent writers, and display masks. Most tests walk a table of inputs and
// exact results, while a final one feeds fixed and random byte strings to a shared property
// checker. Many of the functions read the decimal separator from process-wide settings, so the
// fixture resets these around each test and a test sets the separator before calling them. Extreme
// ints, infinities and NaN appear among the inputs to pin down the limits.
constexpr int kIntMin = std::numeric_limits<int>::min();
constexpr int kIntMax = std::numeric_limits<int>::max();
const double kNotANumber = std::numeric_limits<double>::quiet_NaN();
const double kInfinity = std::numeric_limits<double>::infinity();

class StrNumbers : public ::testing::Test {
 protected:
  void SetUp() override {
    rtl::ResetState();
    kx::ResetState();
    SetDecimalSeparator('.');
  }
  void TearDown() override {
    rtl::ResetState();
    kx::ResetState();
  }
  // Sets the thousand separator along with the decimal one so that the two never coincide: a comma
  // as decimal separator gets a point for thousands, anything else gets a comma.
  static void SetDecimalSeparator(char c) {
    rtl::GlobalFormatSettings().DecimalSeparator = c;
    rtl::GlobalFormatSettings().ThousandSeparator = c == ',' ? '.' : ',';
  }
};

TEST_F(StrNumbers, ZahlAusReadsTheLeadingInteger) {
  struct Case {
    std::string text;
    int expected;
  };
  // Text after the number is ignored when it is a unit, but a following comma or point makes the
  // result 0, so "12,5" is not read as 12. Numbers outside the int range also give 0. The literal
  // "\x01" "42" is split because the hex escape would otherwise take in the digits.
  const Case cases[] = {
      {" 12 V", 12}, {"-7mA", -7},  {"+5", 5},  {"12,5", 0}, {"1.000", 0},
      {"", 0},       {"V", 0},      {"99999999999", 0},      {"-2147483648", kIntMin},
      {"2147483647x", kIntMax},     {"2147483648", 0},       {"--5", 0}, {"-", 0},
      {"\x01" "42\xB0" "C", 42},
  };
  for (const Case& c : cases) EXPECT_EQ(kx::ZahlAus(c.text), c.expected) << '"' << c.text << '"';
}

TEST_F(StrNumbers, Str2floatCleansTheText) {
  struct Case {
    std::string text;
    double expected;
  };
  // Letters and blanks are dropped before conversion, wherever they stand: "1ab2" becomes 12, and
  // "1e3" becomes 13 rather than 1000.
  const Case cases[] = {
      {"12,5", 12.5}, {"12.5", 12.5}, {"+3", 3},   {"12.5 mA", 12.5}, {"1ab2", 12},
      {"", 0},        {"-0,25", -0.25}, {",5", 0.5}, {"7.", 7},       {"1e3", 13},
  };
  // Comma and point both count as decimal separator in the input whichever one is set, so the
  // whole table must hold under both settings.
  for (char separator : {'.', ','}) {
    SetDecimalSeparator(separator);
    for (const Case& c : cases) {
      EXPECT_DOUBLE_EQ(kx::Str2float(c.text), c.expected) << '"' << c.text << "\" sep " << separator;
    }
  }
}

TEST_F(StrNumbers, Str2floatNamesTheCleanedTextInItsError) {
  struct Case {
    std::string text;
    char separator;
    std::string cleaned;
  };
  // Expected messages show the text after cleaning, with its separators changed to the current
  // one: "1.2.3" appears as "1,2,3" under a comma. Blanks alone raise an error, although an
  // entirely empty text gives 0. The 1 with 400 zeros is well formed but exceeds the range of a
  // double.
  const Case cases[] = {
      {"abc", '.', ""},         {"1.2.3", '.', "1.2.3"}, {"1.2.3", ',', "1,2,3"},
      {"5 -", '.', "5-"},       {"-", ',', "-"},         {"  ", '.', ""},
      {"1,5.0 V", ',', "1,5,0"}, {"--1", '.', "--1"},
      {"1" + std::string(400, '0'), '.', "1" + std::string(400, '0')},
  };
  for (const Case& c : cases) {
    SetDecimalSeparator(c.separator);
    try {
      kx::Str2float(c.text);
      ADD_FAILURE() << "no error for \"" << c.text << '"';
    } catch (const rtl::EConvertError& e) {
      EXPECT_EQ(e.Message(), "'" + c.cleaned + "' ist kein g\xFC" "ltiger Gleitkommawert");
    }
  }
}

TEST_F(StrNumbers, StrtodoubleNeverFails) {
  struct Case {
    std::string text;
    double expected;
  };
  // Where Str2float raises, this reader returns 0, for malformed text as well as for a number too
  // large for a double. A caller therefore cannot tell a real zero from a failure.
  const Case cases[] = {
      {"1,5", 1.5},   {"-3a", -3},    {"x", 0},      {"", 0},    {"+2.5", 2.5}, {"1.2.3", 0},
      {"5-", 0},      {"+", 0},       {"-", 0},      {".", 0},   {".5", 0.5},   {"1 000,5", 1000.5},
      {"1" + std::string(400, '0'), 0}, {"0." + std::string(400, '0') + "1", 0},
  };
  SetDecimalSeparator(',');
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(kx::strtodouble(c.text), c.expected) << '"' << c.text << '"';
}

TEST_F(StrNumbers, IsnumericAndIstnum) {
  struct Case {
    std::string text;
    bool numeric;
    bool num;
  };
  // Istnum rejects the point in "1.5", which isnumeric accepts. A true result does not promise a
  // readable number: both accept "+", which strtodouble turns into 0.
  const Case cases[] = {
      {"1.5", true, false}, {"", false, false},   {"1 5", false, false},
      {" -1,5 ", true, true}, {"   ", false, false}, {"12a", false, false}, {"+", true, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(kx::isnumeric(c.text), c.numeric) << '"' << c.text << '"';
    EXPECT_EQ(kx::Istnum(c.text), c.num) << '"' << c.text << '"';
  }
}

TEST_F(StrNumbers, HexReadersWrapAround) {
  struct Case {
    std::string text;
    std::int32_t expected;
  };
  // Characters are not checked, so lower case gives unexpected values. They are taken as if upper
  // case: 'f' is 102, minus 55 is 47, and "ff" becomes 47 * 16 + 47 = 799. Likewise '!' is 33 - 48
  // = -15. Longer texts keep the low 32 bits.
  const Case cases[] = {
      {"FF", 255},       {" 7FFFFFFF ", 2147483647}, {"FFFFFFFF", -1}, {"ff", 799},
      {"", 0},           {"80000000", kIntMin},      {"123456789", 0x23456789},
      {"0", 0},          {"!", -15},
  };
  for (const Case& c : cases) EXPECT_EQ(kx::hextoint(c.text), c.expected) << '"' << c.text << '"';

  struct SmallCase {
    std::string text;
    std::int16_t expected;
  };
  // The same digit rule, cut to 16 bits: "ffff" sums to 205343, and 205343 - 3 * 65536 = 8735.
  const SmallCase smallCases[] = {{"FFFF", -1}, {"10000", 0}, {"7FFF", 32767}, {"ffff", 8735}, {"", 0}};
  for (const SmallCase& c : smallCases) {
    EXPECT_EQ(kx::hextosmallint(c.text), c.expected) << '"' << c.text << '"';
  }
}

TEST_F(StrNumbers, HextoStrAndAsc2tobyte) {
  struct Case {
    std::string text;
    std::string expected;
  };
  // A doubled "$" stands for a single one, and "$" otherwise takes two hex digits, in either case.
  // A missing or invalid digit counts as 0, so "$4" is 0x40, the "@".
  const Case cases[] = {
      {"x$41y", "xAy"}, {"$$41", "$41"}, {"$4", "@"},  {"$", std::string(1, '\0')},
      {"$ff", "\xFF"},  {"$zz", std::string(1, '\0')}, {"$$$41", "$A"}, {"plain", "plain"},
  };
  for (const Case& c : cases) EXPECT_EQ(kx::HextoStr(c.text), c.expected) << '"' << c.text << '"';

  struct ByteCase {
    char c1, c2;
    int expected;
  };
  // The first character is the low half of the byte: '1','F' gives 1 + 15 * 16 = 241. Lower case
  // is not recognised here and counts as 0, so 'f','1' gives 16.
  const ByteCase bytes[] = {{'1', 'F', 241}, {'F', '1', 31}, {'f', '1', 16}, {'\xFF', '\0', 0}};
  for (const ByteCase& c : bytes) EXPECT_EQ(kx::Asc2tobyte(c.c1, c.c2), c.expected);
}

TEST_F(StrNumbers, FlfCountsDecimalPlaces) {
  struct Case {
    std::string text;
    int expected;
  };
  // Counts places only for a step such as 0,01, where a single 1 ends a row of zeros. Other values
  // give 0, and so does a step with more than five places.
  const Case cases[] = {
      {" 0,01 ", 2}, {"0,02", 0},    {"0.1", 1},     {"0,00001", 5}, {"0.0001", 4},
      {"0,000001", 0}, {"", 0},      {"0", 0},       {"0,", 0},      {"1,01", 0}, {"0,010", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(kx::flf(c.text), c.expected) << '"' << c.text << '"';
}

TEST_F(StrNumbers, GetBitAusWord) {
  struct Case {
    double x;
    int n;
    int expected;
  };
  // Bits count from 1 at the lowest: 5.9 is taken as 5, binary 101, so bits 1 and 3 are set and
  // bit 2 is not. Positions above 16 give 0, and 0 or less reads like bit 1. Values that do not
  // fit a 64-bit integer, such as -9.3e18, give 0.
  const Case cases[] = {
      {5.9, 1, 1},   {5.9, 2, 0},     {5.9, 3, 1},    {5.9, 17, 0},   {5.9, 0, 1},
      {5.9, kIntMin, 1}, {-1.5, 16, 1}, {32768, 16, 1}, {65536, 16, 0}, {-2.0, 1, 0},
      {kNotANumber, 1, 0},  {kInfinity, 1, 0},    {-kInfinity, 1, 0},  {1e30, 1, 0},   {-9.3e18, 1, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(kx::Get_Bit_aus_Word(c.x, c.n), c.expected) << c.x << " n=" << c.n;
}

TEST_F(StrNumbers, FixedPointWriters) {
  struct Case {
    double x;
    int n;
    char separator;
    std::string expected;
  };
  // Exact halves round away from zero, but the stored double decides what is a half: 2.675 is held
  // slightly below and becomes 2.67, while 0.005 is held slightly above and becomes 0.01. A
  // negative n counts as 0, and a result that rounds to zero loses its minus sign.
  const Case cases[] = {
      {2.675, 2, '.', "2.67"},   {2.5, 0, '.', "3"},          {-2.5, 0, '.', "-3"},
      {3.14159, 2, '.', "3.14"}, {3.14159, 2, ',', "3,14"},   {1.5, 1, '.', "1.5"},
      {0.5, 0, '.', "1"},        {0.005, 2, '.', "0.01"},     {9.995, 2, '.', "9.99"},
      {999.9996, 3, ',', "1000,000"}, {-0.001, 2, '.', "0.00"}, {0.0, 2, '.', "0.00"},
      {1.5, -3, '.', "2"},       {12, 3, '.', "12.000"},      {1e20, 1, '.', "100000000000000000000.0"},
      {0.1, 20, '.', "0.10000000000000000600"},  // zeros beyond the 18th digit
      {kNotANumber, 2, '.', "NAN"},     {kInfinity, 2, '.', "INF"},       {-kInfinity, 0, '.', "-INF"},
  };
  for (const Case& c : cases) {
    SetDecimalSeparator(c.separator);
    EXPECT_EQ(kx::Real2strNK(c.x, c.n), c.expected) << c.x << " n=" << c.n;
    EXPECT_EQ(kx::Real2str(c.x, 0, c.n), c.expected);
    // The width has no effect in this function: 20 gives the same unpadded text as 0.
    EXPECT_EQ(kx::Real2str(c.x, 20, c.n), c.expected);
    // Switches the process-wide separator to the other character first, so the check passes only
    // if Realtostr uses its own argument.
    SetDecimalSeparator(c.separator == '.' ? ',' : '.');
    EXPECT_EQ(kx::Realtostr(c.x, c.n, c.separator), c.expected);
  }
  EXPECT_EQ(kx::Realtostr(3.14159, 2, '#'), "3#14");
  EXPECT_EQ(kx::Realtostr(1.0, 5000, '.'), "1." + std::string(5000, '0'));
}

TEST_F(StrNumbers, DOUBLEtostringFixedAndExponentForms) {
  struct Case {
    double x;
    int w;
    int d;
    std::string expected;
  };
  // A positive w is a minimum width, padded on the left and exceeded when the number needs more.
  // With w = 0 the exponent form is used and d is ignored: 14 decimals, a leading blank or minus,
  // and four exponent digits. NAN and INF are padded in the fixed form only.
  const Case cases[] = {
      {3.14159, 8, 2, "    3.14"},
      {3.14159, 2, 2, "3.14"},
      {3.14159, -8, 2, "3.14"},
      {-2.5, 5, 0, "   -3"},
      {kNotANumber, 5, 2, "  NAN"},
      {1.5, 0, 0, " 1.50000000000000E+0000"},
      {1.5, 0, 7, " 1.50000000000000E+0000"},
      {0.0, 0, 0, " 0.00000000000000E+0000"},
      {-1234.5, 0, 0, "-1.23450000000000E+0003"},
      {0.00012345, 0, 0, " 1.23450000000000E-0004"},
      {2.0 / 3.0, 0, 0, " 6.66666666666667E-0001"},
      {1e300, 0, 0, " 1.00000000000000E+0300"},
      {5e-324, 0, 0, " 4.94065645841247E-0324"},
      {kNotANumber, 0, 0, "NAN"},
      {-kInfinity, 0, 0, "-INF"},
  };
  // The expected texts all contain a point, so setting a comma here shows that this writer ignores
  // the process-wide separator.
  SetDecimalSeparator(',');
  for (const Case& c : cases) {
    EXPECT_EQ(kx::DOUBLEtostring(c.x, c.w, c.d), c.expected) << c.x << " w=" << c.w << " d=" << c.d;
  }
  EXPECT_EQ(kx::DOUBLEtostring(1.0, 5000, 0), std::string(4999, ' ') + "1");
}

TEST_F(StrNumbers, LONGINTtostringKeepsKDigits) {
  struct Case {
    std::int32_t v;
    int k;
    int b;
    std::string expected;
  };
  // The sign is dropped and the last k digits are kept: 4660 is 1234 in hexadecimal, so k = 2
  // leaves "34". The lowest int is the delicate case, as its magnitude does not fit an int. In
  // base 1 each remainder is 0, hence "000".
  const Case cases[] = {
      {255, 4, 16, "00FF"},     {-255, 4, 16, "00FF"},  {10, 3, 2, "010"},
      {4660, 2, 16, "34"},      {kIntMin, 8, 16, "80000000"}, {kIntMax, 10, 10, "2147483647"},
      {7, 3, 1, "000"},         {5, 0, 10, ""},         {5, kIntMin, 10, ""},
      {-1, 2, 8, "01"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(kx::LONGINTtostring(c.v, c.k, c.b), c.expected) << c.v << " k=" << c.k << " b=" << c.b;
  }
  EXPECT_EQ(kx::LONGINTtostring(1, 5000, 2), std::string(4999, '0') + "1");

  struct ErrorCase {
    int b;
    bool divByZero;
    std::string message;
  };
  const ErrorCase errors[] = {
      {0, true, "Division durch Null"},
      {17, false, "'17' ist kein g\xFC" "ltiger Integerwert"},
      {-2, false, "'-2' ist kein g\xFC" "ltiger Integerwert"},
      {kIntMin, false, "'-2147483648' ist kein g\xFC" "ltiger Integerwert"},
  };
  for (const ErrorCase& c : errors) {
    // The two handlers tell the error types apart: base 0 must raise the division error, the other
    // bad bases the conversion error. The flag in the row catches the right message arriving with
    // the wrong type.
    try {
      kx::LONGINTtostring(255, 4, c.b);
      ADD_FAILURE() << "no error for base " << c.b;
    } catch (const rtl::EDivByZero& e) {
      EXPECT_TRUE(c.divByZero);
      EXPECT_EQ(e.Message(), c.message);
    } catch (const rtl::EConvertError& e) {
      EXPECT_FALSE(c.divByZero);
      EXPECT_EQ(e.Message(), c.message);
    }
  }
}

TEST_F(StrNumbers, BitPatterns) {
  // The two functions write in opposite order: tobit16 puts the lowest bit first, tobit64 the
  // highest.
  EXPECT_EQ(kx::tobit16(1), "1" + std::string(15, '0'));
  EXPECT_EQ(kx::tobit16(0x8000), std::string(15, '0') + "1");
  EXPECT_EQ(kx::tobit64(1), std::string(63, '0') + "1");
  EXPECT_EQ(kx::tobit64(-1), std::string(64, '1'));
  EXPECT_EQ(kx::tobit64(std::numeric_limits<std::int64_t>::min()), "1" + std::string(63, '0'));
}

TEST_F(StrNumbers, PaddedIntegerAndMasks) {
  struct PadCase {
    int v;
    int n;
    std::string expected;
  };
  // Zeros go in front of the finished decimal text, minus sign included, so -5 becomes "0-5". Text
  // that is too long keeps its first n characters, giving "123" for 1234, where LONGINTtostring
  // would keep the last ones.
  const PadCase pads[] = {
      {7, 3, "007"}, {1234, 3, "123"}, {-5, 3, "0-5"}, {5, 0, ""}, {5, -1, ""},
      {kIntMin, 12, "0-2147483648"},
  };
  for (const PadCase& c : pads) EXPECT_EQ(kx::Int2Nullstring(c.v, c.n), c.expected) << c.v << " n=" << c.n;
  EXPECT_EQ(kx::Int2Nullstring(1, 5000), std::string(4999, '0') + "1");

  struct MaskCase {
    int n;
    std::string expected;
  };
  // Masks are always ten characters long: more decimals leave fewer "#" signs. n is limited to 0
  // to 5, so the int extremes give the same masks as the limits.
  const MaskCase masks[] = {
      {2, "######0.00"}, {0, "########0."}, {9, "###0.00000"}, {1, "#######0.0"},
      {-5, "########0."}, {kIntMin, "########0."}, {kIntMax, "###0.00000"},
  };
  for (const MaskCase& c : masks) EXPECT_EQ(kx::Maske(c.n), c.expected) << c.n;

  struct ZfCase {
    int w;
    int n;
    std::string expected;
  };
  // The mask has n + 1 decimals and w characters in total: w = 8 and n = 2 give "###0.000". Any n
  // below -1 acts like -1, and a width too small still leaves "0." with its decimals.
  const ZfCase zfs[] = {
      {8, 2, "###0.000"}, {5, -1, "###0."}, {3, -1, "#0."},  {5, -7, "###0."},
      {2, 2, "0.000"},    {kIntMin, 0, "0.0"}, {kIntMin, kIntMin, "0."},
  };
  for (const ZfCase& c : zfs) EXPECT_EQ(kx::zf(c.w, c.n), c.expected) << c.w << ", " << c.n;
  EXPECT_EQ(kx::zf(5000, 0), std::string(4997, '#') + "0.0");
}

// Every reader takes any byte string, only Str2float raises (and only its
// conversion error), and the readers agree where their promises overlap:
// texts made to meet each property's premise, then random number-like ones.
TEST_F(StrNumbers, ReadersKeepTheirPromisesOnAnyBytes) {
  std::string all;
  // The counter is an int because an unsigned char would wrap from 255 to 0 and the loop would
  // never end.
  for (int c = 0; c < 256; ++c) all += static_cast<char>(c);
  std::vector<std::string> texts = {
      all, std::string(3, '\0'), "\xFF\x80$", "$", "-.,+", std::string(5000, '9'),
      "", " -12 ", "+7", "007", "-2147483648", "2147483648", "12,5 V", "1e3", "-0",
      "0,001", "\t0.00001\n", "0,000001", "7FFFFFFF", " 123456789 ", "ff", "FFFF",
      "$41$$x", "$$$", "$4", "1" + std::string(400, '0'), "0." + std::string(400, '0') + "1",
  };
  std::mt19937 random(20240611);
  constexpr std::string_view kAlphabet = "0123456789+-.,$ AFafV\t\x01\xB0";
  for (int i = 0; i < 5000; ++i) {
    // Lengths run from 0 to 11. Texts are drawn from the raw generator, whose sequence the C++
    // standard fixes for a given seed.
    std::string t(random() % 12, ' ');
    for (char& c : t) c = kAlphabet[random() % kAlphabet.size()];
    texts.push_back(std::move(t));
  }
  for (const std::string& t : texts) {
    // An empty result means that no property was broken. PrintToString makes control and high
    // bytes readable in the failure message.
    EXPECT_EQ(kxtest::BrokenNumberReaderProperty(t), "") << testing::PrintToString(t);
  }
}

}  // namespace

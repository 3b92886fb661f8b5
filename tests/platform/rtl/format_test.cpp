// Tests of Format: one table of specifiers with their arguments and texts,
// one of invalid formats and mismatched arguments with the exact error text.
#include "rtl/format.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "rtl/exceptions.h"

namespace rtl {
namespace {

// Runs Format over rows of format string, arguments and expected bytes, then over rows that must
// all end in EConvertError. SettingsWith builds the separators for a row, and Call turns the row's
// argument vector into the braced list that Format takes. Expected texts are compared exactly, so
// padding, rounding and the case of hex digits all count.
FormatSettings SettingsWith(char decimal, char thousand) {
  FormatSettings fs;
  fs.DecimalSeparator = decimal;
  fs.ThousandSeparator = thousand;
  return fs;
}

// Format takes its arguments as an initializer list; the tables hold vectors.
std::string Call(std::string_view format, const std::vector<FormatArg>& a, const FormatSettings& fs) {
  // An initializer list cannot be built from a length known only at run time, so each size has its
  // own call. The default branch reads three elements: a row with a fourth argument would silently
  // lose it.
  switch (a.size()) {
    case 0: return Format(format, {}, fs);
    case 1: return Format(format, {a[0]}, fs);
    case 2: return Format(format, {a[0], a[1]}, fs);
    default: return Format(format, {a[0], a[1], a[2]}, fs);
  }
}

TEST(Format, Specifiers) {
  struct Case {
    const char* format;
    std::vector<FormatArg> args;
    char decimal;
    // A std::string rather than a char pointer, so that the "a\0b" row keeps the byte after its
    // NUL.
    std::string expected;
  };
  const std::int64_t i64min = std::numeric_limits<std::int64_t>::min();
  // An explicit index also moves the position for what follows: "%1:s %0:s %s" prints b, then a,
  // then continues at index 1 with b. A star takes its number from the arguments, so "%*:s" with
  // 1, "a", "b" uses index 1 and prints a. Halves round away from zero (2.5 gives 3), but 2.675
  // gives 2.67 because the stored double lies just below the half.
  const Case cases[] = {
      {"plain \xFC" "ber", {}, '.', "plain \xFC" "ber"},
      {"100%%", {}, '.', "100%"},
      {"%d", {42}, '.', "42"},
      {"%D|%d", {42, -42}, '.', "42|-42"},
      {"%.5d", {-42}, '.', "-00042"},
      {"%5d|%-5d|", {42, 42}, '.', "   42|42   |"},
      {"%d", {i64min}, '.', "-9223372036854775808"},
      {"%u", {-1}, '.', "18446744073709551615"},
      {"%x|%.4x", {255, 255}, '.', "FF|00FF"},
      {"%x", {-1}, '.', "FFFFFFFFFFFFFFFF"},
      {"%s und %s", {"a", "\xE4"}, '.', "a und \xE4"},
      {"%.2s|%5s|%-3s|", {"abcdef", "ab", "x"}, '.', "ab|   ab|x  |"},
      {"%1:s %0:s %s", {"a", "b"}, '.', "b a b"},
      {"%s", {std::string("a\0b", 3)}, '.', std::string("a\0b", 3)},
      {"%f", {1.5}, '.', "1.50"},
      {"%f", {1.5}, ',', "1,50"},
      {"%.3f", {2.0 / 3.0}, '.', "0.667"},
      {"%.0f|%.0f", {2.5, -2.5}, '.', "3|-3"},
      {"%.2f", {2.675}, '.', "2.67"},
      {"%8.3f|", {3.14159}, '.', "   3.142|"},
      {"%e", {1234.5}, '.', "1.23450000000000E+003"},
      {"%.3e", {-1234.5}, ',', "-1,23E+003"},
      {"%g", {1e20}, '.', "1E20"},
      {"%g", {0.1 + 0.2}, ',', "0,3"},
      {"%.3g", {3.14159}, '.', "3.14"},
      {"%n", {1234567.891}, '.', "1,234,567.89"},
      {"%.0n", {1234567.891}, ',', "1.234.568"},
      {"%m", {1234.5}, '.', "$1,234.50"},
      {"%*d", {5, 42}, '.', "   42"},
      {"%-*d|", {4, 7}, '.', "7   |"},
      {"%.*f", {1, 2.25}, '.', "2.3"},
      {"%*.*f", {6, 1, 2.25}, '.', "   2.3"},
      {"%*d", {-3, 7}, '.', "7"},  // negative width: none
      {"%*:s", {1, "a", "b"}, '.', "a"},
  };
  for (const Case& c : cases) {
    // The thousand separator is the opposite of the decimal one, so a ',' row groups with '.', as
    // in "1.234.568".
    EXPECT_EQ(Call(c.format, c.args, SettingsWith(c.decimal, c.decimal == ',' ? '.' : ',')), c.expected)
        << "format \"" << c.format << "\"";
  }
}

// No conversion takes place between kinds: an integer is refused for %f, and the text "1" for %d.
// Too few arguments, cut-off specifiers and excessive widths or precisions take the same path.
TEST(Format, InvalidFormatOrArgument) {
  struct Case {
    std::string format;
    std::vector<FormatArg> args;
  };
  const Case cases[] = {
      {"%d", {1.5}},
      {"%f", {1}},
      {"%s", {1}},
      {"%d", {"1"}},
      {"%d", {}},
      {"%d %d", {1}},
      {"%5:d", {1}},
      {"%*d", {1.5, 1}},
      {"%", {}},
      {"abc %5", {1}},
      {"%-", {1}},
      {"%.", {1.5}},
      {"%q", {1}},
      {"%99999999999999999999d", {1}},
      {"%.100001f", {1.5}},
      {"%*d", {1000000, 1}},
  };
  for (const Case& c : cases) {
    try {
      Call(c.format, c.args, SettingsWith('.', ','));
      // Reached only if Call returned normally. An exception of another type passes the handler
      // below and fails the test as well.
      ADD_FAILURE() << "no exception for \"" << c.format << "\"";
    } catch (const EConvertError& e) {
      // The message quotes the whole format string, not just the specifier that failed.
      EXPECT_EQ(e.Message(), "Format '" + c.format + "' ung\xFC" "ltig oder nicht kompatibel mit Argument");
    }
  }
}

}  // namespace
}  // namespace rtl

// Text forms of setting values (see settings_values.h).
#include "kxlib/settings/settings_values.h"

#include <array>
#include <charconv>
#include <cmath>
#include <random>

#include "kxlib/str/str_numbers.h"
#include "rtl/exceptions.h"
#include "rtl/strutils.h"

namespace kx {

namespace {

struct ColorName {
  std::int32_t value;
  const char* name;
};

// Puts the index below a high byte of 0xFF. Index 5 gives 0xFF000005, which as a signed value is
// -16777211, so system colours are negative and cannot collide with the $00BBGGRR entries.
constexpr std::int32_t SystemColor(std::int32_t index) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(0xFF000000u) |
                                   static_cast<std::uint32_t>(index));
}

// Standard, extra and system colours; values are $00BBGGRR.
constexpr std::array<ColorName, 52> kColors{{
    {0x000000, "clBlack"},
    {0x000080, "clMaroon"},
    {0x008000, "clGreen"},
    {0x008080, "clOlive"},
    {0x800000, "clNavy"},
    {0x800080, "clPurple"},
    {0x808000, "clTeal"},
    {0x808080, "clGray"},
    {0xC0C0C0, "clSilver"},
    {0x0000FF, "clRed"},
    {0x00FF00, "clLime"},
    {0x00FFFF, "clYellow"},
    {0xFF0000, "clBlue"},
    {0xFF00FF, "clFuchsia"},
    {0xFFFF00, "clAqua"},
    {0xFFFFFF, "clWhite"},
    {0xC0DCC0, "clMoneyGreen"},
    {0xF0CAA6, "clSkyBlue"},
    {0xF0FBFF, "clCream"},
    {0xA4A0A0, "clMedGray"},
    {SystemColor(0), "clScrollBar"},
    {SystemColor(1), "clBackground"},
    {SystemColor(2), "clActiveCaption"},
    {SystemColor(3), "clInactiveCaption"},
    {SystemColor(4), "clMenu"},
    {SystemColor(5), "clWindow"},
    {SystemColor(6), "clWindowFrame"},
    {SystemColor(7), "clMenuText"},
    {SystemColor(8), "clWindowText"},
    {SystemColor(9), "clCaptionText"},
    {SystemColor(10), "clActiveBorder"},
    {SystemColor(11), "clInactiveBorder"},
    {SystemColor(12), "clAppWorkSpace"},
    {SystemColor(13), "clHighlight"},
    {SystemColor(14), "clHighlightText"},
    {SystemColor(15), "clBtnFace"},
    {SystemColor(16), "clBtnShadow"},
    {SystemColor(17), "clGrayText"},
    {SystemColor(18), "clBtnText"},
    {SystemColor(19), "clInactiveCaptionText"},
    {SystemColor(20), "clBtnHighlight"},
    {SystemColor(21), "cl3DDkShadow"},
    {SystemColor(22), "cl3DLight"},
    {SystemColor(23), "clInfoText"},
    {SystemColor(24), "clInfoBk"},
    {SystemColor(26), "clHotLight"},
    {SystemColor(27), "clGradientActiveCaption"},
    {SystemColor(28), "clGradientInactiveCaption"},
    {SystemColor(29), "clMenuHighlight"},
    {SystemColor(30), "clMenuBar"},
    {0x1FFFFFFF, "clNone"},
    {0x20000000, "clDefault"},
}};

// -1 marks a character that is no hex digit; callers must test for it before shifting.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

bool IsDigits(std::string_view s) {
  // Empty text counts as no number, which is why ParseIniInteger refuses "", "-" and "+".
  if (s.empty()) return false;
  for (char c : s)
    if (!rtl::IsDigit(c)) return false;
  return true;
}

}  // namespace

std::optional<std::int32_t> ParseIniInteger(std::string_view text) {
  if (!text.empty() && text[0] == '$') {
    const std::string_view digits = text.substr(1);
    // Eight digits fill 32 bits exactly; a ninth would push the first one out unnoticed.
    if (digits.empty() || digits.size() > 8) return std::nullopt;
    std::uint32_t value = 0;
    for (char c : digits) {
      const int h = HexValue(c);
      if (h < 0) return std::nullopt;
      // "$FF" runs 0, 15, 255.
      value = (value << 4) | static_cast<std::uint32_t>(h);
    }
    return static_cast<std::int32_t>(value);
  }
  bool negative = false;
  if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  if (!IsDigits(text)) return std::nullopt;
  std::int64_t value = 0;
  for (char c : text) {
    value = value * 10 + (c - '0');
    // The limit is one above the int32 maximum because the sign comes later: "-2147483648" must
    // pass, and "2147483648" is refused after the sign is applied. Testing at each digit also
    // keeps a long text from overflowing the 64-bit value.
    if (value > 2147483648LL) return std::nullopt;
  }
  if (negative) value = -value;
  if (value > 2147483647LL) return std::nullopt;
  return static_cast<std::int32_t>(value);
}

std::string ColorToString(std::int32_t color) {
  for (const ColorName& c : kColors)
    if (c.value == color) return c.name;
  // 255 is found in the table as "clRed"; 0x123456 is not and becomes "$00123456".
  return "$" + rtl::IntToHex(static_cast<std::uint32_t>(color), 8);
}

std::optional<std::int32_t> StringToColor(std::string_view text) {
  // Names come first; a text that matches none, such as "$000000FF" or "255", is read as an
  // integer.
  for (const ColorName& c : kColors)
    if (rtl::SameText(c.name, text)) return c.value;
  return ParseIniInteger(text);
}

std::optional<std::int32_t> ParseIniColor(std::string_view text) {
  // Empty text is not numeric, so it goes to StringToColor and ends as nullopt.
  bool numeric = !text.empty();
  for (char c : text)
    if (!rtl::IsDigit(c) && c != '+' && c != '-' && c != ',' && c != '.') numeric = false;
  if (!numeric) return StringToColor(text);
  double value = 0;
  try {
    value = Str2float(text);
  } catch (const rtl::Exception&) {
    return std::nullopt;
  }
  if (!std::isfinite(value)) return std::nullopt;
  // In the default rounding mode halves go to the even neighbour, so 2.5 becomes 2. The range test
  // must come before the cast, because casting a double outside int32 is undefined.
  const double rounded = std::nearbyint(value);
  if (rounded < -2147483648.0 || rounded > 2147483647.0) return std::nullopt;
  // The way through the text form gives the same number back: 255 becomes "clRed" and 255 again,
  // -1 becomes "$FFFFFFFF" and -1 again.
  return StringToColor(ColorToString(static_cast<std::int32_t>(rounded)));
}

std::optional<double> ParseIniFloat(std::string_view text) {
  if (text.empty()) return 0.0;
  // General form: [sign] digits [("," | ".") digits] [("E" | "e") [sign] digits],
  // copied with "." as separator for from_chars.
  std::string general;
  std::size_t i = 0;
  const auto takeDigits = [&] {
    const std::size_t from = i;
    while (i < text.size() && rtl::IsDigit(text[i])) general += text[i++];
    return i - from;
  };
  // A leading "+" is accepted but not copied, as from_chars refuses it; a "+" in the exponent is
  // allowed there and is kept. "+1,5E+2" is handed on as "1.5e+2" and gives 150.
  if (text[i] == '-') general += text[i];
  if (text[i] == '-' || text[i] == '+') ++i;
  // Digits on both sides of the separator count together, so ",5" and "5," are numbers but ","
  // alone is not.
  std::size_t mantissaDigits = takeDigits();
  if (i < text.size() && (text[i] == ',' || text[i] == '.')) {
    general += '.';
    ++i;
    mantissaDigits += takeDigits();
  }
  bool generalForm = mantissaDigits > 0;
  if (generalForm && i < text.size() && (text[i] == 'E' || text[i] == 'e')) {
    general += 'e';
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) general += text[i++];
    generalForm = takeDigits() > 0;
  }
  // The general form must use up the whole text; anything left over, such as a unit or a blank,
  // leaves the decision to Str2float.
  if (generalForm && i == text.size()) {
    double value = 0;
    const char* end = general.data() + general.size();
    const auto result = std::from_chars(general.data(), end, value);
    // A value out of range for double is an error here too, and the original text then goes to
    // Str2float.
    if (result.ec == std::errc() && result.ptr == end) return value;
  }
  try {
    return Str2float(text);
  } catch (const rtl::Exception&) {
    return std::nullopt;
  }
}

std::string EncodeIniPassword(std::string_view text) {
  // "A" (0x41) becomes a filler followed by "41". The filler is drawn anew for each byte, so
  // coding one text twice usually gives different results; compare decoded texts, not coded ones.
  std::random_device device;
  std::uniform_int_distribution<int> filler(33, 126);
  std::string coded;
  coded.reserve(text.size() * 3);
  for (char c : text) {
    // Without the unsigned step, a byte above 127 could be negative and index HexStr out of range.
    const auto byte = static_cast<unsigned char>(c);
    coded += static_cast<char>(filler(device));
    coded += HexStr[byte >> 4];
    coded += HexStr[byte & 0x0F];
  }
  return coded;
}

std::string DecodeIniPassword(std::string_view coded) {
  std::string text;
  for (std::size_t i = 0; i < coded.size(); i += 3) {
    // A group cut short still yields a byte: "x4" has high digit 4 and low digit 0, giving 0x40,
    // "@".
    const int high = i + 1 < coded.size() ? HexValue(coded[i + 1]) : 0;
    const int low = i + 2 < coded.size() ? HexValue(coded[i + 2]) : 0;
    text += static_cast<char>(((high < 0 ? 0 : high) << 4) | (low < 0 ? 0 : low));
  }
  return text;
}

}  // namespace kx

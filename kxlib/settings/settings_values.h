// The text forms of setting values: integers ("$" hexadecimal as 32-bit two's
// complement), the platform's colour names, the general float form and the
// password coding. One place, so reads, writes and tests agree.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kx {

// Decimal with optional sign, or "$" and 1..8 hex digits ("$FFFFFFFF" is -1);
// nullopt for anything else, decimal values beyond int32 included.
std::optional<std::int32_t> ParseIniInteger(std::string_view text);

// A colour constant's name ("clRed", "clWindowText"), else "$" + 8 hex digits.
std::string ColorToString(std::int32_t color);
// A colour name (case ignored) or an integer text as above.
std::optional<std::int32_t> StringToColor(std::string_view text);
// A colour text as read from the settings: a text of only digits, signs,
// commas and points is taken as a number first.
std::optional<std::int32_t> ParseIniColor(std::string_view text);

// Float text of the settings: the general form (sign, digits, "," or "."
// fraction, "E" with a signed exponent) first, then Str2float; "" is 0.
// nullopt when neither reads it.
std::optional<double> ParseIniFloat(std::string_view text);

// Password coding: per byte a random filler (codes 33..126) and two upper-case
// hex digits. Decoding reads groups of three, ignores the filler, counts a
// missing or non-hex digit as 0; every group, an incomplete last one too,
// gives one byte. No key: this hides a text from a glance, nothing more.
std::string EncodeIniPassword(std::string_view text);
std::string DecodeIniPassword(std::string_view coded);

}  // namespace kx

// KXLIB_STR: numbers read from operator, settings and device texts, and
// numbers written with fixed decimals, in a base, as bits or as masks.
// Widths, digit counts and decimals are taken in full, however large.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kx {

// The hex digits, indexed by their value.
inline constexpr const char* HexStr = "0123456789ABCDEF";

// The leading run of digits, signs, "," and "." of the trimmed text as a
// 32-bit decimal integer; 0 when that run is none ("12 V" 12, "12,5" 0).
int ZahlAus(std::string_view text);
// Only digits, "-", "." and "," (both the point) count, the rest is dropped
// ("1e3" reads 13); then [-][digits][.digits] with a digit. 0 for "".
double Str2float(std::string_view text);  // rtl::EConvertError on no number
// Only digits, signs, "." and "," (as ".") count; then [sign][digits][.digits].
double strtodouble(std::string_view text);  // 0 for anything unreadable
// Whether the trimmed text is not empty and holds only digits, "+", "-", ","
// and "." (so "-" alone counts).
bool isnumeric(std::string_view text);
// As isnumeric without ".": digits, "+", "-" and ",".
bool Istnum(std::string_view text);
// The last 8 characters of the trimmed text as hex digits, modulo 2^32,
// unchecked: from "A" on a character counts its code - 55 ("a" is 42), below
// it code - 48; 0 for "".
std::int32_t hextoint(std::string_view text);
// As hextoint over the last 4 characters, modulo 2^16 ("FFFF" is -1).
std::int16_t hextosmallint(std::string_view text);
// "$hh" becomes the byte hh and "$$" one "$"; a digit that is no hex digit or
// is missing at the end counts 0 ("$4" is "@"); other characters stay.
std::string HextoStr(std::string_view text);
// The byte of two hex digits, c2 the high one and c1 the low one; only
// upper-case digits count, any other character is 0.
int Asc2tobyte(char c1, char c2);
// The decimal places of a resolution text "0,1" .. "0,00001" (or with ".")
// after trimming: 1..5; 0 for any other text.
int flf(std::string_view text);
// Bit n - 1 of the truncated x as a 64-bit two's complement (n counts from 1,
// n < 1 counts as 1); 0 for n > 16.
int Get_Bit_aus_Word(double x, int n);  // 0 for x not finite or beyond 64 bits

// Fixed point, halves away from zero; n < 0 counts as 0; "NAN", "INF", "-INF".
// x with n decimals and the decimal separator of rtl::GlobalFormatSettings().
std::string Real2strNK(double x, int n);
// Real2strNK(x, n): w is not used.
std::string Real2str(double x, int w, int n);
// x with n decimals and separator as the decimal point.
std::string Realtostr(double x, int n, char separator);
// The fixed form has d decimals and "." as the point, blanks in front;
// a longer text stays whole.
// w > 0: padded to w; w < 0: unpadded; w = 0: " d.ddddddddddddddE+dddd".
std::string DOUBLEtostring(double x, int w, int d);
// |v| in base b as exactly k digits: zeros in front, higher digits cut off,
// no sign; "" for k <= 0, k zeros for base 1.
// Base 0: rtl::EDivByZero; bases outside 1..16: rtl::EConvertError.
std::string LONGINTtostring(std::int32_t v, int k, int b);
// The 64 bits of v as "0" and "1", the highest first.
std::string tobit64(std::int64_t v);
// The 16 bits of v as "0" and "1", the lowest first (the reverse of tobit64).
std::string tobit16(std::uint16_t v);
// Decimal v with zeros in front to n characters, a longer text cut to its
// first n; the zeros go before a minus (-5, 3 gives "0-5"); "" for n <= 0.
std::string Int2Nullstring(int v, int n);
// A 10-character display mask: "#"s, then "0." and n zeros, n clamped to
// 0..5 (2 gives "######0.00").
std::string Maske(int n);
// A display mask w characters wide: "#"s, then "0." and n + 1 zeros (8, 2
// gives "###0.000").
std::string zf(int w, int n);  // n < -1 counts as -1; no "#" when w <= n + 3

}  // namespace kx

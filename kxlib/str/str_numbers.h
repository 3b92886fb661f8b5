// KXLIB_STR: numbers read from operator, settings and device texts, and
// numbers written with fixed decimals, in a base, as bits or as masks.
// Widths, digit counts and decimals above 4096 count as 4096.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kx {

inline constexpr const char* HexStr = "0123456789ABCDEF";

int ZahlAus(std::string_view text);
double Str2float(std::string_view text);  // rtl::EConvertError on no number
double strtodouble(std::string_view text);  // 0 for anything unreadable
bool isnumeric(std::string_view text);
bool Istnum(std::string_view text);
std::int32_t hextoint(std::string_view text);
std::int16_t hextosmallint(std::string_view text);
std::string HextoStr(std::string_view text);
int Asc2tobyte(char c1, char c2);
int flf(std::string_view text);
int Get_Bit_aus_Word(double x, int n);  // 0 for x not finite or beyond 64 bits

// Fixed point, halves away from zero; n < 0 counts as 0; "NAN", "INF", "-INF".
std::string Real2strNK(double x, int n);
std::string Real2str(double x, int w, int n);
std::string Realtostr(double x, int n, char separator);
// w > 0: padded to w; w < 0: unpadded; w = 0: " d.ddddddddddddddE+dddd".
std::string DOUBLEtostring(double x, int w, int d);
// Base 0: rtl::EDivByZero; bases outside 1..16: rtl::EConvertError.
std::string LONGINTtostring(std::int32_t v, int k, int b);
std::string tobit64(std::int64_t v);
std::string tobit16(std::uint16_t v);
std::string Int2Nullstring(int v, int n);
std::string Maske(int n);
std::string zf(int w, int n);  // n < -1 counts as -1; no "#" when w < n + 3

}  // namespace kx

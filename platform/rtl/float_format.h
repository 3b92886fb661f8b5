// Floating-point numbers as text: FloatToStr (general format, 15 digits),
// FloatToStrF, FormatFloat with the classic format texts, and the decimal
// expansion they share. Fixed-point forms round halves away from zero on the
// value's 18-significant-digit expansion (2.675 to 2 places gives 2.67).
#pragma once

#include <string>
#include <string_view>

#include "rtl/format_settings.h"

namespace rtl {

enum class TFloatFormat { ffGeneral, ffExponent, ffFixed, ffNumber, ffCurrency };

// Decimal digits of a finite value: Digits holds up to `precision` significant
// digits without trailing zeros ("" for zero); the value is
// 0.d1d2d3... * 10^Exponent. Rounded half away from zero on the 18-digit
// expansion (precision 1..18).
struct FloatDecimal {
  bool Negative = false;
  int Exponent = 0;
  std::string Digits;
};
FloatDecimal FloatToDecimal(double value, int precision);

// General format with 15 significant digits: "1E20", "1,5E-7", "0,001".
std::string FloatToStr(double value, const FormatSettings& fs);
std::string FloatToStr(double value);

// Precision = significant digits (max 18), Digits = decimals (fixed/number)
// or minimum exponent digits (exponent/general). NaN, +Inf, -Inf give
// "NAN", "INF", "-INF". ffFixed/ffNumber beyond the precision write zeros.
// ffCurrency places the settings' CurrencyString and sign by CurrencyFormat
// and NegCurrFormat around the grouped digits.
std::string FloatToStrF(double value, TFloatFormat format, int precision, int digits,
                        const FormatSettings& fs);
std::string FloatToStrF(double value, TFloatFormat format, int precision, int digits);

// A Currency amount (the value rounded half to even to 4 decimals) in
// plain digits without trailing zeros: "1234.5", "-0.0001"; EInvalidOp
// beyond the Currency range or for NaN and infinities.
std::string CurrToStr(double value, const FormatSettings& fs);

// Sections "positive;negative;zero", placeholders 0 # . , E+ E- e+ e-,
// quoted text; an empty format gives FloatToStr. Any format text is accepted.
// A value that rounds to zero under its section is shown by the zero section
// (or the positive one) without a sign: FormatFloat("0", -0.4) is "0".
std::string FormatFloat(std::string_view format, double value, const FormatSettings& fs);
std::string FormatFloat(std::string_view format, double value);

}  // namespace rtl

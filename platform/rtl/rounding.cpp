// SimpleRoundTo on decimal digits: the value's shortest round-trip text in
// scientific form gives the digits d0.d1d2... and the exponent e; digit k
// stands for 10^(e-k), so the digits kept are those down to 10^digit and
// the first dropped one decides the rounding. The result text is read back
// with from_chars, which gives the double nearest to it.
#include "rtl/rounding.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>

#include "rtl/exceptions.h"

namespace rtl {

double SimpleRoundTo(double value, int digit) {
  if (digit < kMinRoundDigit || digit > kMaxRoundDigit) throw RangeError();
  if (!std::isfinite(value)) throw InvalidOp();
  if (value == 0) return 0.0;

  char buf[64];
  const auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::scientific);
  const std::string text(buf, res.ptr);
  const std::size_t ePos = text.find('e');
  std::string digits;
  for (std::size_t k = 0; k < ePos; ++k) {
    if (text[k] != '.') digits += text[k];
  }
  const int exponent = std::atoi(text.c_str() + ePos + 1);

  const long keep = static_cast<long>(exponent) - digit + 1;  // digits down to 10^digit
  if (keep >= static_cast<long>(digits.size())) return value;  // no digit below 10^digit
  std::string kept;
  if (keep > 0) kept = digits.substr(0, static_cast<std::size_t>(keep));
  const bool up = keep >= 0 && digits[static_cast<std::size_t>(keep)] >= '5';
  if (up) {
    std::size_t k = kept.size();
    while (k > 0 && kept[k - 1] == '9') kept[--k] = '0';
    if (k == 0) {
      kept.insert(kept.begin(), '1');
    } else {
      ++kept[k - 1];
    }
  }
  if (kept.empty() || kept.find_first_not_of('0') == std::string::npos) return 0.0;

  const std::string out = kept + "e" + std::to_string(digit);
  double r = 0;
  std::from_chars(out.data(), out.data() + out.size(), r);
  return value < 0 ? -r : r;
}

}  // namespace rtl

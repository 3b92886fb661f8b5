// Format: one pass over the format text. Each specifier
// %[index:][-][width][.precision]type takes the next argument (or the one
// at `index`, after which counting continues from there); "*" takes an
// integer argument as index, width or precision. Argument kinds are checked
// strictly: an integer where a float is expected, a missing argument, an
// unknown type or a specifier cut off by the end all raise EConvertError.
// Widths and precisions are capped so no text grows without bound.
#include "rtl/format.h"

#include <array>
#include <charconv>

#include "rtl/exceptions.h"
#include "rtl/float_format.h"
#include "rtl/rtl_state.h"
#include "rtl/strutils.h"

namespace rtl {

namespace {

constexpr long long kMaxWidth = 100000;       // larger widths/precisions are format errors
constexpr int kDefaultFloatPrecision = 15;    // %e and %g
constexpr int kDefaultDecimals = 2;           // %f, %n, %m
constexpr int kFixedPrecision = 18;           // significant digits of %f, %n, %m

std::string UnsignedText(std::uint64_t v, int base) {
  std::array<char, 24> buf{};
  const auto res = std::to_chars(buf.data(), buf.data() + buf.size(), v, base);
  std::string r(buf.data(), res.ptr);
  return UpperCase(r);
}

// Pads digits with leading zeros to at least `minDigits`.
std::string ZeroPad(std::string digits, long long minDigits) {
  if (minDigits > static_cast<long long>(digits.size()))
    digits.insert(0, static_cast<std::size_t>(minDigits - static_cast<long long>(digits.size())), '0');
  return digits;
}

class Formatter {
 public:
  Formatter(std::string_view format, std::initializer_list<FormatArg> args, const FormatSettings& fs)
      : format_(format), args_(args), fs_(fs) {}

  std::string Run() {
    std::string r;
    while (pos_ < format_.size()) {
      const char c = format_[pos_++];
      if (c != '%') {
        r.push_back(c);
        continue;
      }
      if (pos_ < format_.size() && format_[pos_] == '%') {
        r.push_back('%');
        ++pos_;
        continue;
      }
      r += Specifier();
    }
    return r;
  }

 private:
  // One specifier after its '%'.
  std::string Specifier() {
    long long number = 0;
    bool haveNumber = NumberOrStar(number);
    if (haveNumber && pos_ < format_.size() && format_[pos_] == ':') {
      if (number < 0) throw FormatError(format_);
      next_ = static_cast<std::size_t>(number);
      ++pos_;
      haveNumber = false;
    }
    bool left = false;
    if (!haveNumber && pos_ < format_.size() && format_[pos_] == '-') {
      left = true;
      ++pos_;
    }
    long long width = 0;
    if (haveNumber) {
      width = number;
    } else {
      NumberOrStar(width);
    }
    long long precision = -1;  // none
    if (pos_ < format_.size() && format_[pos_] == '.') {
      ++pos_;
      precision = 0;
      NumberOrStar(precision);
      if (precision < 0) precision = -1;
    }
    if (pos_ >= format_.size()) throw FormatError(format_);
    const char type = LoCase(format_[pos_++]);
    std::string text = Convert(type, precision);
    if (width > static_cast<long long>(text.size())) {
      const auto pad = static_cast<std::size_t>(width - static_cast<long long>(text.size()));
      if (left) {
        text.append(pad, ' ');
      } else {
        text.insert(0, pad, ' ');
      }
    }
    return text;
  }

  // Reads digits or "*" (an integer argument); false when neither is there.
  // Values above kMaxWidth are errors; negative "*" values count as absent.
  bool NumberOrStar(long long& value) {
    if (pos_ < format_.size() && format_[pos_] == '*') {
      ++pos_;
      const std::int64_t v = IntArg();
      if (v > kMaxWidth) throw FormatError(format_);
      value = v < 0 ? -1 : v;
      return true;
    }
    if (pos_ >= format_.size() || !IsDigit(format_[pos_])) return false;
    long long v = 0;
    while (pos_ < format_.size() && IsDigit(format_[pos_])) {
      v = v * 10 + (format_[pos_++] - '0');
      if (v > kMaxWidth) throw FormatError(format_);
    }
    value = v;
    return true;
  }

  const FormatArg& NextArg() {
    if (next_ >= args_.size()) throw FormatError(format_);
    return *(args_.begin() + next_++);
  }

  std::int64_t IntArg() {
    const auto* v = std::get_if<std::int64_t>(&NextArg());
    if (v == nullptr) throw FormatError(format_);
    return *v;
  }

  double FloatArg() {
    const auto* v = std::get_if<double>(&NextArg());
    if (v == nullptr) throw FormatError(format_);
    return *v;
  }

  std::string Convert(char type, long long precision) {
    const auto decimals = static_cast<int>(precision < 0 ? kDefaultDecimals : precision);
    const auto significant = static_cast<int>(precision < 0 ? kDefaultFloatPrecision : precision);
    switch (type) {
      case 'd': {
        const std::int64_t v = IntArg();
        const auto magnitude = v < 0 ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
        return (v < 0 ? "-" : "") + ZeroPad(UnsignedText(magnitude, 10), precision);
      }
      case 'u':
        return ZeroPad(UnsignedText(static_cast<std::uint64_t>(IntArg()), 10), precision);
      case 'x':
        return ZeroPad(UnsignedText(static_cast<std::uint64_t>(IntArg()), 16), precision);
      case 'e':
        return FloatToStrF(FloatArg(), TFloatFormat::ffExponent, significant, 3, fs_);
      case 'f':
        return FloatToStrF(FloatArg(), TFloatFormat::ffFixed, kFixedPrecision, decimals, fs_);
      case 'g':
        return FloatToStrF(FloatArg(), TFloatFormat::ffGeneral, significant, 0, fs_);
      case 'n':
        return FloatToStrF(FloatArg(), TFloatFormat::ffNumber, kFixedPrecision, decimals, fs_);
      case 'm':
        return FloatToStrF(FloatArg(), TFloatFormat::ffCurrency, kFixedPrecision, decimals, fs_);
      case 's': {
        const auto* s = std::get_if<std::string>(&NextArg());
        if (s == nullptr) throw FormatError(format_);
        if (precision >= 0 && precision < static_cast<long long>(s->size()))
          return s->substr(0, static_cast<std::size_t>(precision));
        return *s;
      }
      default:
        throw FormatError(format_);
    }
  }

  std::string_view format_;
  std::initializer_list<FormatArg> args_;
  const FormatSettings& fs_;
  std::size_t pos_ = 0;
  std::size_t next_ = 0;
};

}  // namespace

std::string Format(std::string_view format, std::initializer_list<FormatArg> args,
                   const FormatSettings& fs) {
  return Formatter(format, args, fs).Run();
}

std::string Format(std::string_view format, std::initializer_list<FormatArg> args) {
  return Format(format, args, GlobalFormatSettings());
}

}  // namespace rtl

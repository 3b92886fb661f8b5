// The typing rule of the number entries and their value.
#include "app/widgets/decimal_edit_qt.h"

#include <QValidator>
#include <cctype>
#include <cmath>
#include <utility>

#include "kxlib/ui/qt_text_qt.h"
#include "rtl/exceptions.h"
#include "rtl/float_format.h"
#include "rtl/format.h"
#include "rtl/rtl_state.h"
#include "rtl/str_to_num.h"

namespace station {

namespace {

constexpr int kDecimalEditPlaces = 3;

// [+-] digits [separator up to three digits], the separator of the
// program's settings at the time of typing.
class DecimalEditValidator : public QValidator {
 public:
  using QValidator::QValidator;

  // Invalid makes the line edit refuse the key, while Intermediate lets an unfinished text stand.
  // With "," as separator, "-" is Intermediate, "1,234" Acceptable and "1,2345" Invalid.
  State validate(QString& input, int& /*pos*/) const override {
    const std::string text = kx::FromQ(input);
    const char sep = rtl::GlobalFormatSettings().DecimalSeparator;
    std::size_t i = 0;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
    // Counts the digits on both sides of the separator, so ",5" and "5," pass this test but a lone
    // sign or separator stays Intermediate.
    int digits = 0;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i, ++digits;
    if (i < text.size() && text[i] == sep) {
      ++i;
      int places = 0;
      while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i, ++places, ++digits;
      if (places > kDecimalEditPlaces) return Invalid;
    }
    if (i != text.size()) return Invalid;
    if (digits == 0) return Intermediate;
    double value = 0;
    // Catches what the pattern lets through but a finite double can't hold, such as an endless row
    // of digits.
    if (!rtl::TryStrToFloat(text, value) || !std::isfinite(value)) return Invalid;
    return Acceptable;
  }
};

}  // namespace

DecimalEdit::DecimalEdit(std::string format, QWidget* parent) : QLineEdit(parent), format_(std::move(format)) {
  setValidator(new DecimalEditValidator(this));
  // Sets text and shown_ together, so Value() gives 0 until something is typed.
  SetValue(0);
}

void DecimalEdit::SetValue(double value) {
  value_ = value;
  shown_ = kx::ToQ(rtl::FormatFloat(format_, value));
  setText(shown_);
}

std::optional<double> DecimalEdit::Value() const {
  // The format may round: if 1.23456 is shown as "1.235", the untouched text still gives 1.23456.
  // Typing the shown text again counts as unchanged too.
  if (text() == shown_) return value_;
  double value = 0;
  if (!rtl::TryStrToFloat(kx::FromQ(text()), value) || !std::isfinite(value)) return std::nullopt;
  return value;
}

double DecimalEdit::FloatValue() const {
  if (const std::optional<double> value = Value()) return *value;
  throw rtl::EConvertError(rtl::Format(rtl::msg::SInvalidFloat, {kx::FromQ(text())}));
}

}  // namespace station

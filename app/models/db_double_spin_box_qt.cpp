// DbDoubleSpinBox: the text is the truth; the number is parsed from it.
#include "app/models/db_double_spin_box_qt.h"

#include <QLineEdit>
#include <algorithm>

#include "dataset/field.h"
#include "kxlib/ui/qt_text_qt.h"
#include "rtl/float_format.h"
#include "rtl/rtl_state.h"
#include "rtl/str_to_num.h"

namespace station {

namespace {

std::optional<double> ParseDouble(const QString& text) {
  double value = 0;
  if (!rtl::TryStrToFloat(kx::FromQ(text), value, rtl::GlobalFormatSettings())) return std::nullopt;
  return value;
}

QString DoubleText(double value) { return kx::ToQ(rtl::FloatToStr(value, rtl::GlobalFormatSettings())); }

// A text on its way to a number: empty, a sign, a separator or an exponent started.
bool Unfinished(const QString& text) {
  const QString t = text.trimmed();
  if (t.isEmpty()) return true;
  const QChar last = t.back();
  const QChar separator = QLatin1Char(rtl::GlobalFormatSettings().DecimalSeparator);
  return last == QLatin1Char('-') || last == QLatin1Char('+') || last == separator || last == QLatin1Char('e') ||
         last == QLatin1Char('E');
}

}  // namespace

DbDoubleSpinBox::DbDoubleSpinBox(QWidget* parent) : QAbstractSpinBox(parent) {
  link_.OnRefresh = [this] { ShowField(); };
  connect(lineEdit(), &QLineEdit::textEdited, this, &DbDoubleSpinBox::UserEdited);
  connect(this, &QAbstractSpinBox::editingFinished, this, &DbDoubleSpinBox::EditFinished);
}

void DbDoubleSpinBox::SetDataSource(ds::TDataSource* source) {
  link_.SetDataSource(source);
  ShowField();
}

void DbDoubleSpinBox::SetDataField(std::string name) {
  link_.FieldName = std::move(name);
  ShowField();
}

void DbDoubleSpinBox::SetRange(double minimum, double maximum) {
  minimum_ = minimum;
  maximum_ = std::max(minimum, maximum);
}

std::optional<double> DbDoubleSpinBox::Value() const { return ParseDouble(lineEdit()->text()); }

void DbDoubleSpinBox::ShowField() {
  const QSignalBlocker blocker(lineEdit());
  lineEdit()->setText(kx::ToQ(link_.ShownText()));
}

QValidator::State DbDoubleSpinBox::validate(QString& input, int&) const {
  const std::optional<double> value = ParseDouble(input);
  if (!value) return Unfinished(input) ? QValidator::Intermediate : QValidator::Invalid;
  return *value < minimum_ ? QValidator::Intermediate : QValidator::Acceptable;
}

void DbDoubleSpinBox::fixup(QString& input) const {
  const std::optional<double> value = ParseDouble(input);
  if (value && *value < minimum_) input = DoubleText(minimum_);
}

QAbstractSpinBox::StepEnabled DbDoubleSpinBox::stepEnabled() const {
  if (isReadOnly() || !link_.CanWrite()) return StepNone;
  const double value = Value().value_or(minimum_);
  StepEnabled enabled = StepNone;
  if (value < maximum_) enabled |= StepUpEnabled;
  if (value > minimum_) enabled |= StepDownEnabled;
  return enabled;
}

void DbDoubleSpinBox::stepBy(int steps) {
  const double value = std::clamp(Value().value_or(minimum_) + steps * step_, minimum_, maximum_);
  if (!link_.BeginUserChange()) {
    ShowField();
    return;
  }
  const QString text = DoubleText(value);
  {
    const QSignalBlocker blocker(lineEdit());
    lineEdit()->setText(text);
  }
  link_.Write([value](ds::TField& field) { field.SetAsFloat(value); });
}

void DbDoubleSpinBox::UserEdited(const QString& text) {
  const std::optional<double> value = ParseDouble(text);
  const bool empty = text.trimmed().isEmpty();
  // An unfinished text or one below the minimum waits for the edit's end.
  if ((!value && !empty) || (value && *value < minimum_)) return;
  if (!link_.BeginUserChange()) {
    ShowField();
    return;
  }
  if (empty) {
    link_.Write([](ds::TField& field) { field.Clear(); });
  } else if (*value > maximum_) {
    const QSignalBlocker blocker(lineEdit());
    lineEdit()->setText(DoubleText(maximum_));
    WriteValue(maximum_);
  } else {
    WriteValue(*value);
  }
}

void DbDoubleSpinBox::EditFinished() {
  const std::optional<double> value = Value();
  if (!value || *value >= minimum_) return;
  if (!link_.BeginUserChange()) {
    ShowField();
    return;
  }
  {
    const QSignalBlocker blocker(lineEdit());
    lineEdit()->setText(DoubleText(minimum_));
  }
  WriteValue(minimum_);
}

void DbDoubleSpinBox::WriteValue(double value) {
  link_.Write([value](ds::TField& field) { field.SetAsFloat(value); });
}

}  // namespace station

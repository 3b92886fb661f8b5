// DbDoubleSpinBox: the text is the truth; the number is parsed from it.
#include "app/models/db_double_spin_box_qt.h"

#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <utility>

#include "dataset/field.h"
#include "kxlib/base/ui_hooks.h"
#include "kxlib/ui/qt_text_qt.h"
#include "rtl/float_format.h"
#include "rtl/rtl_state.h"
#include "rtl/str_to_num.h"

namespace station {

namespace {

constexpr int kDbDoubleMaxDecimals = 6;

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

// Only what a number is typed with: digits, signs, an exponent, blanks and
// the settings' decimal separator (a group separator would be dropped by
// the conversion and turn "2,5" into 25).
bool TypedCharacters(const QString& text) {
  const QChar separator = QLatin1Char(rtl::GlobalFormatSettings().DecimalSeparator);
  return std::all_of(text.begin(), text.end(), [separator](QChar c) {
    return c.isDigit() || c == separator || c == QLatin1Char('-') || c == QLatin1Char('+') ||
           c == QLatin1Char('e') || c == QLatin1Char('E') || c == QLatin1Char(' ');
  });
}

// The decimals of a FormatFloat format text: digits after its first point.
int FormatDecimals(const std::string& format) {
  const std::string section = format.substr(0, format.find(';'));
  const std::size_t point = section.find('.');
  if (point == std::string::npos) return 0;
  int decimals = 0;
  for (std::size_t i = point + 1; i < section.size() && (section[i] == '0' || section[i] == '#'); ++i) ++decimals;
  return decimals;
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
  if (!TypedCharacters(input)) return QValidator::Invalid;
  const std::optional<double> value = ParseDouble(input);
  if (!value) return Unfinished(input) ? QValidator::Intermediate : QValidator::Invalid;
  return *value < minimum_ ? QValidator::Intermediate : QValidator::Acceptable;
}

void DbDoubleSpinBox::fixup(QString&) const {}

std::string DbDoubleSpinBox::BoundText(double bound) const {
  const ds::TField* field = link_.Field();
  int decimals = field == nullptr ? 2 : FormatDecimals(field->DisplayFormat);
  // A bound that the field's decimals would show as 0 gets the digits it needs.
  while (bound != 0 && decimals < kDbDoubleMaxDecimals && std::abs(bound) < std::pow(10.0, -decimals)) ++decimals;
  return rtl::FloatToStrF(bound, rtl::TFloatFormat::ffFixed, 15, decimals, rtl::GlobalFormatSettings());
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
  if (!editStart_)
    if (const ds::TField* field = link_.Field()) editStart_ = field->AsVariant();
  if (!link_.CanWrite()) {
    ShowField();
    return;
  }
  const std::optional<double> value = ParseDouble(text);
  const bool empty = text.trimmed().isEmpty();
  // An unfinished text or one out of the bounds waits for the edit's end.
  if ((!value && !empty) || (value && (*value < minimum_ || *value > maximum_))) return;
  if (!link_.BeginUserChange()) {
    ShowField();
    return;
  }
  if (empty) {
    link_.Write([](ds::TField& field) { field.Clear(); });
  } else {
    WriteValue(*value);
  }
}

void DbDoubleSpinBox::EditFinished() {
  const std::optional<rtl::Variant> start = std::exchange(editStart_, std::nullopt);
  const std::optional<double> value = Value();
  if (!value || (*value >= minimum_ && *value <= maximum_)) return;
  // Refused: the field gets back the value it had before the typing (a
  // shorter text on the way may have been in the bounds), the entry shows
  // it and keeps the focus.
  if (start && link_.Field() != nullptr && link_.CanWrite())
    link_.Write([&start](ds::TField& field) { field.SetAsVariant(*start); });
  ShowField();
  kx::Ui().error("Wert muss zwischen " + BoundText(minimum_) + " und " + BoundText(maximum_) + " liegen.");
  QPointer<DbDoubleSpinBox> self(this);
  QTimer::singleShot(0, this, [self] {
    if (self != nullptr && self->isVisible()) self->setFocus();
  });
}

void DbDoubleSpinBox::WriteValue(double value) {
  link_.Write([value](ds::TField& field) { field.SetAsFloat(value); });
}

}  // namespace station

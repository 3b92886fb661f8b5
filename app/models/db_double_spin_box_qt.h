// DbDoubleSpinBox: a spin box of a double over a field. It shows the field's
// text unchanged (DisplayText browsing, Text editing), even out of bounds:
// nothing is clamped, rounded or written back unless the user edits. The
// bounds and the step apply to typing and the arrows only: a typed value out
// of the bounds is not written; when the edit ends it is refused with "Wert
// muss zwischen <min> und <max> liegen." (bounds in fixed notation with the
// field's decimals), the field's value is shown again and the entry keeps
// the focus. Only digits, signs, an exponent and the decimal separator of
// the program's FormatSettings can be typed (no group separator); numbers
// are read and written with those settings.
#pragma once

#include <QAbstractSpinBox>
#include <optional>
#include <string>

#include "app/models/field_data_link_qt.h"
#include "rtl/variant.h"

namespace station {

class DbDoubleSpinBox : public QAbstractSpinBox {
  Q_OBJECT
 public:
  explicit DbDoubleSpinBox(QWidget* parent = nullptr);
  // The source followed and the field shown.
  void SetDataSource(ds::TDataSource* source);
  ds::TDataSource* DataSource() const { return link_.DataSource(); }
  void SetDataField(std::string name);
  const std::string& DataField() const { return link_.FieldName; }
  // Bounds and step of typing and the arrows.
  void SetRange(double minimum, double maximum);
  double Minimum() const { return minimum_; }
  double Maximum() const { return maximum_; }
  void SetSingleStep(double step) { step_ = step; }
  double SingleStep() const { return step_; }
  // The value shown; empty for null or a text that is no number.
  std::optional<double> Value() const;

  QValidator::State validate(QString& input, int& pos) const override;
  void fixup(QString& input) const override;
  void stepBy(int steps) override;

 protected:
  StepEnabled stepEnabled() const override;

 private:
  void ShowField();
  void UserEdited(const QString& text);
  void EditFinished();
  void WriteValue(double value);
  // A bound as the refusal shows it.
  std::string BoundText(double bound) const;

  FieldDataLink link_;
  double minimum_ = 0;
  double maximum_ = 99.99;
  double step_ = 1;
  // The field's value when the user began typing; cleared when the edit ends.
  std::optional<rtl::Variant> editStart_;
};

}  // namespace station
